// The end of a run: summary, completion actions, warning dialogs, error presentation and the
// three completion buttons.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <fstream>

#include "common/errors.h"
#include "pipeline/input_checks.h"
#include "pipeline/summary.h"
#include "support/temp_dir.h"
#include "ui/flat_button.h"
#include "window_test_support.h"

using ui::CorvennaApp;
using uitest::Harness;
namespace fs = std::filesystem;

namespace {

/// What the window showed while a message box was open.
struct SeenAtDialog {
    bool done_group_shown = false;
    QString status;
    QString last_log_line;
};

void watch_dialogs(Harness& h, SeenAtDialog& seen) {
    h.dialogs->on_message = [&h, &seen] {
        seen.done_group_shown = !h.app->done_group->isHidden();
        seen.status = h.app->status_var->get();
        seen.last_log_line = uitest::log_lines(*h.app).value(uitest::log_lines(*h.app).size() - 1);
    };
}

pipeline::RunResult sample_result(const fs::path& out) {
    pipeline::RunResult result;
    result.lcs_changed = 12;
    result.members_in_saf = 12;
    result.lcombs_in_saf = 6;
    result.force_rows = 1'234'567;
    result.rows_written = 1'234'000;
    result.out_path = out;
    return result;
}

/// Starts a run of the window on the three paths.
void start_run(CorvennaApp& app, const fs::path& saf, const fs::path& forces, const fs::path& out) {
    app.saf_path->set(uitest::qpath(saf));
    app.forces_path->set(uitest::qpath(forces));
    app.out_path->set(uitest::qpath(out));
    app._on_run();
}

/// Asserts the window is back in its initial state.
void verify_initial_state(const CorvennaApp& app) {
    QVERIFY(app.saf_path->get().isEmpty());
    QVERIFY(app.forces_path->get().isEmpty());
    QVERIFY(app.out_path->get().isEmpty());
    QVERIFY(app.log->toPlainText().isEmpty());
    QCOMPARE(app.progress->maximum(), 100);
    QCOMPARE(app.progress->value(), 0);
    QCOMPARE(app.status_var->get(), QStringLiteral("Ready when you are."));
    QVERIFY(app._last_result_folder.empty());
    QVERIFY(!app.idle_group->isHidden());
    QVERIFY(app.done_group->isHidden());
    QVERIFY(app.run_btn->isEnabled());
}

}  // namespace

#ifdef Q_OS_WIN
// Stands in for the Windows shell: Qt's desktop services hand it the URLs of the scheme it is
// registered for instead of passing them to the shell's open action.
class ShellStandIn : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};
#endif

class CompletionTest : public QObject {
    Q_OBJECT

private slots:
    void a_full_run_ends_in_the_summary_and_the_completion_actions() {
        testsupport::TempDir dir;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path());
        Harness h;
        CorvennaApp& app = *h.app;
        const fs::path out = dir.path() / "results" / "Tower_Combined.xlsx";
        start_run(app, inputs.saf, inputs.forces, out);
        QVERIFY(!app.run_btn->isEnabled());
        QCOMPARE(app.progress->maximum(), 0);  // busy until the first progress record
        QVERIFY(uitest::wait_for_run_end(app));

        QVERIFY(h.dialogs->shown.empty());
        QVERIFY(fs::is_regular_file(out));
        const QStringList lines = uitest::log_lines(app);
        QVERIFY(lines.contains(QStringLiteral("Summary")));
        QVERIFY(lines.contains(QStringLiteral("Checking input files...")));
        QVERIFY(!lines.join('\n').contains(QStringLiteral("WARNING")));
        QCOMPARE(lines.value(lines.size() - 2), QString());
        QCOMPARE(lines.back(), QStringLiteral("\u2714 Saved: ") + uitest::native(out));
        QCOMPARE(app.status_var->get(), QStringLiteral("Saved to Tower_Combined.xlsx."));
        QCOMPARE(app.progress->maximum(), 100);
        QCOMPARE(app.progress->value(), 100);
        QVERIFY(app.idle_group->isHidden());
        QVERIFY(!app.done_group->isHidden());
        QCOMPARE(app._last_result_folder, dir.path() / "results");

        app.btn_open_folder->click();
        QCOMPARE(h.app->opened, std::vector<fs::path>{dir.path() / "results"});

        app.btn_process_another->click();
        verify_initial_state(app);
        app.btn_open_folder->click();
        QCOMPARE(h.app->opened.size(), std::size_t{1});
    }

#ifdef Q_OS_WIN
    // "Open output folder" on Windows asks the shell to open the folder, as a double click in the
    // file browser would; the window's own call, with the shell faked.
    void the_output_folder_opens_through_the_shell() {
        testsupport::TempDir dir;
        const fs::path folder = dir.path() / fs::path(u8"R\u00e9sultats Tower");
        fs::create_directories(folder);
        ShellStandIn shell;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &shell, "open");
        Harness h;
        h.app->CorvennaApp::_open_folder(folder);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(shell.opened.size(), 1);
        QCOMPARE(shell.opened[0].scheme(), QStringLiteral("file"));
        QCOMPARE(QDir::toNativeSeparators(shell.opened[0].toLocalFile()), uitest::native(folder));
    }
#endif

    void the_summary_block_goes_to_the_log_before_the_saved_line() {
        Harness h;
        pipeline::RunResult result = sample_result(fs::path("/jobs") / "Out.xlsx");
        for (int i = 1; i <= 12; ++i) result.missing_members.push_back("M" + std::to_string(i));
        std::sort(result.missing_members.begin(), result.missing_members.end());
        result.missing_secs = {6};
        h.app->_log(QStringLiteral("earlier line"));
        h.app->_on_done(result);

        QStringList expected = {QStringLiteral("earlier line")};
        for (const std::string& line : pipeline::summary_lines(result)) {
            expected << QString::fromStdString(line);
        }
        expected << QString() << QStringLiteral("\u2714 Saved: ") + uitest::native(result.out_path);
        QCOMPARE(uitest::log_lines(*h.app), expected);
        QVERIFY(
            expected.contains(QStringLiteral("  Force rows processed:              1,234,567")));
        QVERIFY(h.dialogs->shown.empty());  // skipped members and sections alone raise nothing
    }

    void the_first_warning_is_in_sight_after_the_run() {
        struct Case {
            const char* name;
            bool smallest;
            bool members, lcs, secs;
        };
        const Case cases[] = {
            {"no warning", false, false, false, false},
            {"skipped members", false, true, false, false},
            {"every kind", false, true, true, true},
            {"every kind, smallest window", true, true, true, true},
            {"sections, smallest window", true, false, false, true},
        };
        for (const Case& c : cases) {
            Harness h;
            CorvennaApp& app = *h.app;
            if (c.smallest) app.resize(app.minimumSize());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            for (int i = 1; i <= 40; ++i) app._log(QStringLiteral("status line %1").arg(i));
            pipeline::RunResult result = sample_result(fs::path("/jobs") / "Out.xlsx");
            if (c.members) result.missing_members = {"M13", "M14"};
            for (std::int64_t lc = 10; c.lcs && lc < 40; ++lc) result.missing_lcs.push_back(lc);
            if (c.secs) result.missing_secs = {6, 7};
            app._on_done(result);
            QApplication::processEvents();

            const int warning = uitest::log_block_starting_with(app, QStringLiteral("  WARNING: "));
            if (warning < 0) {
                // Nothing skipped: the log shows its end.
                QVERIFY2(!c.members && !c.lcs && !c.secs, c.name);
                QVERIFY(uitest::log_block_in_view(app, app.log->document()->blockCount() - 1));
                continue;
            }
            QVERIFY2(uitest::log_block_in_view(app, warning), c.name);
            QVERIFY2(uitest::log_block_in_view(app, warning + 1), c.name);  // its detail
        }
    }

    void at_most_one_warning_dialog_after_the_summary() {
        struct Case {
            const char* name;
            bool suspected;
            std::int64_t lcombs_in_saf;
            std::size_t missing_lcs;
            QString title;  // "" = no dialog
            QString text_start;
        };
        const QString renumber = QStringLiteral("Check your load combination numbering");
        const QString unmatched = QStringLiteral("Many load combinations were not matched");
        const Case cases[] = {
            {"renumbering", true, 5, 0, renumber,
             "The SAF contains 5 load combination(s) numbered 1 to 5 with no gaps, but the Member "
             "Forces file references load combination numbers up to 9.\n\n"},
            {"renumbering wins over a large share", true, 5, 40, renumber, "The SAF contains 5"},
            {"exactly a quarter", false, 3, 1, unmatched,
             "1 of 4 load combination(s) referenced in the Member Forces file had no matching "
             "entry in the SAF and were skipped.\n\nThat is a large share."},
            {"counts without separators", false, 1000, 2000, unmatched, "2000 of 3000 load"},
            {"below a quarter", false, 4, 1, {}, {}},
            {"no combinations in the SAF", false, 0, 3, {}, {}},
        };
        for (const Case& c : cases) {
            Harness h;
            SeenAtDialog seen;
            watch_dialogs(h, seen);
            pipeline::RunResult result = sample_result(fs::path("/jobs") / "Out.xlsx");
            result.lcombs_in_saf = c.lcombs_in_saf;
            result.renumber = {c.suspected, 5, 9};
            for (std::size_t i = 0; i < c.missing_lcs; ++i) {
                result.missing_lcs.push_back(static_cast<std::int64_t>(100 + i));
            }
            h.app->_on_done(result);

            if (c.title.isEmpty()) {
                QVERIFY2(h.dialogs->shown.empty(), c.name);
                continue;
            }
            QVERIFY2(h.dialogs->shown.size() == 1, c.name);
            const uitest::ShownDialog& dialog = h.dialogs->shown[0];
            QCOMPARE(dialog.kind, QStringLiteral("warning"));
            QCOMPARE(dialog.title, c.title);
            QVERIFY2(dialog.text.startsWith(c.text_start), qPrintable(dialog.text));
            QVERIFY(dialog.text.endsWith("The file was still saved so you can inspect it."));
            // Raised once the summary, the status and the completion actions are in place.
            QVERIFY(seen.done_group_shown);
            QCOMPARE(seen.status, QStringLiteral("Saved to Out.xlsx."));
            QVERIFY(seen.last_log_line.startsWith(QStringLiteral("\u2714 Saved: ")));
        }
    }

    void forces_without_a_number_and_a_run_that_wrote_nothing_raise_their_dialogs() {
        struct Case {
            const char* name;
            bool suspected;
            std::size_t unread;
            bool wrote_nothing;
            QStringList titles;  // in the order raised, each answered before the next
        };
        const QString renumber = QStringLiteral("Check your load combination numbering");
        const QString unmatched = QStringLiteral("Many load combinations were not matched");
        const QString forces = QStringLiteral("Some forces were not numbers");
        const QString nothing = QStringLiteral("No force rows were written");
        const Case cases[] = {
            {"forces alone", false, 3, false, {forces}},
            {"renumbering, then forces", true, 1, false, {renumber, forces}},
            {"a large share, then forces", false, 1, false, {unmatched, forces}},
            {"nothing written: its dialog alone", true, 2, true, {nothing}},
        };
        for (const Case& c : cases) {
            Harness h;
            SeenAtDialog seen;
            watch_dialogs(h, seen);
            pipeline::RunResult result = sample_result(fs::path("/jobs") / "Out.xlsx");
            result.lcombs_in_saf = 3;
            result.renumber = {c.suspected, 3, 9};
            if (c.titles.contains(unmatched)) result.missing_lcs = {7, 8};
            result.unread.force_count = c.unread;
            for (std::size_t i = 0; i < c.unread; ++i) {
                result.unread.forces.push_back(
                    {static_cast<std::uint32_t>(3 + i), 4, "Axial[k]", "#DIV/0!", false});
            }
            if (c.wrote_nothing) {
                result.rows_written = 0;
                result.wrote_nothing = true;
                result.zero_row_causes = {pipeline::ZeroRowsCause::no_member_matched};
            }
            h.app->_on_done(result);

            QStringList titles;
            for (const uitest::ShownDialog& dialog : h.dialogs->shown) {
                QCOMPARE(dialog.kind, QStringLiteral("warning"));
                QVERIFY(dialog.text.endsWith("The file was still saved so you can inspect it."));
                titles << dialog.title;
            }
            QVERIFY2(titles == c.titles, qPrintable(titles.join(", ")));
            QVERIFY(seen.done_group_shown);
            const uitest::ShownDialog& last = h.dialogs->shown.back();
            if (c.wrote_nothing) {
                QVERIFY2(last.text.contains("Likeliest cause:\n- no member of the Member Forces "
                                            "file is in the SAF."),
                         qPrintable(last.text));
            } else {
                QVERIFY2(last.text.startsWith(QString::number(c.unread) +
                                              " force cell(s) in the Member Forces file held no "
                                              "number"),
                         qPrintable(last.text));
                QVERIFY(last.text.contains("First: D3 (Axial[k]) '#DIV/0!'"));
            }
            // The summary's WARNING block of the forces is in the log as well.
            QVERIFY(uitest::log_block_starting_with(*h.app, QStringLiteral("  WARNING: ") +
                                                                QString::number(c.unread) +
                                                                " force cell(s)") >= 0);
        }
    }

    void an_input_file_problem_is_shown_plainly() {
        testsupport::TempDir dir;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path());
        std::ofstream(dir.file("broken.xlsx")) << "this is a text file, not a workbook";
        Harness h;
        CorvennaApp& app = *h.app;
        start_run(app, dir.file("broken.xlsx"), inputs.forces, dir.file("out.xlsx"));
        QVERIFY(uitest::wait_for_run_end(app));

        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        const uitest::ShownDialog& dialog = h.dialogs->shown[0];
        QCOMPARE(dialog.kind, QStringLiteral("error"));
        QCOMPARE(dialog.title, QStringLiteral("Check the selected file"));
        const QString log = app.log->toPlainText();
        QVERIFY(log.contains(QStringLiteral("\n\nINPUT FILE PROBLEM\n") + dialog.text));
        QVERIFY(log.endsWith(dialog.text));
        QVERIFY(!log.contains(QStringLiteral("ERROR: ")));
        QVERIFY(!log.contains(QStringLiteral("Failure: ")));
        verify_idle_after_failure(app, dir.file("broken.xlsx"));
    }

    void a_missing_column_is_shown_with_its_sentence_and_details() {
        testsupport::TempDir dir;
        fixtures::WorkbookSpec saf = fixtures::saf_workbook();
        bool renamed = false;
        for (fixtures::SheetSpec& sheet : saf.sheets) {
            if (sheet.name != "StructuralCurveMember") continue;
            for (fixtures::Cell& cell : sheet.rows[0]) {
                if (const auto* text = std::get_if<std::string>(&cell); text && *text == "LCS") {
                    cell = std::string("Local axes");
                    renamed = true;
                }
            }
        }
        QVERIFY(renamed);
        fixtures::write_workbook(dir.file("saf.xlsx"), saf);
        fixtures::write_workbook(dir.file("forces.xlsx"), fixtures::forces_workbook());
        Harness h;
        CorvennaApp& app = *h.app;
        start_run(app, dir.file("saf.xlsx"), dir.file("forces.xlsx"), dir.file("out.xlsx"));
        QVERIFY(uitest::wait_for_run_end(app));

        const QString sentence =
            QStringLiteral("Could not find 'LCS' header in row 1 of StructuralCurveMember.");
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Something went wrong"));
        QCOMPARE(h.dialogs->shown[0].text, sentence + "\n\nThe log shows the full details.");
        const QStringList lines = uitest::log_lines(app);
        const qsizetype error_line = lines.indexOf("ERROR: " + sentence);
        QVERIFY(error_line > 0);
        QCOMPARE(lines[error_line - 1], QString());
        QVERIFY(lines.value(error_line + 1).startsWith("Failure: corvenna::MissingDataError: "));
        QVERIFY(!lines.contains(QStringLiteral("INPUT FILE PROBLEM")));
        verify_idle_after_failure(app, dir.file("saf.xlsx"));
    }

    void any_other_failure_shows_its_message_and_diagnostic() {
        Harness h;
        CorvennaApp& app = *h.app;
        app._last_result_folder = "/earlier/run";
        app._on_error(std::make_exception_ptr(std::runtime_error("disk full while saving")),
                      QStringLiteral("Failure: std::runtime_error: disk full while saving"));
        QCOMPARE(uitest::log_lines(app),
                 QStringList({QString(), "ERROR: disk full while saving",
                              "Failure: std::runtime_error: disk full while saving"}));
        QCOMPARE(h.dialogs->shown[0].text,
                 QStringLiteral("disk full while saving\n\nThe log shows the full details."));
        QCOMPARE(app.status_var->get(), QStringLiteral("Error during processing."));
        QCOMPARE(app._last_result_folder, fs::path("/earlier/run"));

        // The input-file kind is recognised even when handed over directly.
        Harness g;
        g.app->_on_error(std::make_exception_ptr(pipeline::InputFileError("line one\nline two")),
                         QStringLiteral("not shown"));
        QCOMPARE(uitest::log_lines(*g.app),
                 QStringList({QString(), "INPUT FILE PROBLEM", "line one", "line two"}));
        QCOMPARE(g.dialogs->shown[0].text, QStringLiteral("line one\nline two"));
    }

    void process_another_project_resets_the_window() {
        Harness h;
        CorvennaApp& app = *h.app;
        app.saf_path->set(QStringLiteral("a.xlsx"));
        app.forces_path->set(QStringLiteral("b.xlsx"));
        app.out_path->set(QStringLiteral("c.xlsx"));
        app._on_done(sample_result(fs::path("/jobs") / "c.xlsx"));
        QVERIFY(!app._last_result_folder.empty());
        app.btn_process_another->click();
        verify_initial_state(app);
    }

    void close_ends_the_window() {
        Harness h;
        h.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.app.get()));
        h.app->_show_completion_actions();
        h.app->btn_close->click();
        QVERIFY(!h.app->isVisible());
    }

private:
    static void verify_idle_after_failure(const CorvennaApp& app, const fs::path& saf) {
        QCOMPARE(app.status_var->get(), QStringLiteral("Error during processing."));
        QCOMPARE(app.progress->maximum(), 100);
        QCOMPARE(app.progress->value(), 0);
        QVERIFY(!app.idle_group->isHidden());
        QVERIFY(app.done_group->isHidden());
        QVERIFY(app.run_btn->isEnabled());
        QCOMPARE(app.saf_path->get(), uitest::qpath(saf));
        QVERIFY(app._last_result_folder.empty());
    }
};

std::unique_ptr<QObject> make_completion_test() { return std::make_unique<CompletionTest>(); }

#include "completion_test.moc"
