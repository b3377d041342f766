// The window on laptop screens: run on an offscreen screen of 1280 × 720 and on one of
// 1366 × 768. It fits the free area, nothing in it is cut, and after a run that skipped rows
// the summary and every warning line can be brought into view.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <algorithm>

#include "support/temp_dir.h"
#include "ui/flat_button.h"
#include "ui/wrapping_label.h"
#include "window_test_support.h"

namespace {

/// The free area of the window's screen below the title bar.
QSize free_area(const ui::CorvennaApp& app) {
    return app.screen()->availableGeometry().size() -
           QSize(0, app.style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

/// The first wrapped text shown lower than its lines need, or nothing.
QString first_cut_text(const ui::CorvennaApp& app) {
    for (const ui::WrappingLabel* text : app.findChildren<ui::WrappingLabel*>()) {
        const QRect shown = text->contentsRect();
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, shown.width(), 10'000),
                                                              Qt::TextWordWrap, text->text());
        if (shown.height() < needed.height()) return text->text();
    }
    return {};
}

/// Whether `widget` lies wholly inside the page's visible part.
bool in_view(const ui::CorvennaApp& app, const QWidget* widget) {
    const QWidget* viewport = app.page->viewport();
    const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    return viewport->rect().contains(shown);
}

/// Whether log line `block` is wholly in the log's view.
bool line_in_view(const ui::CorvennaApp& app, int block) {
    const QTextBlock line = app.log->document()->findBlockByNumber(block);
    const QRect cursor = app.log->cursorRect(QTextCursor(line));
    return cursor.top() >= 0 && cursor.bottom() <= app.log->viewport()->height();
}

}  // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT

private slots:
    void screen_is_a_laptops() {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(screen == QSize(1280, 720) || screen == QSize(1366, 768),
                 "run on the offscreen screens of tests/ui/offscreen-*.json");
    }

    void window_fits_the_free_area_and_cuts_nothing() {
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QSize area = free_area(app);
        QVERIFY(app.width() <= area.width());
        QVERIFY(app.height() <= area.height());
        QVERIFY(app.minimumWidth() <= area.width());
        QVERIFY(app.minimumHeight() <= area.height());
        // The design's sizes where the screen has room for them.
        QCOMPARE(app.width(), 840);
        QCOMPARE(app.height(), area.height());

        // Every text at its full height, whether in view or scrolled to.
        QCOMPARE(first_cut_text(app), QString());
        for (const QLineEdit* entry : uitest::entries(app)) {
            QVERIFY(entry->height() >= entry->sizeHint().height());
            // The path field takes its card's width beside the Browse button.
            QVERIFY2(entry->width() > 560, qPrintable(QString::number(entry->width())));
        }
        // The log keeps the lines it shows at the start instead of being squeezed.
        QVERIFY(uitest::log_lines_in_view(app) >= 8);
        app.showMaximized();
        QTRY_VERIFY(app.width() > area.width() - 10);
        QVERIFY(uitest::log_lines_in_view(app) >= 8);
    }

    // The offscreen screen has no taskbar: a 40 px one is taken off its free area here.
    void window_fits_above_a_taskbar_and_cuts_nothing() {
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        const QSize area = free_area(app) - QSize(0, 40);
        app._fit_to_area(area);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.size(), QSize(840, area.height()));
        QCOMPARE(app.minimumHeight(), area.height());
        QCOMPARE(first_cut_text(app), QString());
        QVERIFY(uitest::log_lines_in_view(app) >= 8);
        // Every band can be scrolled to: the page holds the header, the steps and the log.
        app.page->ensureWidgetVisible(app.log->parentWidget(), 0, 0);
        QVERIFY(in_view(app, app.log->parentWidget()));
        app.page->ensureWidgetVisible(uitest::entries(app).front(), 0, 0);
        QVERIFY(in_view(app, uitest::entries(app).front()));
    }

    void summary_and_warnings_can_be_brought_into_view() {
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        testsupport::TempDir dir;
        fixtures::ForcesModel forces;
        forces.members = 6;       // two that the SAF lacks
        forces.combinations = 5;  // two that it lacks
        const uitest::InputPair inputs = uitest::write_inputs(dir.path(), {}, forces);
        app.saf_path->set(uitest::qpath(inputs.saf));
        app.forces_path->set(uitest::qpath(inputs.forces));
        app.out_path->set(uitest::qpath(dir.file("out.xlsx")));
        app._on_run();
        QVERIFY(uitest::wait_for_run_end(app));
        QTRY_VERIFY(!app.done_group->isHidden());

        // The run brings the log and its first warning into view.
        QVERIFY(in_view(app, app.log));
        const QStringList lines = uitest::log_lines(app);
        const qsizetype summary = lines.indexOf(QStringLiteral("Summary"));
        QVERIFY(summary > 0);
        const qsizetype warning =
            std::find_if(lines.begin(), lines.end(),
                         [](const QString& line) { return line.startsWith(u"  WARNING: "); }) -
            lines.begin();
        QVERIFY(warning > summary);
        QVERIFY(line_in_view(app, static_cast<int>(warning)));
        // Scrolling the log reaches every line of the summary, the last warning line included.
        for (int line = static_cast<int>(summary) - 1; line < lines.size(); ++line) {
            app.log->setTextCursor(QTextCursor(app.log->document()->findBlockByNumber(line)));
            app.log->ensureCursorVisible();
            QVERIFY2(line_in_view(app, line), qPrintable(lines[line]));
        }
        // The completion buttons can be reached too.
        app.page->ensureWidgetVisible(app.btn_close);
        QVERIFY(in_view(app, app.btn_close));
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(std::make_unique<SmallScreenTest>());
    return uitest::run_test_objects(tests, argc, argv);
}

#include "small_screen_test.moc"
