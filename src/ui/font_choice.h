// Chooses a font family for a font role from its preference list and the installed families.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ui {

/// The first of `preferences` that occurs in `installed` with exactly the same letters and case,
/// or nothing.
std::optional<QString> pick_family(const QStringList& preferences, const QStringList& installed);

}  // namespace ui
