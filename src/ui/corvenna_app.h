// The program's only window: three path fields, the run button, progress, status and log, and
// the completion actions. It calls the conversion pipeline and presents what comes back.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "pipeline/run_pipeline.h"
#include "ui/dialogs.h"
#include "ui/text_value.h"
#include "ui/worker_queue.h"

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace ui {

/// The window's sizes on a screen whose free area (less the title bar) is `area`, for content
/// whose smallest layout is `content_minimum` and whose natural height at the starting width is
/// `natural_height`: the starting and minimum sizes of the design where they fit, capped to the
/// area where they do not.
struct WindowFit {
    QSize minimum;
    QSize start;
    /// The area is lower than the smallest layout: the bands scroll as one page.
    bool scrolls = false;
};
WindowFit fit_window(QSize area, QSize content_minimum, int natural_height);

class FlatButton;
class ForceDiagramWindow;

/// The main window. Members named with a leading underscore are the window's actions and
/// helpers; they are public so that the window tests can drive them as a user would.
class CorvennaApp : public QWidget {
    Q_OBJECT

public:
    // Palette.
    static constexpr const char* HEADER_BG = "#1A1A1A";
    static constexpr const char* HEADER_FG = "#FFFFFF";
    static constexpr const char* HEADER_SUB = "#B8B8B8";
    static constexpr const char* BG = "#FAFAFA";
    static constexpr const char* CARD_BG = "#FFFFFF";
    static constexpr const char* CARD_BORDER = "#E5E5E5";
    static constexpr const char* ACCENT = "#F36E22";
    static constexpr const char* ACCENT_HOVER = "#D85A12";
    static constexpr const char* ACCENT_PRESSED = "#B84A0A";
    static constexpr const char* ACCENT_DISABLED = "#F8B58C";
    static constexpr const char* RISA_PURPLE = "#5E2F8A";
    static constexpr const char* TEXT_PRIMARY = "#1A1A1A";
    static constexpr const char* TEXT_SECONDARY = "#555555";
    static constexpr const char* TEXT_TERTIARY = "#999999";
    static constexpr const char* NEUTRAL_BG = "#F5F5F5";
    static constexpr const char* NEUTRAL_HOVER = "#EAEAEA";
    static constexpr const char* NEUTRAL_BORDER = "#D4D4D4";
    static constexpr const char* BADGE_BG = "#F36E22";
    static constexpr const char* BADGE_FG = "#FFFFFF";
    /// Base spacing unit in pixels; the outer bands use twice it as left and right margin.
    static constexpr int PADDING = 18;

    /// The window in its initial state; `dialogs` answers every dialog it raises.
    explicit CorvennaApp(std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>());
    ~CorvennaApp() override;

    /// True while the thread of the last run has not ended (it may outlive the window).
    bool worker_running() const;

    // Font roles.
    QFont font_wordmark;
    QFont font_subtitle;
    QFont font_label;
    QFont font_body;
    QFont font_help;
    QFont font_button;
    QFont font_badge;
    QFont font_mono;

    // Observable fields.
    TextValue* saf_path = nullptr;
    TextValue* forces_path = nullptr;
    TextValue* out_path = nullptr;
    TextValue* status_var = nullptr;
    /// Folder of the last saved output, or empty.
    std::filesystem::path _last_result_folder;
    /// Records from the worker; shared with the worker thread, which may outlive the window.
    std::shared_ptr<WorkerQueue> _queue;
    /// Whether the thread of the most recently started run is still alive; null before a run.
    std::shared_ptr<std::atomic<bool>> _worker;
    /// The loaded window icon, kept for the window's lifetime.
    QIcon _icon_image;

    // Widgets used after construction.
    /// Holds every band; it scrolls only on a screen too low for the window's smallest layout.
    QScrollArea* page = nullptr;
    QWidget* action_bar = nullptr;
    QWidget* idle_group = nullptr;
    FlatButton* run_btn = nullptr;
    QWidget* done_group = nullptr;
    FlatButton* btn_open_folder = nullptr;
    FlatButton* btn_process_another = nullptr;
    FlatButton* btn_diagrams = nullptr;
    FlatButton* btn_close = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log = nullptr;
    /// The force diagrams of the last saved run, once opened; closed with "Process another
    /// project".
    QPointer<ForceDiagramWindow> _diagrams;

    // Look: fonts, icon and widget factories.
    /// Font of the first installed family of `family_options`, else of the platform's default
    /// family (its fixed-pitch family for a TypeWriter role), at `size` points and `weight`.
    QFont _pick_font(const QStringList& family_options, int size, QFont::Weight weight,
                     QFont::StyleHint hint = QFont::AnyStyle) const;
    /// Sets the window's and later dialogs' icon from the first usable icon file; never fails.
    void _apply_window_icon();
    /// A white panel with a 1 px outline; the caller places it.
    QFrame* _make_card(QWidget* parent);
    /// The 28 × 28 px numbered disc of a step card.
    QWidget* _make_step_badge(QWidget* parent, const QString& number);
    /// Orange button calling `command` when clicked.
    FlatButton* _make_primary_button(QWidget* parent, const QString& text,
                                     std::function<void()> command);
    /// White outlined button calling `command` when clicked.
    FlatButton* _make_secondary_button(QWidget* parent, const QString& text,
                                       std::function<void()> command);
    /// "Browse…" button calling `command` when clicked.
    FlatButton* _make_browse_button(QWidget* parent, std::function<void()> command);
    /// Pointer-enter and pointer-leave face colours of an enabled button.
    void _bind_button_hover(FlatButton* btn, const QString& bg_normal, const QString& bg_hover);
    /// A 1 px framed holder containing an entry bound both ways to `textvariable`.
    QFrame* _make_entry(QWidget* parent, TextValue* textvariable);
    /// Builds the whole widget tree, once.
    void _build_ui();
    /// Appends one step card to `parent`'s layout.
    void _build_step_card(QWidget* parent, const QString& number, const QString& title,
                          const QString& help_text, TextValue* variable,
                          std::function<void()> command);

    // Run control.
    /// Browse for the SAF workbook.
    void _pick_saf();
    /// Browse for the member forces workbook.
    void _pick_forces();
    /// Browse for the output file.
    void _pick_output();
    /// Output suggested beside the SAF file ("Tower_Combined.xlsx"), or nothing.
    std::optional<std::filesystem::path> _suggested_out_name() const;
    /// Fills an empty output field with the suggestion.
    void _auto_suggest_output();
    /// "Combine and Save": checks the fields and starts the worker.
    void _on_run();
    /// Worker thread body: runs the pipeline and posts its records, ending with "done" or
    /// "error". Touches nothing but `queue`, so it may outlive the window.
    static void _worker_main(std::shared_ptr<WorkerQueue> queue, std::filesystem::path saf,
                             std::filesystem::path forces, std::filesystem::path out);
    /// Handles every waiting record, then schedules the next drain 80 ms later.
    void _drain_queue();
    /// Running state of the run button.
    void _set_running(bool running);
    /// Shows `msg` in the status line.
    void _set_status(const QString& msg);
    /// Appends a line to the log and scrolls to it.
    void _log(const QString& line);
    /// Empties the log.
    void _clear_log();

    // Completion.
    /// Presents a saved run: summary, completion actions, at most one warning.
    void _on_done(const pipeline::RunResult& result);
    /// Raises the one warning dialog a finding calls for, if any.
    void _raise_post_run_warnings(const pipeline::RunResult& result);
    /// Presents a failed run: log lines and an error dialog.
    void _on_error(const std::exception_ptr& exc, const QString& tb);
    /// Replaces the run button by the completion actions.
    void _show_completion_actions();
    /// Brings the run button back.
    void _hide_completion_actions();
    /// "Open output folder".
    void _on_open_folder();
    /// "Process another project": back to the initial state.
    void _on_process_another();
    /// "Show force diagrams": opens, or brings forward, the diagrams of the last saved run.
    void _on_show_diagrams();
    /// "Close": closes the window, which ends the program.
    void _on_close();
    /// Sizes the window for a screen whose free area below the title bar is `area` (see
    /// fit_window); done for the window's screen at construction.
    void _fit_to_area(QSize area);
    /// Opens `folder` in the system's file browser without waiting; failures are ignored.
    virtual void _open_folder(const std::filesystem::path& folder);

private:
    void _set_progress_idle(int value);
    void _show_first_warning(int first_summary_block, const pipeline::RunResult& result);
    void _focus_after_run(QWidget* target);
    void _build_header(QVBoxLayout* outer);
    void _build_description(QVBoxLayout* outer);
    void _build_body(QVBoxLayout* outer);
    void _build_action_bar(QWidget* body);
    void _build_progress_card(QWidget* body);
    void _build_log(QWidget* card);
    void _build_footer(QVBoxLayout* outer);
    void _set_tab_order();
    void _size_to_content();
    void _bring_log_into_view();

    std::unique_ptr<Dialogs> _dialogs;
    QWidget* _content = nullptr;
    QTimer* _drain_timer = nullptr;
    bool _log_has_lines = false;
    /// The rows the last saved run wrote, for its force diagrams.
    std::shared_ptr<const saf::ResultRows> _last_result_rows;
    /// Their load cases' descriptions (each combination's formula).
    std::map<std::string, std::string> _last_load_case_descriptions;
    QList<QLineEdit*> _entries;
    QList<FlatButton*> _browse_buttons;
};

}  // namespace ui
