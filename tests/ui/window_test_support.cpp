#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "common/format.h"
#include "pipeline/summary.h"
#include "ui/flat_button.h"

namespace uitest {

QString FakeDialogs::open_file(QWidget*, const QString& title,
                               const QList<ui::FileFilter>& filters) {
    shown.push_back({QStringLiteral("open"), title, {}, filters, {}, {}, {}});
    return answer;
}

QString FakeDialogs::save_file(QWidget*, const QString& title, const QString& folder,
                               const QString& file_name, const QList<ui::FileFilter>& filters,
                               const QString& default_suffix) {
    shown.push_back(
        {QStringLiteral("save"), title, {}, filters, folder, file_name, default_suffix});
    return answer;
}

void FakeDialogs::warning(QWidget*, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("warning"), title, text, {}, {}, {}, {}});
    if (on_message) on_message();
}

void FakeDialogs::error(QWidget*, const QString& title, const QString& text) {
    shown.push_back({QStringLiteral("error"), title, text, {}, {}, {}, {}});
    if (on_message) on_message();
}

TestWindow::TestWindow(std::unique_ptr<FakeDialogs> dialogs) : CorvennaApp(std::move(dialogs)) {}

void TestWindow::_open_folder(const std::filesystem::path& folder) { opened.push_back(folder); }

Harness::Harness() {
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    app = std::make_unique<TestWindow>(std::move(fake));
}

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(corvenna::path_text(path));
}

QString qt_path(const std::filesystem::path& path) {
    return QDir::fromNativeSeparators(qpath(path));
}

QString native(const std::filesystem::path& path) {
    return QString::fromStdString(pipeline::native_path_text(path));
}

QStringList log_lines(const ui::CorvennaApp& app) {
    // An empty log and a log of one empty line read the same; no test logs only that.
    const QString text = app.log->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QList<QLineEdit*> entries(const ui::CorvennaApp& app) { return app.findChildren<QLineEdit*>(); }

QList<QFrame*> cards(const ui::CorvennaApp& app) {
    return app.findChildren<QFrame*>(QStringLiteral("card"));
}

bool log_block_in_view(const ui::CorvennaApp& app, int number) {
    const QTextBlock block = app.log->document()->findBlockByNumber(number);
    if (!block.isValid()) return false;
    const QRect line = app.log->cursorRect(QTextCursor(block));
    return line.top() >= 0 && line.bottom() < app.log->viewport()->height();
}

int log_block_starting_with(const ui::CorvennaApp& app, const QString& prefix) {
    for (QTextBlock block = app.log->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(prefix)) return block.blockNumber();
    }
    return -1;
}

int log_lines_in_view(ui::CorvennaApp& app, int count) {
    app._clear_log();
    for (int i = 1; i <= count; ++i) app._log(QStringLiteral("line %1").arg(i));
    QApplication::processEvents();
    app.log->verticalScrollBar()->setValue(0);
    int in_view = 0;
    while (in_view < count && log_block_in_view(app, in_view)) ++in_view;
    return in_view;
}

bool wait_for_run_end(const ui::CorvennaApp& app) {
    return QTest::qWaitFor([&app] { return app.run_btn->isEnabled(); }, 120'000);
}

QColor pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixelColor(x, y); }

bool has_white_pixel(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() >= 245 && c.green() >= 245 && c.blue() >= 245) return true;
        }
    }
    return false;
}

InputPair write_inputs(const std::filesystem::path& folder, const fixtures::SafModel& saf,
                       const fixtures::ForcesModel& forces) {
    InputPair pair{folder / "Tower_SAF.xlsx", folder / "Tower_MemberForces.xlsx"};
    fixtures::write_workbook(pair.saf, fixtures::saf_workbook(saf));
    fixtures::write_workbook(pair.forces, fixtures::forces_workbook(forces));
    return pair;
}

int run_test_objects(const std::vector<std::unique_ptr<QObject>>& tests, int argc, char** argv) {
    int failed = 0;
    for (const auto& test : tests) {
        if (QTest::qExec(test.get(), argc, argv) != 0) ++failed;
    }
    return failed;
}

}  // namespace uitest
