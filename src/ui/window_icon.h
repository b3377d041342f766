// Finds the window icon: "icon.ico" or "icon.png", directly in a folder or in its "assets"
// subfolder, first in the installed data folder and then beside the program.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

namespace ui {

/// The installed data folder (<prefix>/share/corvenna beside <prefix>/bin) when `program_dir`
/// belongs to an installed build, else nothing.
std::optional<QString> packaged_data_dir(const QString& program_dir);

/// The icon files to try, in order: for each folder "icon.ico", "assets/icon.ico", "icon.png",
/// "assets/icon.png"; the data folder's four first when there is one.
QStringList icon_candidates(const std::optional<QString>& data_dir, const QString& program_dir);

/// The first candidate that is a regular file and loads as an icon, with its path. An ".ico" is
/// used only on Windows; elsewhere, and for a file that does not load, the next one is tried.
std::optional<std::pair<QString, QIcon>> first_usable_icon(const QStringList& candidates);

}  // namespace ui
