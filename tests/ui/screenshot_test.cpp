// Renders the window as a user sees it, idle and (enlarged) after a run with a WARNING block, into
// screenshots/idle.png and screenshots/done.png under the build folder. Run on a real X server
// (xvfb-run) so that fonts render as on a desktop.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include "support/temp_dir.h"
#include "window_test_support.h"

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void idle_and_done() {
        QVERIFY(QDir().mkpath(QStringLiteral(CORVENNA_SCREENSHOT_DIR)));
        const QString folder = QStringLiteral(CORVENNA_SCREENSHOT_DIR "/");
        // The pointer stays off the window, so no button shows its hover face.
        QCursor::setPos(1000, 1000);
        uitest::Harness h;
        ui::CorvennaApp& app = *h.app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(app.grab().save(folder + "idle.png"));

        // Two members of the forces export are not in the model: a WARNING block.
        testsupport::TempDir dir;
        fixtures::ForcesModel forces;
        forces.members = 6;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path(), {}, forces);
        app.saf_path->set(uitest::qpath(inputs.saf));
        app.forces_path->set(uitest::qpath(inputs.forces));
        app.out_path->set(uitest::qpath(dir.file("Tower_Combined.xlsx")));
        app._on_run();
        QVERIFY(uitest::wait_for_run_end(app));
        QVERIFY(!app.done_group->isHidden());
        QVERIFY(app.log->toPlainText().contains(QStringLiteral("WARNING")));
        // Taller, as a user enlarges it to read the whole summary; only the log grows.
        app.resize(840, 1000);
        QTRY_COMPARE(app.height(), 1000);
        QApplication::processEvents();
        QVERIFY(app.grab().save(folder + "done.png"));
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
