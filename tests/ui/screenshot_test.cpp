// Renders the window as a user sees it into screenshots/ under the build folder: idle, mid-run,
// done, done after a run of the bundled example that skipped rows (at the starting size, at the
// minimum size, and on laptop screens), and the force diagrams of the example. Run on a real X
// server (xvfb-run) so that fonts render as on a desktop.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <chrono>
#include <thread>

#include "support/temp_dir.h"
#include "ui/flat_button.h"
#include "ui/force_diagram_window.h"
#include "window_test_support.h"

namespace {

const QString FOLDER = QStringLiteral(CORVENNA_SCREENSHOT_DIR "/");

bool save(QWidget& widget, const char* name) {
    QApplication::processEvents();
    return widget.grab().save(FOLDER + QString::fromLatin1(name));
}

/// Fills the window's fields for a run on `inputs`, writing into `dir`.
void fill_fields(ui::CorvennaApp& app, const uitest::InputPair& inputs,
                 const testsupport::TempDir& dir) {
    app.saf_path->set(uitest::qpath(inputs.saf));
    app.forces_path->set(uitest::qpath(inputs.forces));
    app.out_path->set(uitest::qpath(dir.file("Tower_Combined.xlsx")));
}

/// The bundled example pair of examples/, which the README's pictures show, copied into `dir`.
uitest::InputPair bundled_example(const testsupport::TempDir& dir) {
    const std::filesystem::path examples = CORVENNA_SOURCE_DIR "/examples";
    const uitest::InputPair inputs{dir.file("Tower_SAF.xlsx"), dir.file("Tower_MemberForces.xlsx")};
    std::filesystem::copy_file(examples / "Tower_SAF.xlsx", inputs.saf);
    std::filesystem::copy_file(examples / "Tower_MemberForces.xlsx", inputs.forces);
    return inputs;
}

/// Every record of a run that has ended, taken from the window's queue before any drain.
std::vector<ui::WorkerMessage> records_of_finished_run(ui::CorvennaApp& app) {
    // No events are handled while waiting, so the window's drain loop leaves the queue alone.
    while (app.worker_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<ui::WorkerMessage> records;
    while (auto record = app._queue->try_take()) records.push_back(std::move(*record));
    return records;
}

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(FOLDER));
        // The pointer stays off the window, so no button shows its hover face.
        QCursor::setPos(2000, 2000);
    }

    void idle_running_and_done() {
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QSize starting_size = app.size();
        QVERIFY(save(app, "idle.png"));

        testsupport::TempDir dir;
        fill_fields(app, uitest::write_inputs(dir.path()), dir);
        app._on_run();
        // Mid-run: the records up to the middle of the result sheet's progress are shown.
        std::vector<ui::WorkerMessage> records = records_of_finished_run(app);
        std::vector<std::size_t> progress_at;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (std::holds_alternative<ui::ProgressMessage>(records[i])) progress_at.push_back(i);
        }
        QVERIFY(!progress_at.empty());
        const std::size_t middle = progress_at[progress_at.size() / 2];
        for (std::size_t i = 0; i <= middle; ++i) app._queue->post(std::move(records[i]));
        app._drain_queue();
        QVERIFY(!app.run_btn->isEnabled());
        QVERIFY(save(app, "running.png"));

        for (std::size_t i = middle + 1; i < records.size(); ++i) {
            app._queue->post(std::move(records[i]));
        }
        app._drain_queue();
        QVERIFY(!app.done_group->isHidden());
        QCOMPARE(app.size(), starting_size);
        QVERIFY(save(app, "done.png"));
    }

    void done_with_skipped_rows_at_the_starting_and_the_minimum_size() {
        // The bundled frame: 20 of 120 force rows belong to the brace that the SAF left out.
        testsupport::TempDir dir;
        const uitest::InputPair inputs = bundled_example(dir);

        for (const bool smallest : {false, true}) {
            uitest::Harness h;
            ui::CorvennaApp& app = *h.app;
            if (smallest) app.resize(app.minimumSize());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            fill_fields(app, inputs, dir);
            app._on_run();
            QVERIFY(uitest::wait_for_run_end(app));
            QVERIFY(app.log->toPlainText().contains(
                QStringLiteral("Force rows written to SAF:         100")));

            // With the real fonts the first WARNING line and its detail are in sight.
            QApplication::processEvents();
            const int warning = uitest::log_block_starting_with(app, QStringLiteral("  WARNING: "));
            QVERIFY(warning > 0);
            QVERIFY(uitest::log_block_in_view(app, warning));
            QVERIFY(uitest::log_block_in_view(app, warning + 1));
            if (smallest) {
                QCOMPARE(app.size(), app.minimumSize());
                QVERIFY(save(app, "minimum.png"));
                continue;
            }
            QVERIFY(save(app, "done-warnings.png"));

            app.btn_diagrams->click();
            QVERIFY(app._diagrams);
            ui::ForceDiagramWindow& diagrams = *app._diagrams;
            QVERIFY(QTest::qWaitForWindowExposed(&diagrams));
            QVERIFY(diagrams.select(QStringLiteral("B1"), QStringLiteral("LComb3")));
            QVERIFY(save(diagrams, "diagrams.png"));
        }
    }

    // The window as it stands on a laptop's screen with a 40 px taskbar, after a run that
    // skipped rows: screen-1280x720.png and screen-1366x768.png, title bar and taskbar drawn.
    void done_with_skipped_rows_on_laptop_screens() {
        testsupport::TempDir dir;
        const uitest::InputPair inputs = bundled_example(dir);
        constexpr int TASKBAR = 40;
        for (const QSize screen : {QSize(1280, 720), QSize(1366, 768)}) {
            uitest::Harness h;
            ui::CorvennaApp& app = *h.app;
            const int title_bar = app.style()->pixelMetric(QStyle::PM_TitleBarHeight);
            app._fit_to_area(screen - QSize(0, TASKBAR + title_bar));
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            fill_fields(app, inputs, dir);
            app._on_run();
            QVERIFY(uitest::wait_for_run_end(app));
            QApplication::processEvents();
            QVERIFY(app.height() + title_bar + TASKBAR <= screen.height());

            QImage shot(screen, QImage::Format_RGB32);
            shot.fill(QColor("#3C4A57"));
            QPainter painter(&shot);
            const int left = (screen.width() - app.width()) / 2;
            painter.fillRect(QRect(left, 0, app.width(), title_bar), QColor("#E8E8E8"));
            painter.setPen(QColor(ui::CorvennaApp::TEXT_PRIMARY));
            painter.drawText(QRect(left, 0, app.width(), title_bar), Qt::AlignCenter,
                             app.windowTitle());
            painter.drawPixmap(left, title_bar, app.grab());
            painter.fillRect(QRect(0, screen.height() - TASKBAR, screen.width(), TASKBAR),
                             QColor("#1F1F1F"));
            painter.end();
            const QString name =
                QStringLiteral("screen-%1x%2.png").arg(screen.width()).arg(screen.height());
            QVERIFY(shot.save(FOLDER + name));
        }
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
