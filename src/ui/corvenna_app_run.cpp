// Run control: the Browse actions and output suggestion, the checks before a run, the worker
// thread and the drain loop that brings its records to the window.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/format.h"
#include "pipeline/progress.h"
#include "pipeline/run_request.h"
#include "pipeline/summary.h"
#include "ui/corvenna_app.h"
#include "ui/failure_report.h"
#include "ui/flat_button.h"
#include "ui/qt_text.h"

namespace ui {
namespace {

constexpr int DRAIN_INTERVAL_MS = 80;
// The bar shows the run's overall fraction in steps of a thousandth.
constexpr std::size_t PROGRESS_SCALE = 1000;
constexpr int LOG_LABEL_WIDTH = 15;

#ifdef Q_OS_WIN
constexpr const char* ALL_FILES = "*.*";
#else
// "*.*" would hide names without a dot on these file systems.
constexpr const char* ALL_FILES = "*";
#endif

QList<FileFilter> input_filters() {
    return {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")},
            {QStringLiteral("All files"), QString::fromLatin1(ALL_FILES)}};
}

QString path_qtext(const std::filesystem::path& path) { return qtext(corvenna::path_text(path)); }

int clamp_to_int(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

QString labelled(const char* label, const QString& value) {
    return QString::fromLatin1(label).leftJustified(LOG_LABEL_WIDTH) + value;
}

}  // namespace

void CorvennaApp::_pick_saf() {
    const QString chosen =
        _dialogs->open_file(this, QStringLiteral("Select RISA SAF file"), input_filters());
    if (chosen.isEmpty()) return;
    saf_path->set(chosen);
    _auto_suggest_output();
}

void CorvennaApp::_pick_forces() {
    const QString chosen = _dialogs->open_file(
        this, QStringLiteral("Select Member Section Forces file"), input_filters());
    if (chosen.isEmpty()) return;
    forces_path->set(chosen);
    _auto_suggest_output();
}

void CorvennaApp::_pick_output() {
    QString folder;
    QString file_name = QStringLiteral("Combined_SAF.xlsx");
    if (const auto suggestion = _suggested_out_name()) {
        folder = path_qtext(suggestion->parent_path());
        file_name = path_qtext(suggestion->filename());
    }
    const QString chosen = _dialogs->save_file(
        this, QStringLiteral("Save combined SAF file as"), folder, file_name,
        {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}}, QStringLiteral("xlsx"));
    if (!chosen.isEmpty()) out_path->set(chosen);
}

std::optional<std::filesystem::path> CorvennaApp::_suggested_out_name() const {
    return pipeline::suggested_output(saf_path->get().toStdString());
}

void CorvennaApp::_auto_suggest_output() {
    // Any text in the output field, blanks included, is the user's and stays.
    if (!out_path->get().isEmpty() || saf_path->get().isEmpty()) return;
    if (const auto suggestion = _suggested_out_name()) {
        out_path->set(qtext(pipeline::native_path_text(*suggestion)));
    }
}

void CorvennaApp::_on_run() {
    const std::string saf = saf_path->get().toStdString();
    const std::string forces = forces_path->get().toStdString();
    const pipeline::RequestCheck check =
        pipeline::prepare_run_request(saf, forces, out_path->get().toStdString());
    if (check.refusal) {
        const QString title = qtext(check.refusal->title);
        const QString text = qtext(check.refusal->message);
        // Problems the user fixes in the fields are a warning; every other refusal is an error.
        if (check.refusal->kind == pipeline::RefusalKind::invalid_input) {
            _dialogs->warning(this, title, text);
        } else {
            _dialogs->error(this, title, text);
        }
        return;
    }
    pipeline::RunRequest request = *check.request;

    // Disabling the focused run button would hand focus on to the SAF field, where the next
    // keystroke would replace the path; the log holds it during the run instead.
    log->setFocus(Qt::OtherFocusReason);
    _set_running(true);
    _hide_completion_actions();
    progress->setRange(0, 0);  // busy indicator until the first progress record
    _clear_log();
    _log(labelled("SAF input:", qtext(pipeline::clean_path_text(saf))));
    _log(labelled("Forces input:", qtext(pipeline::clean_path_text(forces))));
    _log(labelled("Output file:", qtext(pipeline::native_path_text(request.out))));
    _log(QString());

    // The thread is detached: it touches only the shared queue and its own liveness flag, so
    // closing the window mid-run neither waits for it nor leaves a joinable thread behind.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    try {
        std::thread([queue = _queue, alive, request = std::move(request)]() mutable {
            _worker_main(std::move(queue), std::move(request.saf), std::move(request.forces),
                         std::move(request.out));
            alive->store(false);
        }).detach();
    } catch (const std::system_error&) {
        const std::exception_ptr failure = std::current_exception();
        _on_error(failure, qtext(describe_failure(failure, {})));
        return;
    }
    _worker = std::move(alive);
}

void CorvennaApp::_worker_main(std::shared_ptr<WorkerQueue> queue, std::filesystem::path saf,
                               std::filesystem::path forces, std::filesystem::path out) {
    std::optional<pipeline::Stage> last_stage;
    std::size_t shown = PROGRESS_SCALE + 1;  // nothing shown yet
    try {
        pipeline::RunResult result = pipeline::run_pipeline(
            saf, forces, out, [&](const std::string& line) { queue->post(StatusMessage{line}); },
            [&](const pipeline::Progress& progress) {
                last_stage = progress.stage;
                const auto scaled = static_cast<std::size_t>(pipeline::overall_fraction(progress) *
                                                             static_cast<double>(PROGRESS_SCALE));
                if (scaled == shown) return;
                shown = scaled;
                queue->post(ProgressMessage{scaled, PROGRESS_SCALE});
            });
        queue->post(DoneMessage{std::move(result)});
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::string stage = last_stage ? std::string(pipeline::stage_title(*last_stage)) : "";
        queue->post(ErrorMessage{failure, describe_failure(failure, stage)});
    }
}

void CorvennaApp::_drain_queue() {
    while (std::optional<WorkerMessage> message = _queue->try_take()) {
        std::visit(
            [this](auto& record) {
                using Record = std::decay_t<decltype(record)>;
                if constexpr (std::is_same_v<Record, StatusMessage>) {
                    const QString line = qtext(record.line);
                    _set_status(line);
                    _log(line);
                } else if constexpr (std::is_same_v<Record, ProgressMessage>) {
                    if (progress->maximum() == 0) {
                        progress->setRange(0, record.tot == 0 ? 1 : clamp_to_int(record.tot));
                    }
                    progress->setValue(clamp_to_int(record.cur));
                } else if constexpr (std::is_same_v<Record, DoneMessage>) {
                    _on_done(record.result);
                } else {
                    _on_error(record.failure, qtext(record.diagnostic));
                }
            },
            *message);
    }
    // Scheduled only now, so a modal dialog raised above never sees a second drain start.
    _drain_timer->start(DRAIN_INTERVAL_MS);
}

void CorvennaApp::_set_running(bool running) {
    run_btn->setEnabled(!running);
    run_btn->set_face(running ? ACCENT_DISABLED : ACCENT);
}

void CorvennaApp::_set_status(const QString& msg) { status_var->set(msg); }

void CorvennaApp::_log(const QString& line) {
    // One text block per line. The empty log already holds one empty block, which takes the
    // first line, so an empty first line is kept like any other.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    if (_log_has_lines) end.insertBlock();
    end.insertText(line);
    _log_has_lines = true;
    log->moveCursor(QTextCursor::End);
    log->ensureCursorVisible();
}

void CorvennaApp::_clear_log() {
    log->clear();
    _log_has_lines = false;
}

}  // namespace ui
