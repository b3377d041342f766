// The end of a run: the summary and saved-file lines, the warning or error dialog, and the
// completion actions.
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <optional>
#include <system_error>

#include "common/format.h"
#include "pipeline/input_checks.h"
#include "pipeline/summary.h"
#include "saf/result_sheet.h"
#include "ui/corvenna_app.h"
#include "ui/failure_report.h"
#include "ui/flat_button.h"
#include "ui/force_diagram_data.h"
#include "ui/force_diagram_window.h"
#include "ui/qt_text.h"

namespace ui {
namespace {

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

    _last_result_rows = result.result_rows;
    _last_load_case_descriptions = result.load_case_descriptions;
    btn_diagrams->setEnabled(_last_result_rows && !_last_result_rows->rows.empty());

    const int first_summary_block = _log_has_lines ? log->document()->blockCount() : 0;
    for (const std::string& line : pipeline::summary_lines(result)) _log(qtext(line));
    _log(QString());
    _log(qtext(pipeline::saved_line(result)));
    _show_first_warning(first_summary_block, result);
    _set_status(
        QStringLiteral("Saved to %1.").arg(qtext(corvenna::path_text(result.out_path.filename()))));
    _show_completion_actions();
    _bring_log_into_view();
    // The Close button stands where the run button was.
    _focus_after_run(btn_close);
    _raise_post_run_warnings(result);
}

void CorvennaApp::_show_first_warning(int first_summary_block, const pipeline::RunResult& result) {
    // Skipped rows must not go unseen: when the first WARNING line has scrolled out of view above
    // the saved line, the log turns back until it is the top line.
    const std::optional<std::size_t> warning = pipeline::first_warning_line(result);
    if (!warning) return;
    const QTextBlock block =
        log->document()->findBlockByNumber(first_summary_block + static_cast<int>(*warning));
    log->setTextCursor(QTextCursor(block));
    log->ensureCursorVisible();
}

void CorvennaApp::_focus_after_run(QWidget* target) {
    // Only focus the run left on the log comes back; a field the user went to stays focused.
    if (focusWidget() == log) target->setFocus(Qt::OtherFocusReason);
}

void CorvennaApp::_raise_post_run_warnings(const pipeline::RunResult& result) {
    // One dialog after another, each answered before the next: a run may call for two.
    for (const pipeline::PostRunWarning& warning : pipeline::post_run_warnings(result))
        _dialogs->warning(this, qtext(warning.title), qtext(warning.text));
}

void CorvennaApp::_on_error(const std::exception_ptr& exc, const QString& tb) {
    _set_progress_idle(0);
    _set_running(false);
    _focus_after_run(run_btn);
    _set_status(QStringLiteral("Error during processing."));
    _bring_log_into_view();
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
    if (_diagrams) {
        _diagrams->close();
        _diagrams->deleteLater();
        _diagrams.clear();
    }
    _last_result_rows.reset();
    _last_load_case_descriptions.clear();
    _hide_completion_actions();
}

void CorvennaApp::_on_show_diagrams() {
    if (!_diagrams) {
        if (!_last_result_rows) return;
        // Indexed once per run, in one pass over its rows; the window then keeps them.
        _diagrams =
            new ForceDiagramWindow(std::make_shared<const ForceDiagramData>(
                                       _last_result_rows, _last_load_case_descriptions),
                                   DiagramFonts{font_label, font_body, font_help}, *_dialogs, this);
    }
    _diagrams->show();
    _diagrams->raise();
    _diagrams->activateWindow();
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
