// Helpers shared by the window tests: dialogs that answer without a user, a window that records
// the folders it would open, input workbooks on disk, and looks at rendered pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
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

/// The window tests' one way to the window's private actions and state, for what no widget
/// reaches (a run's records fed by hand, a chosen screen area, a result presented without a
/// run). Each member does what the window's member of the same name does.
class WindowProbe {
public:
    explicit WindowProbe(ui::CorvennaApp& app) : app_(app) {}

    QFont pick_font(const QStringList& family_options, int size, QFont::Weight weight,
                    QFont::StyleHint hint = QFont::AnyStyle) const {
        return app_._pick_font(family_options, size, weight, hint);
    }
    void pick_saf() { app_._pick_saf(); }
    void pick_forces() { app_._pick_forces(); }
    void pick_output() { app_._pick_output(); }
    void on_run() { app_._on_run(); }
    void drain_queue() { app_._drain_queue(); }
    void set_running(bool running) { app_._set_running(running); }
    void log(const QString& line) { app_._log(line); }
    void clear_log() { app_._clear_log(); }
    void on_done(const pipeline::RunResult& result) { app_._on_done(result); }
    void on_error(const std::exception_ptr& exc, const QString& tb) { app_._on_error(exc, tb); }
    void show_completion_actions() { app_._show_completion_actions(); }
    void on_show_diagrams() { app_._on_show_diagrams(); }
    void on_close() { app_._on_close(); }
    void fit_to_area(QSize area) { app_._fit_to_area(area); }
    /// The window's own way of opening a folder, even where a subclass overrides it.
    void open_folder_as_shipped(const std::filesystem::path& folder) {
        app_.CorvennaApp::_open_folder(folder);
    }

    /// The body of a run's worker thread.
    static void worker_main(std::shared_ptr<ui::WorkerQueue> queue, std::filesystem::path saf,
                            std::filesystem::path forces, std::filesystem::path out) {
        ui::CorvennaApp::_worker_main(std::move(queue), std::move(saf), std::move(forces),
                                      std::move(out));
    }
    /// The folder of the last saved output of a window that is only looked at.
    static const std::filesystem::path& result_folder(const ui::CorvennaApp& app) {
        return app._last_result_folder;
    }

    std::filesystem::path& last_result_folder() { return app_._last_result_folder; }
    std::shared_ptr<ui::WorkerQueue>& queue() { return app_._queue; }
    std::shared_ptr<std::atomic<bool>>& worker() { return app_._worker; }
    const QIcon& icon_image() const { return app_._icon_image; }
    QPointer<ui::ForceDiagramWindow>& diagrams() { return app_._diagrams; }

private:
    ui::CorvennaApp& app_;
};

/// The probe of `app`.
inline WindowProbe probe(ui::CorvennaApp& app) { return WindowProbe(app); }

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
