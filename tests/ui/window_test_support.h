// Helpers shared by the window tests: dialogs that answer without a user, a window that records
// the folders it would open, input workbooks on disk, and looks at rendered pixels.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "support/fixtures.h"
#include "ui/corvenna_app.h"
#include "ui/dialogs.h"

class QFrame;
class QLineEdit;
class QObject;
class QWidget;

namespace uitest {

/// A dialog the window raised.
struct ShownDialog {
    QString kind;  ///< "open", "save", "warning" or "error"
    QString title;
    QString text;  ///< message boxes only
    QList<ui::FileFilter> filters;
    QString folder;     ///< save dialog only
    QString file_name;  ///< save dialog only
    QString default_suffix;
};

/// Dialogs that record what was shown and answer file dialogs from a script.
class FakeDialogs final : public ui::Dialogs {
public:
    QString open_file(QWidget* parent, const QString& title,
                      const QList<ui::FileFilter>& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& file_name, const QList<ui::FileFilter>& filters,
                      const QString& default_suffix) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;

    /// Answer of the next file dialog ("" = cancelled).
    QString answer;
    std::vector<ShownDialog> shown;
    /// Called while a message box is "open", to look at the window at that moment.
    std::function<void()> on_message;
};

/// The window, with the folders its "Open output folder" would open recorded instead.
class TestWindow final : public ui::CorvennaApp {
public:
    explicit TestWindow(std::unique_ptr<FakeDialogs> dialogs);
    void _open_folder(const std::filesystem::path& folder) override;
    std::vector<std::filesystem::path> opened;
};

/// A window and its fake dialogs.
struct Harness {
    Harness();
    std::unique_ptr<TestWindow> app;
    FakeDialogs* dialogs = nullptr;
};

/// Text of a path as the fields hold it (UTF-8 into QString).
QString qpath(const std::filesystem::path& path);
/// Text of a path as Qt's own functions write it: '/' between the parts on every platform.
QString qt_path(const std::filesystem::path& path);
/// Native text of a path, as the log and the suggestion show it.
QString native(const std::filesystem::path& path);

/// The log's lines, each without its line break.
QStringList log_lines(const ui::CorvennaApp& app);
/// The step cards' entries, in step order.
QList<QLineEdit*> entries(const ui::CorvennaApp& app);
/// The cards of the window: the three step cards, then the progress card.
QList<QFrame*> cards(const ui::CorvennaApp& app);

/// Whether the first line of the log's block `number` lies wholly inside the log's view.
bool log_block_in_view(const ui::CorvennaApp& app, int number);
/// Number of the log's first block whose text starts with `prefix`, or -1.
int log_block_starting_with(const ui::CorvennaApp& app, const QString& prefix);
/// Fills the log with `count` short lines and scrolls to its top; the number of lines in view.
int log_lines_in_view(ui::CorvennaApp& app, int count = 30);

/// Waits until the run that was started has presented its outcome; false on timeout.
bool wait_for_run_end(const ui::CorvennaApp& app);

/// Colour of the pixel at (x, y) of `widget` as rendered now.
QColor pixel(QWidget* widget, int x, int y);
/// True when some rendered pixel of `widget` is white or nearly so (text drawn in white).
bool has_white_pixel(QWidget* widget);

/// A SAF workbook and a member forces workbook written by libxlsxwriter.
struct InputPair {
    std::filesystem::path saf;
    std::filesystem::path forces;
};
/// Writes the pair into `folder` as Tower_SAF.xlsx and Tower_MemberForces.xlsx.
InputPair write_inputs(const std::filesystem::path& folder, const fixtures::SafModel& saf = {},
                       const fixtures::ForcesModel& forces = {});

/// Runs each test object with Qt Test; the number of failed objects.
int run_test_objects(const std::vector<std::unique_ptr<QObject>>& tests, int argc, char** argv);

}  // namespace uitest
