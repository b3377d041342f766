// The window's look: initial state, sizes, button colours and hover, badges, fonts, icon,
// keyboard, and files dropped onto the step cards.
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "support/temp_dir.h"
#include "ui/flat_button.h"
#include "ui/font_choice.h"
#include "ui/step_badge.h"
#include "ui/window_icon.h"
#include "ui/wrapping_label.h"
#include "window_test_support.h"

using ui::CorvennaApp;
using uitest::Harness;

namespace {

void send_enter(QWidget* widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(widget, &event);
}

void send_leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

/// Drags `urls` onto `target` and drops them there; whether the drop was accepted.
bool drop_files(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

/// A point well inside a button's face, away from its outline and text.
QColor face_pixel(QWidget* button) { return uitest::pixel(button, 3, 3); }

}  // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
    void initial_state() {
        Harness h;
        CorvennaApp& app = *h.app;
        QCOMPARE(app.windowTitle(), QStringLiteral("Corvenna"));
        // At least 840 × 780 and 780 × 700: both grow to what the content needs.
        QCOMPARE(app.width(), 840);
        QVERIFY(app.height() >= 780);
        QCOMPARE(app.minimumWidth(), 780);
        QVERIFY(app.minimumHeight() >= 700);
        QVERIFY(app.saf_path->get().isEmpty());
        QVERIFY(app.forces_path->get().isEmpty());
        QVERIFY(app.out_path->get().isEmpty());
        QCOMPARE(app.status_var->get(), QStringLiteral("Ready when you are."));
        QVERIFY(app._last_result_folder.empty());
        QVERIFY(!app._worker);
        QVERIFY(!app.idle_group->isHidden());
        QVERIFY(app.done_group->isHidden());
        QVERIFY(app.run_btn->isEnabled());
        QCOMPARE(app.progress->minimum(), 0);
        QCOMPARE(app.progress->maximum(), 100);
        QCOMPARE(app.progress->value(), 0);
        QVERIFY(app.log->toPlainText().isEmpty());
        QVERIFY(app.log->isReadOnly());

        QStringList labels;
        for (const QLabel* label : app.findChildren<QLabel*>()) labels << label->text();
        const QStringList expected = {
            "RISA",
            "-3D",
            "\u2502",
            "KIRV",
            " Lorvane",
            "Corvenna",
            "Combine your RISA SAF export and Member Section Forces export into a single SAF "
            "file ready for Vorlatch.",
            "RISA SAF file",
            "Member Section Forces file",
            "SAF File",
            "Progress",
            "Ready when you are.",
            "Corvenna \u00B7 RISA-3D \u2192 KIRV Lorvane"};
        for (const QString& text : expected) QVERIFY2(labels.contains(text), qPrintable(text));

        QStringList buttons;
        for (const QPushButton* button : app.findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        QCOMPARE(buttons, QStringList({"Browse\u2026", "Browse\u2026", "Browse\u2026",
                                       "Combine and Save", "Open output folder",
                                       "Process another project", "Show force diagrams", "Close"}));
    }

    void window_keeps_minimum_size() {
        Harness h;
        h.app->show();
        h.app->resize(500, 400);
        QApplication::processEvents();
        QVERIFY(h.app->width() >= 780);
        QVERIFY(h.app->height() >= 700);
    }

    // The design's sizes where the free area (less the title bar) allows, capped to it where
    // not; the page scrolls once the area is lower or narrower than the smallest layout.
    void window_sizes_fit_the_free_area() {
        struct Case {
            const char* screen;
            QSize area;
            QSize minimum;
            QSize start;
            bool scrolls;
        };
        const QSize content(790, 784);  // the smallest layout, wider and taller than the design's
        const int natural = 898;
        const Case cases[] = {
            {"1920 x 1080, 40 px taskbar", {1920, 1016}, {790, 784}, {840, 898}, false},
            {"1280 x 1024", {1280, 1000}, {790, 784}, {840, 898}, false},
            {"1280 x 800, just the minimum", {1280, 784}, {790, 784}, {840, 784}, false},
            {"1366 x 768, 40 px taskbar", {1366, 704}, {790, 704}, {840, 704}, true},
            {"1280 x 720", {1280, 696}, {790, 696}, {840, 696}, true},
            {"1280 x 720, 40 px taskbar", {1280, 656}, {790, 656}, {840, 656}, true},
            {"800 x 600", {800, 576}, {790, 576}, {800, 576}, true},
            {"narrower than the layout", {700, 1000}, {700, 784}, {700, 898}, true},
        };
        for (const Case& c : cases) {
            const ui::WindowFit fit = ui::fit_window(c.area, content, natural);
            QVERIFY2(fit.minimum == c.minimum, c.screen);
            QVERIFY2(fit.start == c.start, c.screen);
            QVERIFY2(fit.scrolls == c.scrolls, c.screen);
        }
        // The design's own sizes bound a smaller layout from below.
        const ui::WindowFit roomy = ui::fit_window({1920, 1016}, {500, 500}, 600);
        QCOMPARE(roomy.minimum, QSize(780, 700));
        QCOMPARE(roomy.start, QSize(840, 780));
    }

    void enlarging_makes_only_the_log_taller() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const auto heights = [&app] {
            QList<int> result;
            for (const QFrame* card : uitest::cards(app)) result << card->height();
            result << app.action_bar->height() << app.log->height();
            return result;
        };
        const QList<int> before = heights();
        const int taller = app.height() + 220;
        app.resize(840, taller);
        QTRY_COMPARE(app.height(), taller);
        QApplication::processEvents();
        const QList<int> after = heights();
        QCOMPARE(before.size(), 6);
        for (int i : {0, 1, 2, 4}) QCOMPARE(after[i], before[i]);  // step cards, action bar
        QCOMPARE(after[3] - before[3], 220);                       // progress card
        QCOMPARE(after[5] - before[5], 220);                       // log
    }

    void the_log_shows_eight_lines_at_the_start_and_three_at_the_minimum() {
        Harness h;
        CorvennaApp& app = *h.app;
        // The window tests run on a desktop's screen, tall enough for the starting size.
        const QRect screen = app.screen()->availableGeometry();
        QVERIFY(screen.height() >= 1000);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(app.height() <= screen.height());
        QVERIFY(uitest::log_lines_in_view(app) >= 8);
        // Grown for the log, not beyond it.
        QVERIFY(uitest::log_lines_in_view(app) < 10);

        app.resize(app.minimumSize());
        QTRY_COMPARE(app.size(), app.minimumSize());
        QVERIFY(uitest::log_lines_in_view(app) >= 3);
    }

    void help_texts_and_fields_are_never_cut() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QList<ui::WrappingLabel*> texts = app.findChildren<ui::WrappingLabel*>();
        QCOMPARE(texts.size(), 4);  // the description and three help texts
        const auto nothing_cut = [&] {
            QApplication::processEvents();
            for (const ui::WrappingLabel* text : texts) {
                // The wrapped text's height at the width the label really has.
                const QRect shown = text->contentsRect();
                const QRect needed = text->fontMetrics().boundingRect(
                    QRect(0, 0, shown.width(), 10'000), Qt::TextWordWrap, text->text());
                if (shown.height() < needed.height()) return false;
                if (text->width() > text->maximumWidth()) return false;
            }
            for (const QLineEdit* entry : uitest::entries(app)) {
                if (entry->height() < entry->sizeHint().height()) return false;
            }
            return true;
        };

        const int widest = app.screen()->availableGeometry().width();
        const int heights[] = {app.minimumHeight(), app.height()};
        for (const int width : {780, 840, 909, 910, 1000, 1280, widest}) {
            for (const int height : heights) {
                app.resize(width, height);
                QTRY_COMPARE(app.size(), QSize(width, height));
                QVERIFY2(nothing_cut(),
                         qPrintable(QStringLiteral("%1 x %2").arg(width).arg(height)));
            }
        }
        app.showMaximized();
        QTRY_COMPARE(app.width(), widest);
        QVERIFY(nothing_cut());
    }

    void buttons_change_face_under_the_pointer_only_when_enabled() {
        Harness h;
        CorvennaApp& app = *h.app;
        app._show_completion_actions();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        struct Case {
            ui::FlatButton* button;
            const char* normal;
            const char* hover;
        };
        const Case cases[] = {
            {app.btn_close, CorvennaApp::ACCENT, CorvennaApp::ACCENT_HOVER},
            {app.btn_open_folder, CorvennaApp::CARD_BG, CorvennaApp::NEUTRAL_HOVER},
            {app.findChildren<ui::FlatButton*>().front(), CorvennaApp::NEUTRAL_BG,
             CorvennaApp::NEUTRAL_HOVER},
        };
        for (const Case& c : cases) {
            const QString name = c.button->text();
            QVERIFY2(face_pixel(c.button) == QColor(c.normal), qPrintable(name));
            send_enter(c.button);
            QVERIFY2(face_pixel(c.button) == QColor(c.hover), qPrintable(name));
            send_leave(c.button);
            QVERIFY2(face_pixel(c.button) == QColor(c.normal), qPrintable(name));
        }
    }

    void running_button_ignores_the_pointer_and_keeps_white_text() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        ui::FlatButton* run = app.run_btn;

        app._set_running(true);
        QVERIFY(!run->isEnabled());
        QCOMPARE(face_pixel(run), QColor(CorvennaApp::ACCENT_DISABLED));
        QVERIFY(uitest::has_white_pixel(run));
        send_enter(run);
        QCOMPARE(face_pixel(run), QColor(CorvennaApp::ACCENT_DISABLED));

        // Enabled again under a resting pointer: the normal face until the pointer enters anew.
        app._set_running(false);
        QCOMPARE(face_pixel(run), QColor(CorvennaApp::ACCENT));
        send_enter(run);
        QCOMPARE(face_pixel(run), QColor(CorvennaApp::ACCENT_HOVER));
    }

    void step_badges_show_their_number_on_a_disc() {
        Harness h;
        h.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.app.get()));
        const QList<ui::StepBadge*> badges = h.app->findChildren<ui::StepBadge*>();
        QCOMPARE(badges.size(), 3);
        for (int i = 0; i < 3; ++i) {
            ui::StepBadge* badge = badges[i];
            QCOMPARE(badge->number(), QString::number(i + 1));
            QCOMPARE(badge->size(), QSize(28, 28));
            const QImage image = badge->grab().toImage();
            QCOMPARE(image.pixelColor(0, 0), QColor(CorvennaApp::CARD_BG));
            QCOMPARE(image.pixelColor(4, 14), QColor(CorvennaApp::BADGE_BG));
            QVERIFY(uitest::has_white_pixel(badge));
        }
    }

    void font_family_is_the_first_installed_preference() {
        const QStringList segoe = {"Segoe UI", "DejaVu Sans"};
        struct Case {
            QStringList preferences;
            QStringList installed;
            std::optional<QString> expected;
        };
        const Case cases[] = {
            {{"Segoe UI Variable", "Segoe UI", "Arial"}, segoe, "Segoe UI"},
            {{"Segoe UI Semibold", "Segoe UI", "Helvetica Neue"}, segoe, "Segoe UI"},
            {{"Arial", "Segoe UI"}, {"Arial", "Segoe UI"}, "Arial"},
            {{"segoe ui", "Arial"}, segoe, std::nullopt},  // exact letters and case only
            {{"Cascadia Mono", "Consolas"}, segoe, std::nullopt},
        };
        for (const Case& c : cases) {
            QCOMPARE(ui::pick_family(c.preferences, c.installed), c.expected);
        }
    }

    // Whatever this machine has installed: each role ends up in a family that exists, at its own
    // size, and the log's font is fixed-pitch so that the summary's columns line up.
    void font_roles_resolve_to_installed_families_at_their_size() {
        Harness h;
        const QStringList installed = QFontDatabase::families();
        struct Role {
            const char* name;
            QFont font;
            int size;
        };
        const QFont fallback =
            h.app->_pick_font({"No Such Family", "Nor This One"}, 22, QFont::Bold);
        const QFont fixed_fallback =
            h.app->_pick_font({"No Such Mono"}, 9, QFont::Normal, QFont::TypeWriter);
        const Role roles[] = {
            {"wordmark", h.app->font_wordmark, 22},
            {"subtitle", h.app->font_subtitle, 10},
            {"label", h.app->font_label, 10},
            {"body", h.app->font_body, 10},
            {"help", h.app->font_help, 9},
            {"button", h.app->font_button, 10},
            {"badge", h.app->font_badge, 10},
            {"mono", h.app->font_mono, 9},
            {"fallback", fallback, 22},
            {"fixed-pitch fallback", fixed_fallback, 9},
        };
        for (const Role& role : roles) {
            const QFontInfo resolved(role.font);
            QVERIFY2(installed.contains(resolved.family()),
                     qPrintable(QString("%1: %2").arg(role.name, resolved.family())));
            QVERIFY2(resolved.pointSize() == role.size, role.name);
        }
        QCOMPARE(fallback.weight(), QFont::Bold);
        QVERIFY(QFontInfo(h.app->font_mono).fixedPitch());
        QVERIFY(QFontInfo(fixed_fallback).fixedPitch());
    }

    void fixed_pitch_fallback_takes_the_first_fixed_pitch_candidate() {
        // The install script provides at least one family of each kind.
        QString proportional;
        QString fixed;
        for (const QString& family : QFontDatabase::families()) {
            QString& slot = QFontInfo(QFont(family)).fixedPitch() ? fixed : proportional;
            if (slot.isEmpty()) slot = QFontInfo(QFont(family)).family();
        }
        QVERIFY(!proportional.isEmpty());
        QVERIFY(!fixed.isEmpty());
        struct Case {
            QStringList candidates;
            std::optional<QString> expected;
        };
        const Case cases[] = {
            {{proportional, fixed}, fixed},
            {{fixed, proportional}, fixed},
            {{proportional}, std::nullopt},
            {{}, std::nullopt},
        };
        for (const Case& c : cases) {
            QCOMPARE(ui::first_fixed_pitch_family(c.candidates), c.expected);
        }
    }

    void icon_candidates_put_the_data_folder_first() {
        const QStringList packaged = ui::icon_candidates(QStringLiteral("/opt/c/share/corvenna"),
                                                         QStringLiteral("/opt/c/bin"));
        QCOMPARE(
            packaged,
            QStringList({"/opt/c/share/corvenna/icon.ico", "/opt/c/share/corvenna/assets/icon.ico",
                         "/opt/c/share/corvenna/icon.png", "/opt/c/share/corvenna/assets/icon.png",
                         "/opt/c/bin/icon.ico", "/opt/c/bin/assets/icon.ico", "/opt/c/bin/icon.png",
                         "/opt/c/bin/assets/icon.png"}));
        QCOMPARE(ui::icon_candidates(std::nullopt, QStringLiteral("/opt/c/bin")).size(), 4);
    }

    void installed_layout_is_recognised_by_its_data_folder() {
        testsupport::TempDir dir;
        const QString bin = uitest::qpath(dir.path() / "bin");
        std::filesystem::create_directories(dir.path() / "bin");
        QVERIFY(!ui::packaged_data_dir(bin));
        std::filesystem::create_directories(dir.path() / "share" / "corvenna");
        const std::optional<QString> data = ui::packaged_data_dir(bin);
        QVERIFY(data);
        QCOMPARE(*data, uitest::qt_path(dir.path() / "share" / "corvenna"));
    }

    void unusable_icon_files_are_skipped() {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.path() / "assets");
        testsupport::write_bytes(dir.file("icon.png"), "not an image");
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(uitest::qpath(dir.path() / "assets" / "icon.png")));
        const QStringList candidates = ui::icon_candidates(std::nullopt, uitest::qpath(dir.path()));

        const auto found = ui::first_usable_icon(candidates);
        QVERIFY(found);
        QCOMPARE(found->first, uitest::qt_path(dir.path() / "assets" / "icon.png"));
        QVERIFY(!found->second.isNull());

#ifndef Q_OS_WIN
        // Elsewhere than on Windows an .ico is not a window icon: none found, nothing shown.
        std::filesystem::remove(dir.path() / "assets" / "icon.png");
        std::filesystem::remove(dir.file("icon.png"));
        std::filesystem::copy_file(CORVENNA_SOURCE_DIR "/assets/icon.ico", dir.file("icon.ico"));
        QVERIFY(!ui::first_usable_icon(candidates));
#endif
    }

    // Beside the program, icon.ico and assets/icon.png: on Windows the .ico is the icon, with
    // every size the file holds, of the window and (as the application's icon) of every dialog
    // opened later; elsewhere the search passes over the .ico to the image.
    void the_ico_is_the_icon_on_windows_only() {
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.path() / "assets");
        std::filesystem::copy_file(CORVENNA_SOURCE_DIR "/assets/icon.ico", dir.file("icon.ico"));
        std::filesystem::copy_file(CORVENNA_SOURCE_DIR "/assets/icon.png",
                                   dir.path() / "assets" / "icon.png");
        const auto found =
            ui::first_usable_icon(ui::icon_candidates(std::nullopt, uitest::qpath(dir.path())));
        QVERIFY(found);
#ifdef Q_OS_WIN
        QCOMPARE(found->first, uitest::qt_path(dir.file("icon.ico")));
        // The sizes that assets/icon.ico holds.
        const QList<QSize> sizes = {QSize(16, 16), QSize(24, 24),   QSize(32, 32),  QSize(48, 48),
                                    QSize(64, 64), QSize(128, 128), QSize(256, 256)};
#else
        QCOMPARE(found->first, uitest::qt_path(dir.path() / "assets" / "icon.png"));
        const QList<QSize> sizes = {QSize(256, 256)};
#endif
        QCOMPARE(found->second.availableSizes(), sizes);

        // The build folder holds both files in bin/assets, as the window looks for them.
        Harness h;
        QCOMPARE(h.app->windowIcon().availableSizes(), sizes);
        QDialog later;
        QCOMPARE(later.windowIcon().cacheKey(), h.app->windowIcon().cacheKey());
        QCOMPARE(QApplication::windowIcon().cacheKey(), h.app->windowIcon().cacheKey());
    }

    void window_shows_the_shipped_icon() {
        Harness h;
        QVERIFY(!h.app->_icon_image.isNull());
        QVERIFY(!h.app->windowIcon().isNull());
    }

    void tab_order_follows_the_steps() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        const QList<QLineEdit*> fields = uitest::entries(app);
        const QList<ui::FlatButton*> browse = app.findChildren<ui::FlatButton*>();
        const QList<QWidget*> idle = {fields[0], browse[0], fields[1],  browse[1],
                                      fields[2], browse[2], app.run_btn};
        // After a run: from the first field through the completion actions to Close.
        const QList<QWidget*> done = {
            fields[0],        browse[0],    fields[1],           browse[1],
            fields[2],        browse[2],    app.btn_open_folder, app.btn_process_another,
            app.btn_diagrams, app.btn_close};
        for (const QList<QWidget*>* expected : {&idle, &done}) {
            if (expected == &done) {
                app._show_completion_actions();
                app.btn_diagrams->setEnabled(true);
            }
            fields[0]->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), fields[0]);
            for (qsizetype i = 1; i < expected->size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), expected->at(i));
            }
            // Back-tab walks the same way back.
            for (qsizetype i = expected->size() - 2; i >= 0; --i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
                QCOMPARE(QApplication::focusWidget(), expected->at(i));
            }
        }
    }

    void focused_field_is_framed_and_the_default_button_marked() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        const QList<QLineEdit*> fields = uitest::entries(app);
        // A pixel of the field's inner edge: orange while it has the focus, white otherwise.
        const auto edge = [](QLineEdit* field) {
            return uitest::pixel(field, 1, field->height() / 2);
        };
        const QSize field_size = fields[1]->size();
        fields[1]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), fields[1]);
        QCOMPARE(edge(fields[1]), QColor(CorvennaApp::ACCENT));
        QCOMPARE(edge(fields[0]), QColor(CorvennaApp::CARD_BG));
        QCOMPARE(fields[1]->size(), field_size);
        fields[2]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), fields[2]);
        QCOMPARE(edge(fields[1]), QColor(CorvennaApp::CARD_BG));
        QCOMPARE(edge(fields[2]), QColor(CorvennaApp::ACCENT));

        // "Combine and Save" is the default button and wears a darker outline than Close.
        QVERIFY(app.run_btn->isDefault());
        QVERIFY(!app.btn_close->isDefault());
        QCOMPARE(uitest::pixel(app.run_btn, 0, app.run_btn->height() / 2),
                 QColor(CorvennaApp::ACCENT_PRESSED));
        app._show_completion_actions();
        QApplication::processEvents();
        QCOMPARE(uitest::pixel(app.btn_close, 0, app.btn_close->height() / 2),
                 QColor(CorvennaApp::ACCENT));
    }

    void return_enter_and_space_press_a_focused_button() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app._last_result_folder = "/jobs/out";
        app._show_completion_actions();
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Enter, Qt::KeypadModifier},
            {Qt::Key_Space, Qt::NoModifier}};
        std::size_t pressed = 0;
        for (const auto& [key, modifiers] : keys) {
            app.btn_open_folder->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), app.btn_open_folder);
            QTest::keyClick(app.btn_open_folder, key, modifiers);
            QCOMPARE(h.app->opened.size(), ++pressed);
        }
    }

    void entries_are_bound_both_ways() {
        Harness h;
        CorvennaApp& app = *h.app;
        const QList<QLineEdit*> fields = uitest::entries(app);
        QCOMPARE(fields.size(), 3);
        app.forces_path->set(QStringLiteral("set in code"));
        QCOMPARE(fields[1]->text(), QStringLiteral("set in code"));
        QTest::keyClicks(fields[2], QStringLiteral("typed"));
        QCOMPARE(app.out_path->get(), QStringLiteral("typed"));
    }

    void enter_in_a_field_runs_like_the_button() {
        Harness h;
        CorvennaApp& app = *h.app;
        QTest::keyClick(uitest::entries(app)[1], Qt::Key_Return);
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Missing or invalid input"));

        // While the completion actions are shown, Enter starts nothing.
        app._show_completion_actions();
        QTest::keyClick(uitest::entries(app)[0], Qt::Key_Enter);
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
    }

    void dropping_a_workbook_fills_the_step_like_browse() {
        Harness h;
        CorvennaApp& app = *h.app;
        const QList<QFrame*> step_cards = uitest::cards(app);
        const std::filesystem::path saf = std::filesystem::path("/jobs") / "Tower.xlsx";

        QVERIFY(!drop_files(step_cards[0], {QUrl::fromLocalFile("/jobs/notes.txt")}));
        QVERIFY(!drop_files(step_cards[0], {QUrl::fromLocalFile("/jobs/a.xlsx"),
                                            QUrl::fromLocalFile("/jobs/b.xlsx")}));
        QVERIFY(app.saf_path->get().isEmpty());

        QVERIFY(drop_files(step_cards[0], {QUrl::fromLocalFile("/jobs/Tower.xlsx")}));
        QCOMPARE(app.saf_path->get(), QStringLiteral("/jobs/Tower.xlsx"));
        QCOMPARE(app.out_path->get(), uitest::native(saf.parent_path() / "Tower_Combined.xlsx"));

        QVERIFY(drop_files(step_cards[1], {QUrl::fromLocalFile("/jobs/Forces.XLSX")}));
        QCOMPARE(app.forces_path->get(), QStringLiteral("/jobs/Forces.XLSX"));
        QVERIFY(drop_files(step_cards[2], {QUrl::fromLocalFile("/out/Mine.xlsx")}));
        QCOMPARE(app.out_path->get(), QStringLiteral("/out/Mine.xlsx"));

        // A drop onto the entry itself reaches its card.
        const QList<QLineEdit*> fields = uitest::entries(app);
        QVERIFY(drop_files(fields[1], {QUrl::fromLocalFile("/jobs/Other.xlsx")}));
        QCOMPARE(app.forces_path->get(), QStringLiteral("/jobs/Other.xlsx"));
    }
};

std::unique_ptr<QObject> make_window_look_test() { return std::make_unique<WindowLookTest>(); }

#include "window_look_test.moc"
