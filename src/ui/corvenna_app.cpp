// Construction of the window: palette, fonts, icon, widget factories and the bands top to bottom.
#include "ui/corvenna_app.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/file_drop.h"
#include "ui/flat_button.h"
#include "ui/font_choice.h"
#include "ui/log_text.h"
#include "ui/step_badge.h"
#include "ui/window_icon.h"
#include "ui/wrapping_label.h"

namespace ui {
namespace {

constexpr int BAND_MARGIN = 2 * CorvennaApp::PADDING;
constexpr int FIRST_DRAIN_MS = 100;
constexpr QSize STARTING_SIZE(840, 780);
constexpr QSize SMALLEST_SIZE(780, 700);
// Lines the log shows at the starting size, and keeps at the window's minimum size.
constexpr int LOG_LINES = 8;
constexpr int LOG_MINIMUM_LINES = 3;

/// Fills `widget`'s background with `colour`.
void fill(QWidget* widget, const char* colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

/// A panel filled with `colour`.
QWidget* make_panel(QWidget* parent, const char* colour) {
    auto* panel = new QWidget(parent);
    fill(panel, colour);
    return panel;
}

/// Gives `label` its font and text colour.
QLabel* styled(QLabel* label, const QFont& font, const char* colour) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(palette);
    return label;
}

/// A label over its parent's background.
QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const char* colour) {
    return styled(new QLabel(text, parent), font, colour);
}

/// A wrapping label whose lines break at `wrap_width` pixels at most.
QLabel* make_wrapped_label(QWidget* parent, const QString& text, const QFont& font,
                           const char* colour, int wrap_width) {
    return styled(new WrappingLabel(text, wrap_width, parent), font, colour);
}

/// `child` inside a transparent holder that keeps `margins` around it.
QWidget* with_margins(QWidget* parent, QWidget* child, const QMargins& margins) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    child->setParent(holder);
    layout->addWidget(child);
    return holder;
}

/// How one kind of push button looks; its face colour is left as "%1" for FlatButton.
struct ButtonLook {
    const char* text;          ///< text colour
    const char* outline;       ///< 1 px outline colour; nullptr: the face colour (no outline)
    int pad_x;                 ///< inner spacing left and right
    int pad_y;                 ///< inner spacing above and below
    const char* pressed_face;  ///< face while pressed
    const char* pressed_text;  ///< text while pressed; nullptr: unchanged
    bool white_when_disabled;  ///< keep "#FFFFFF" text on a disabled button
};

QString style_template(const ButtonLook& look) {
    const QString outline = look.outline ? QString::fromLatin1(look.outline) : QStringLiteral("%1");
    QString style = QStringLiteral("QPushButton { background-color: %1; color: ") + look.text +
                    QStringLiteral("; border: 1px solid ") + outline +
                    QStringLiteral("; padding: %1px %2px; }").arg(look.pad_y).arg(look.pad_x);
    style += QStringLiteral(" QPushButton:pressed { background-color: ") + look.pressed_face;
    if (!look.outline) style += QStringLiteral("; border-color: ") + look.pressed_face;
    if (look.pressed_text) style += QStringLiteral("; color: ") + look.pressed_text;
    style += QStringLiteral("; }");
    if (look.white_when_disabled)
        style += QStringLiteral(" QPushButton:disabled { color: #FFFFFF; }");
    // The default button, which Return in a field presses, wears a darker outline.
    if (!look.outline) {
        style += QStringLiteral(" QPushButton:default { border-color: ") + look.pressed_face +
                 QStringLiteral("; }");
    }
    // Buttons take focus from the keyboard only, and then show a darker outline, so that
    // walking the window with Tab stays visible.
    style += QStringLiteral(" QPushButton:focus { border-color: ") +
             (look.outline ? CorvennaApp::TEXT_SECONDARY : CorvennaApp::TEXT_PRIMARY) +
             QStringLiteral("; }");
    return style;
}

void connect_command(FlatButton* button, std::function<void()> command) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [command = std::move(command)] { command(); });
}

}  // namespace

WindowFit fit_window(QSize area, QSize content_minimum, int natural_height) {
    const QSize minimum(std::max(SMALLEST_SIZE.width(), content_minimum.width()),
                        std::max(SMALLEST_SIZE.height(), content_minimum.height()));
    WindowFit fit;
    fit.minimum = minimum.boundedTo(area);
    const int width = std::max(STARTING_SIZE.width(), minimum.width());
    const int height = std::max({STARTING_SIZE.height(), minimum.height(), natural_height});
    fit.start = QSize(width, height).boundedTo(area);
    fit.scrolls = area.height() < minimum.height() || area.width() < minimum.width();
    return fit;
}

CorvennaApp::CorvennaApp(std::unique_ptr<Dialogs> dialogs) : _dialogs(std::move(dialogs)) {
    setWindowTitle(QStringLiteral("Corvenna"));
    resize(STARTING_SIZE);
    setMinimumSize(SMALLEST_SIZE);
    fill(this, BG);

    _apply_window_icon();

    const QStringList segoe_first = {QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"),
                                     QStringLiteral("Arial")};
    const QStringList semibold_first =
        QStringList{QStringLiteral("Segoe UI Semibold")} + segoe_first;
    font_wordmark = _pick_font({QStringLiteral("Segoe UI Variable"), QStringLiteral("Segoe UI"),
                                QStringLiteral("SF Pro Display"), QStringLiteral("Helvetica Neue"),
                                QStringLiteral("Arial")},
                               22, QFont::Bold);
    font_subtitle = _pick_font(segoe_first, 10, QFont::Normal);
    font_label = _pick_font(semibold_first, 10, QFont::Bold);
    font_body = _pick_font(segoe_first, 10, QFont::Normal);
    font_help = _pick_font(segoe_first, 9, QFont::Normal);
    font_button = _pick_font(semibold_first, 10, QFont::Bold);
    font_badge = _pick_font(semibold_first, 10, QFont::Bold);
    font_mono = _pick_font({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                            QStringLiteral("Menlo"), QStringLiteral("Courier New")},
                           9, QFont::Normal, QFont::TypeWriter);

    saf_path = new TextValue({}, this);
    forces_path = new TextValue({}, this);
    out_path = new TextValue({}, this);
    status_var = new TextValue(QStringLiteral("Ready when you are."), this);
    _queue = std::make_shared<WorkerQueue>();

    _build_ui();
    _size_to_content();

    _drain_timer = new QTimer(this);
    _drain_timer->setSingleShot(true);
    connect(_drain_timer, &QTimer::timeout, this, &CorvennaApp::_drain_queue);
    _drain_timer->start(FIRST_DRAIN_MS);
}

CorvennaApp::~CorvennaApp() = default;

bool CorvennaApp::worker_running() const { return _worker && _worker->load(); }

QFont CorvennaApp::_pick_font(const QStringList& family_options, int size, QFont::Weight weight,
                              QFont::StyleHint hint) const {
    const std::optional<QString> family = pick_family(family_options, QFontDatabase::families());
    QFont font(family.value_or(fallback_family(hint == QFont::TypeWriter)), size, weight);
    font.setStyleHint(hint);
    return font;
}

void CorvennaApp::_apply_window_icon() {
    QString program_dir = QCoreApplication::applicationDirPath();
    if (program_dir.isEmpty()) program_dir = QDir::currentPath();
    const auto found =
        first_usable_icon(icon_candidates(packaged_data_dir(program_dir), program_dir));
    if (!found) return;
    _icon_image = found->second;
    setWindowIcon(_icon_image);
    // Dialogs opened later take the application's icon.
    QApplication::setWindowIcon(_icon_image);
}

QFrame* CorvennaApp::_make_card(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("QFrame#card { background-color: ") + CARD_BG +
                        QStringLiteral("; border: 1px solid ") + CARD_BORDER +
                        QStringLiteral("; }"));
    return card;
}

QWidget* CorvennaApp::_make_step_badge(QWidget* parent, const QString& number) {
    return new StepBadge(number, font_badge, QColor(CARD_BG), QColor(BADGE_BG), QColor(BADGE_FG),
                         parent);
}

FlatButton* CorvennaApp::_make_primary_button(QWidget* parent, const QString& text,
                                              std::function<void()> command) {
    const QString style =
        style_template({"#FFFFFF", nullptr, 22, 11, ACCENT_PRESSED, "#FFFFFF", true});
    auto* button = new FlatButton(text, style, ACCENT, parent);
    button->setFont(font_button);
    connect_command(button, std::move(command));
    _bind_button_hover(button, ACCENT, ACCENT_HOVER);
    return button;
}

FlatButton* CorvennaApp::_make_secondary_button(QWidget* parent, const QString& text,
                                                std::function<void()> command) {
    const QString style =
        style_template({TEXT_PRIMARY, NEUTRAL_BORDER, 18, 10, NEUTRAL_HOVER, TEXT_PRIMARY, false});
    auto* button = new FlatButton(text, style, CARD_BG, parent);
    button->setFont(font_button);
    connect_command(button, std::move(command));
    _bind_button_hover(button, CARD_BG, NEUTRAL_HOVER);
    return button;
}

FlatButton* CorvennaApp::_make_browse_button(QWidget* parent, std::function<void()> command) {
    const QString style =
        style_template({TEXT_PRIMARY, NEUTRAL_BORDER, 14, 6, NEUTRAL_HOVER, nullptr, false});
    auto* button = new FlatButton(QStringLiteral("Browse\u2026"), style, NEUTRAL_BG, parent);
    button->setFont(font_body);
    connect_command(button, std::move(command));
    _bind_button_hover(button, NEUTRAL_BG, NEUTRAL_HOVER);
    return button;
}

void CorvennaApp::_bind_button_hover(FlatButton* btn, const QString& bg_normal,
                                     const QString& bg_hover) {
    new HoverBinding(btn, bg_normal, bg_hover);
}

QFrame* CorvennaApp::_make_entry(QWidget* parent, TextValue* textvariable) {
    auto* holder = new QFrame(parent);
    fill(holder, NEUTRAL_BORDER);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* entry = new QLineEdit(textvariable->get(), holder);
    entry->setFont(font_body);
    entry->setFrame(false);
    entry->setStyleSheet(QStringLiteral("QLineEdit { background-color: ") + CARD_BG +
                         QStringLiteral("; color: ") + TEXT_PRIMARY +
                         QStringLiteral("; border: none; padding: 7px 8px; }"
                                        // The field being typed into shows an orange frame
                                        // inside its outline, the padding keeping its size.
                                        " QLineEdit:focus { border: 2px solid ") +
                         ACCENT + QStringLiteral("; padding: 5px 6px; }"));
    // A file dragged onto the entry goes to its step card, which fills the field like Browse.
    entry->setAcceptDrops(false);
    layout->addWidget(entry);

    connect(entry, &QLineEdit::textChanged, textvariable, &TextValue::set);
    connect(textvariable, &TextValue::changed, entry, [entry](const QString& text) {
        if (entry->text() != text) entry->setText(text);
    });
    connect(entry, &QLineEdit::returnPressed, this, [this] {
        if (!idle_group->isHidden()) run_btn->click();
    });
    _entries << entry;
    return holder;
}

void CorvennaApp::_build_ui() {
    // Fusion is Qt's flat cross-platform style; the progress bar and scrollbar are drawn by it.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
    }

    // Every band lies on one page, which scrolls where the screen is lower than the window's
    // smallest layout, so that nothing is cut or pushed off the screen.
    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 0);
    page = new QScrollArea(this);
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setFocusPolicy(Qt::NoFocus);
    window_layout->addWidget(page);
    _content = make_panel(page, BG);
    page->setWidget(_content);

    auto* outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _build_header(outer);
    auto* rule = make_panel(_content, ACCENT);
    rule->setFixedHeight(3);
    outer->addWidget(rule);
    _build_description(outer);
    _build_body(outer);
    _build_footer(outer);
    _set_tab_order();
}

void CorvennaApp::_build_header(QVBoxLayout* outer) {
    QWidget* header = make_panel(_content, HEADER_BG);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(BAND_MARGIN, PADDING, BAND_MARGIN, PADDING);
    row->setSpacing(0);
    const std::pair<const char*, const char*> wordmark[] = {{"RISA", RISA_PURPLE},
                                                            {"-3D", HEADER_FG},
                                                            {"\u2502", HEADER_SUB},
                                                            {"KIRV", ACCENT},
                                                            {" Lorvane", HEADER_FG}};
    for (const auto& [text, colour] : wordmark) {
        QLabel* label = make_label(header, QString::fromUtf8(text), font_wordmark, colour);
        if (label->text() == QStringLiteral("\u2502")) label->setContentsMargins(12, 0, 12, 0);
        row->addWidget(label);
    }
    row->addStretch(1);
    row->addWidget(make_label(header, QStringLiteral("Corvenna"), font_subtitle, HEADER_SUB), 0,
                   Qt::AlignVCenter);
    outer->addWidget(header);
}

void CorvennaApp::_build_description(QVBoxLayout* outer) {
    QWidget* band = make_panel(_content, BG);
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(BAND_MARGIN, PADDING, BAND_MARGIN, PADDING - 4);
    layout->addWidget(make_wrapped_label(band,
                                         QStringLiteral("Combine your RISA SAF export and Member "
                                                        "Section Forces export into a single SAF "
                                                        "file ready for Vorlatch."),
                                         font_body, TEXT_SECONDARY, 760));
    outer->addWidget(band);
}

void CorvennaApp::_build_body(QVBoxLayout* outer) {
    QWidget* body = make_panel(_content, BG);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(BAND_MARGIN, 0, BAND_MARGIN, PADDING);
    layout->setSpacing(0);
    outer->addWidget(body, 1);

    _build_step_card(body, QStringLiteral("1"), QStringLiteral("RISA SAF file"),
                     QStringLiteral("The .xlsx exported from RISA-3D using File \u2192 Export "
                                    "\u2192 SAF."),
                     saf_path, [this] { _pick_saf(); });
    _build_step_card(body, QStringLiteral("2"), QStringLiteral("Member Section Forces file"),
                     QStringLiteral("The .xlsx exported from RISA-3D using File \u2192 Export "
                                    "\u2192 Excel File \u2192 Export an Individual RISA Result "
                                    "Section \u2192 Member Forces."),
                     forces_path, [this] { _pick_forces(); });
    _build_step_card(body, QStringLiteral("3"), QStringLiteral("SAF File"),
                     QStringLiteral("Where to save the combined SAF file. This is the file "
                                    "you'll import into KIRV Lorvane Vorlatch."),
                     out_path, [this] { _pick_output(); });
    _build_action_bar(body);
    _build_progress_card(body);
}

void CorvennaApp::_build_step_card(QWidget* parent, const QString& number, const QString& title,
                                   const QString& help_text, TextValue* variable,
                                   std::function<void()> command) {
    QFrame* card = _make_card(parent);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(PADDING, 16, PADDING, 16);
    grid->setSpacing(0);

    grid->addWidget(with_margins(card, _make_step_badge(card, number), QMargins(0, 2, 14, 0)), 0, 0,
                    3, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(make_label(card, title, font_label, TEXT_PRIMARY), 0, 1, 1, 2, Qt::AlignLeft);
    QLabel* help = make_wrapped_label(card, help_text, font_help, TEXT_SECONDARY, 640);
    help->setContentsMargins(0, 2, 0, 12);
    grid->addWidget(help, 1, 1, 1, 2);
    grid->addWidget(_make_entry(card, variable), 2, 1);
    FlatButton* browse = _make_browse_button(card, std::move(command));
    _browse_buttons << browse;
    grid->addWidget(with_margins(card, browse, QMargins(10, 0, 0, 0)), 2, 2,
                    Qt::AlignRight | Qt::AlignVCenter);
    // The field takes all the width its card offers beside the Browse button.
    grid->setColumnStretch(1, 1);

    // A dropped workbook fills the field exactly as picking it through Browse does.
    new FileDropTarget(card, [this, variable](const QString& path) {
        variable->set(path);
        if (variable != out_path) _auto_suggest_output();
    });

    auto* layout = static_cast<QVBoxLayout*>(parent->layout());
    layout->addWidget(card);
    layout->addSpacing(12);
}

void CorvennaApp::_build_action_bar(QWidget* body) {
    action_bar = make_panel(body, BG);
    auto* bar = new QVBoxLayout(action_bar);
    bar->setContentsMargins(0, 8, 0, 12);
    bar->setSpacing(0);

    idle_group = make_panel(action_bar, BG);
    auto* idle = new QHBoxLayout(idle_group);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->addStretch(1);
    run_btn =
        _make_primary_button(idle_group, QStringLiteral("Combine and Save"), [this] { _on_run(); });
    run_btn->setDefault(true);
    idle->addWidget(run_btn);
    bar->addWidget(idle_group);

    done_group = make_panel(action_bar, BG);
    auto* done = new QHBoxLayout(done_group);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(0);
    btn_open_folder = _make_secondary_button(done_group, QStringLiteral("Open output folder"),
                                             [this] { _on_open_folder(); });
    btn_process_another = _make_secondary_button(
        done_group, QStringLiteral("Process another project"), [this] { _on_process_another(); });
    btn_diagrams = _make_secondary_button(done_group, QStringLiteral("Show force diagrams"),
                                          [this] { _on_show_diagrams(); });
    btn_close = _make_primary_button(done_group, QStringLiteral("Close"), [this] { _on_close(); });
    done->addWidget(btn_open_folder);
    done->addSpacing(10);
    done->addWidget(btn_process_another);
    done->addSpacing(10);
    done->addWidget(btn_diagrams);
    done->addStretch(1);
    done->addWidget(btn_close);
    bar->addWidget(done_group);
    done_group->hide();

    static_cast<QVBoxLayout*>(body->layout())->addWidget(action_bar);
}

void CorvennaApp::_build_progress_card(QWidget* body) {
    QFrame* card = _make_card(body);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    layout->setSpacing(0);

    layout->addWidget(make_label(card, QStringLiteral("Progress"), font_label, TEXT_PRIMARY));
    layout->addSpacing(10);
    progress = new QProgressBar(card);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedHeight(8);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background-color: ") + NEUTRAL_HOVER +
                            QStringLiteral("; border: 1px solid ") + NEUTRAL_HOVER +
                            QStringLiteral("; border-radius: 0px; }"
                                           " QProgressBar::chunk { background-color: ") +
                            ACCENT + QStringLiteral("; }"));
    layout->addWidget(progress);
    layout->addSpacing(8);

    QLabel* status = make_label(card, status_var->get(), font_help, TEXT_SECONDARY);
    connect(status_var, &TextValue::changed, status, &QLabel::setText);
    layout->addWidget(status);
    layout->addSpacing(12);

    _build_log(card);
    static_cast<QVBoxLayout*>(body->layout())->addWidget(card, 1);
}

void CorvennaApp::_build_log(QWidget* card) {
    auto* frame = new QFrame(card);
    fill(frame, NEUTRAL_BORDER);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    log = new LogText(LOG_LINES, LOG_MINIMUM_LINES, 12, 10, frame);
    log->setFocusPolicy(Qt::ClickFocus);
    log->setFont(font_mono);
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: ") + NEUTRAL_BG +
                       QStringLiteral("; color: ") + TEXT_PRIMARY +
                       QStringLiteral("; border: none; }"));
    // The log takes every extra pixel of height; the window never makes it smaller than its
    // minimum lines.
    log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(log, 1);

    // A scrollbar of its own beside the text, so the frame shows between them; it mirrors the
    // text's internal scrollbar both ways.
    auto* scrollbar = new QScrollBar(Qt::Vertical, frame);
    scrollbar->setFocusPolicy(Qt::NoFocus);
    scrollbar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    QScrollBar* inner = log->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, scrollbar, [scrollbar, inner](int min, int max) {
        scrollbar->setRange(min, max);
        scrollbar->setPageStep(inner->pageStep());
        scrollbar->setSingleStep(inner->singleStep());
    });
    connect(inner, &QScrollBar::valueChanged, scrollbar, &QScrollBar::setValue);
    connect(scrollbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    scrollbar->setRange(inner->minimum(), inner->maximum());
    layout->addWidget(scrollbar);

    static_cast<QVBoxLayout*>(card->layout())->addWidget(frame, 1);
}

void CorvennaApp::_build_footer(QVBoxLayout* outer) {
    QWidget* footer = make_panel(_content, BG);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(BAND_MARGIN, 0, BAND_MARGIN, PADDING);
    layout->addWidget(make_label(footer,
                                 QStringLiteral("Corvenna \u00B7 RISA-3D \u2192 KIRV Lorvane"),
                                 font_help, TEXT_TERTIARY));
    layout->addStretch(1);
    outer->addWidget(footer);
}

void CorvennaApp::_size_to_content() {
    QSize area(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* shown_on = screen()) {
        // The title bar of the window manager sits above the window's own height.
        area = shown_on->availableGeometry().size() -
               QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    _fit_to_area(area);
}

void CorvennaApp::_fit_to_area(QSize area) {
    // Sizes are measured with the styles applied, as the window will show them.
    ensurePolished();
    _content->ensurePolished();
    auto* log_text = static_cast<LogText*>(log);
    log_text->set_minimum_lines(LOG_MINIMUM_LINES);
    _content->setMinimumSize(0, 0);
    QLayout* bands = _content->layout();
    // Help texts take the most lines at the smallest width, so that width sets the minimum
    // height: every band at its natural height and the log at its minimum lines.
    const auto content_minimum = [bands] {
        const int width = std::max(SMALLEST_SIZE.width(), bands->totalMinimumSize().width());
        return QSize(width, bands->totalMinimumHeightForWidth(width));
    };
    const int start_width = std::max(STARTING_SIZE.width(), content_minimum().width());
    const WindowFit fit =
        fit_window(area, content_minimum(), bands->totalHeightForWidth(start_width));
    if (fit.scrolls) {
        // On a low screen the page scrolls rather than squeezing the log to a few lines: it
        // keeps the lines it shows at the start, enough for the summary's counts.
        log_text->set_minimum_lines(LOG_LINES);
        _content->setMinimumSize(content_minimum());
    }
    setMinimumSize(fit.minimum);
    resize(fit.start);
}

void CorvennaApp::_bring_log_into_view() {
    // The completion actions have just replaced the run button: lay the page out first, so that
    // the log is found where it will be shown.
    _content->layout()->activate();
    // The log's card, not the log: for a text the page would only bring its cursor into view.
    page->ensureWidgetVisible(log->parentWidget()->parentWidget(), 0, PADDING);
}

void CorvennaApp::_set_tab_order() {
    // Keyboard focus walks the steps in order: each field, then its Browse button.
    QList<QWidget*> chain;
    for (qsizetype i = 0; i < _entries.size(); ++i) chain << _entries[i] << _browse_buttons[i];
    chain << run_btn << btn_open_folder << btn_process_another << btn_diagrams << btn_close;
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace ui
