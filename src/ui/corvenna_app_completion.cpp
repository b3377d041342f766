// The end of a run: the summary and saved-file lines, the warning or error dialog, and the
// completion actions.
#include <QDesktopServices>
#include <QProcess>
#include <QProgressBar>
#include <QUrl>
#include <optional>
#include <system_error>

#include "common/format.h"
#include "pipeline/input_checks.h"
#include "pipeline/summary.h"
#include "ui/corvenna_app.h"
#include "ui/failure_report.h"

namespace ui {
namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

/// The finished message of an input-file problem, or nothing for any other failure.
std::optional<std::string> input_file_problem(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const pipeline::InputFileError& e) {
        return e.what();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void CorvennaApp::_set_progress_idle(int value) {
    progress->setRange(0, 100);
    progress->setValue(value);
}

void CorvennaApp::_on_done(const pipeline::RunResult& result) {
    _set_progress_idle(100);
    _set_running(false);
    std::error_code ignored;
    const std::filesystem::path absolute_out = std::filesystem::absolute(result.out_path, ignored);
    _last_result_folder = (absolute_out.empty() ? result.out_path : absolute_out).parent_path();

    for (const std::string& line : pipeline::summary_lines(result)) _log(qtext(line));
    _log(QString());
    _log(qtext(pipeline::saved_line(result)));
    _set_status(
        QStringLiteral("Saved to %1.").arg(qtext(corvenna::path_text(result.out_path.filename()))));
    _show_completion_actions();
    _raise_post_run_warnings(result);
}

void CorvennaApp::_raise_post_run_warnings(const pipeline::RunResult& result) {
    if (const auto warning = pipeline::post_run_warning(result)) {
        _dialogs->warning(this, qtext(warning->title), qtext(warning->text));
    }
}

void CorvennaApp::_on_error(const std::exception_ptr& exc, const QString& tb) {
    _set_progress_idle(0);
    _set_running(false);
    _set_status(QStringLiteral("Error during processing."));
    _log(QString());

    if (const auto problem = input_file_problem(exc)) {
        const QString message = qtext(*problem);
        _log(QStringLiteral("INPUT FILE PROBLEM"));
        _log(message);
        _dialogs->error(this, QStringLiteral("Check the selected file"), message);
        return;
    }
    std::string message = failure_message(exc);
    if (message.empty()) message = failure_kind(exc);
    _log(QStringLiteral("ERROR: ") + qtext(message));
    _log(tb);
    _dialogs->error(this, QStringLiteral("Something went wrong"),
                    qtext(message) + QStringLiteral("\n\nThe log shows the full details."));
}

void CorvennaApp::_show_completion_actions() {
    idle_group->hide();
    done_group->show();
}

void CorvennaApp::_hide_completion_actions() {
    done_group->hide();
    idle_group->show();
}

void CorvennaApp::_on_open_folder() {
    if (!_last_result_folder.empty()) _open_folder(_last_result_folder);
}

void CorvennaApp::_on_process_another() {
    saf_path->set({});
    forces_path->set({});
    out_path->set({});
    _clear_log();
    _set_progress_idle(0);
    _set_status(QStringLiteral("Ready when you are."));
    _last_result_folder.clear();
    _hide_completion_actions();
}

void CorvennaApp::_on_close() { close(); }

void CorvennaApp::_open_folder(const std::filesystem::path& folder) {
    const QString text = qtext(corvenna::path_text(folder));
    // Started without waiting; a missing program or a refusing shell is not reported.
#if defined(Q_OS_WIN)
    QDesktopServices::openUrl(QUrl::fromLocalFile(text));
#elif defined(Q_OS_MACOS)
    QProcess::startDetached(QStringLiteral("open"), {text});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {text});
#endif
}

}  // namespace ui
