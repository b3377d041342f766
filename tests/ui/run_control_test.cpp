// Run control: Browse and the output suggestion, the checks before a run, the worker and the
// drain loop.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <fstream>

#include "common/version.h"
#include "support/temp_dir.h"
#include "ui/failure_report.h"
#include "ui/flat_button.h"
#include "window_test_support.h"

using ui::CorvennaApp;
using uitest::Harness;
namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& path, const char* text) { std::ofstream(path) << text; }

}  // namespace

class RunControlTest : public QObject {
    Q_OBJECT

private slots:
    void all_empty_fields_give_one_dialog_with_three_problems() {
        Harness h;
        h.app->run_btn->click();
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        const uitest::ShownDialog& dialog = h.dialogs->shown[0];
        QCOMPARE(dialog.kind, QStringLiteral("warning"));
        QCOMPARE(dialog.title, QStringLiteral("Missing or invalid input"));
        QCOMPARE(dialog.text, QStringLiteral("Please select the RISA SAF file.\n\n"
                                             "Please select the Member Section Forces file.\n\n"
                                             "Please choose where to save the combined SAF file."));
        QVERIFY(h.app->log->toPlainText().isEmpty());
        QVERIFY(h.app->run_btn->isEnabled());
        QVERIFY(!uitest::probe(*h.app).worker());
    }

    void a_folder_is_no_saf_file() {
        testsupport::TempDir dir;
        write_text(dir.file("forces.xlsx"), "x");
        Harness h;
        h.app->saf_path->set(uitest::qpath(dir.path()));
        h.app->forces_path->set(uitest::qpath(dir.file("forces.xlsx")));
        h.app->out_path->set(uitest::qpath(dir.file("out.xlsx")));
        uitest::probe(*h.app).on_run();
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs->shown[0].text,
                 QStringLiteral("SAF file is not a regular file:\n  ") + uitest::qpath(dir.path()));
        QVERIFY(!uitest::probe(*h.app).worker());
    }

    void quotes_and_blanks_around_paths_are_dropped() {
        testsupport::TempDir dir;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path());
        Harness h;
        CorvennaApp& app = *h.app;
        app.saf_path->set("\"" + uitest::qpath(inputs.saf) + "\" ");
        app.forces_path->set("  '" + uitest::qpath(inputs.forces) + "'");
        app.out_path->set("\"" + uitest::qpath(dir.file("Out.xlsx")) + "\"\t");
        uitest::probe(app).on_run();
        QVERIFY(h.dialogs->shown.empty());
        const QStringList lines = uitest::log_lines(app);
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines[0], "SAF input:     " + uitest::qpath(inputs.saf));
        QCOMPARE(lines[1], "Forces input:  " + uitest::qpath(inputs.forces));
        QCOMPARE(lines[2], "Output file:   " + uitest::native(dir.file("Out.xlsx")));
        QCOMPARE(lines[3], QString());
        QVERIFY(uitest::wait_for_run_end(app));
        QVERIFY(fs::is_regular_file(dir.file("Out.xlsx")));
    }

    void picking_the_saf_suggests_an_output_beside_it() {
        struct Case {
            const char* picked;
            const char* suggested_name;
        };
        const Case cases[] = {{"Tower.xlsx", "Tower_Combined.xlsx"},
                              {"model.rev.xlsx", "model.rev_Combined.xlsx"},
                              {"Tower", "Tower_Combined.xlsx"}};
        const fs::path folder = fs::path("/jobs") / "Project A";
        for (const Case& c : cases) {
            Harness h;
            h.dialogs->answer = uitest::qpath(folder / c.picked);
            uitest::probe(*h.app).pick_saf();
            QCOMPARE(h.app->saf_path->get(), uitest::qpath(folder / c.picked));
            QCOMPARE(h.app->out_path->get(), uitest::native(folder / c.suggested_name));
        }
    }

    // The suggestion is written in the platform's own spelling: on Windows with backslashes,
    // whichever separators the picked path had (Qt's file dialog gives slashes).
    void the_suggestion_is_written_as_a_native_path() {
        struct Case {
            const char* picked;
            const char* suggested;
        };
        const Case cases[] = {
#ifdef Q_OS_WIN
            {"C:/jobs/Project A/Tower.xlsx", "C:\\jobs\\Project A\\Tower_Combined.xlsx"},
            {"C:\\jobs\\Tower.xlsx", "C:\\jobs\\Tower_Combined.xlsx"},
            {"D:/Projekte/Br\u00fccke/Modell.xlsx",
             "D:\\Projekte\\Br\u00fccke\\Modell_Combined.xlsx"},
            {"//server/share/Tower.xlsx", "\\\\server\\share\\Tower_Combined.xlsx"},
#else
            {"/jobs/Project A/Tower.xlsx", "/jobs/Project A/Tower_Combined.xlsx"},
            {"/home/j\u00f6/Br\u00fccke/Modell.xlsx",
             "/home/j\u00f6/Br\u00fccke/Modell_Combined.xlsx"},
            {"/jobs/a\\b/Tower.xlsx", "/jobs/a\\b/Tower_Combined.xlsx"},
#endif
        };
        for (const Case& c : cases) {
            Harness h;
            h.dialogs->answer = QString::fromUtf8(c.picked);
            uitest::probe(*h.app).pick_saf();
            QCOMPARE(h.app->out_path->get(), QString::fromUtf8(c.suggested));
        }
    }

    void browse_for_an_input_uses_its_title_and_filters() {
        Harness h;
        uitest::probe(*h.app).pick_saf();
        uitest::probe(*h.app).pick_forces();
        QCOMPARE(h.dialogs->shown.size(), std::size_t{2});
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Select RISA SAF file"));
        QCOMPARE(h.dialogs->shown[1].title, QStringLiteral("Select Member Section Forces file"));
        for (const uitest::ShownDialog& dialog : h.dialogs->shown) {
            QCOMPARE(dialog.kind, QStringLiteral("open"));
            QCOMPARE(dialog.filters.size(), 2);
            QCOMPARE(dialog.filters[0].label, QStringLiteral("Excel files"));
            QCOMPARE(dialog.filters[0].patterns, QStringLiteral("*.xlsx"));
            QCOMPARE(dialog.filters[1].label, QStringLiteral("All files"));
        }
        // Both were cancelled: nothing changed.
        QVERIFY(h.app->saf_path->get().isEmpty());
        QVERIFY(h.app->forces_path->get().isEmpty());
        QVERIFY(h.app->out_path->get().isEmpty());
    }

    void an_output_field_with_any_text_is_never_replaced() {
        Harness h;
        CorvennaApp& app = *h.app;
        h.dialogs->answer = QStringLiteral("/jobs/Tower.xlsx");
        uitest::probe(app).pick_saf();
        const QString first = app.out_path->get();
        h.dialogs->answer = QStringLiteral("/jobs/Bridge.xlsx");
        uitest::probe(app).pick_saf();
        QCOMPARE(app.out_path->get(), first);

        app.out_path->set(QStringLiteral(" "));
        uitest::probe(app).pick_forces();
        QCOMPARE(app.out_path->get(), QStringLiteral(" "));
    }

    void picking_the_forces_fills_the_suggestion_when_the_saf_is_there() {
        Harness h;
        CorvennaApp& app = *h.app;
        h.dialogs->answer = QStringLiteral("/jobs/Forces.xlsx");
        uitest::probe(app).pick_forces();
        QVERIFY(app.out_path->get().isEmpty());  // no SAF yet, nothing to suggest

        app.saf_path->set(QStringLiteral("/jobs/Tower.xlsx"));  // typed, no suggestion yet
        QVERIFY(app.out_path->get().isEmpty());
        uitest::probe(app).pick_forces();
        QCOMPARE(app.out_path->get(), uitest::native(fs::path("/jobs") / "Tower_Combined.xlsx"));
    }

    void browse_for_the_output_starts_at_the_suggestion() {
        Harness h;
        CorvennaApp& app = *h.app;
        uitest::probe(app).pick_output();
        QCOMPARE(h.dialogs->shown.back().file_name, QStringLiteral("Combined_SAF.xlsx"));
        QVERIFY(h.dialogs->shown.back().folder.isEmpty());
        QVERIFY(app.out_path->get().isEmpty());  // cancelled

        app.saf_path->set(QStringLiteral("/jobs/Tower.xlsx"));
        app.out_path->set(QStringLiteral("/elsewhere/other.xlsx"));
        h.dialogs->answer = QStringLiteral("/chosen/Result.xlsx");
        uitest::probe(app).pick_output();
        const uitest::ShownDialog& dialog = h.dialogs->shown.back();
        QCOMPARE(dialog.kind, QStringLiteral("save"));
        QCOMPARE(dialog.title, QStringLiteral("Save combined SAF file as"));
        QCOMPARE(dialog.folder, QStringLiteral("/jobs"));
        QCOMPARE(dialog.file_name, QStringLiteral("Tower_Combined.xlsx"));
        QCOMPARE(dialog.default_suffix, QStringLiteral("xlsx"));
        QCOMPARE(dialog.filters.size(), 1);
        QCOMPARE(dialog.filters[0].patterns, QStringLiteral("*.xlsx"));
        QCOMPARE(app.out_path->get(), QStringLiteral("/chosen/Result.xlsx"));
    }

    void the_output_always_gets_the_xlsx_extension() {
        struct Case {
            const char* typed;
            const char* used;
        };
        const Case cases[] = {{"result.csv", "result.xlsx"},
                              {"result.old", "result.xlsx"},
                              {"result", "result.xlsx"},
                              {"Result.XLSX", "Result.XLSX"},
                              {"new/sub/result", "new/sub/result.xlsx"}};
        testsupport::TempDir dir;
        write_text(dir.file("saf.xlsx"), "not a workbook");
        write_text(dir.file("forces.xlsx"), "not a workbook");
        for (const Case& c : cases) {
            Harness h;
            CorvennaApp& app = *h.app;
            app.saf_path->set(uitest::qpath(dir.file("saf.xlsx")));
            app.forces_path->set(uitest::qpath(dir.file("forces.xlsx")));
            app.out_path->set(uitest::qpath(dir.path() / c.typed));
            uitest::probe(app).on_run();
            const QStringList lines = uitest::log_lines(app);
            QVERIFY2(lines.size() >= 3, c.typed);
            QCOMPARE(lines[2], "Output file:   " + uitest::native(dir.path() / c.used));
            QVERIFY(uitest::wait_for_run_end(app));
            // The run failed (its inputs are no workbooks): no folder of it is left.
            const fs::path folder = (dir.path() / c.used).parent_path();
            QCOMPARE(fs::is_directory(folder), folder == dir.path());
        }
    }

    void an_output_equal_to_an_input_is_refused() {
        testsupport::TempDir dir;
        write_text(dir.file("Tower.xlsx"), "saf");
        write_text(dir.file("Forces.xlsx"), "forces");
        struct Case {
            fs::path out;
            const char* input_named;
        };
        const Case cases[] = {{dir.file("Tower.xlsx"), "SAF file"},
                              {dir.path() / "sub" / ".." / "Tower", "SAF file"},
                              {dir.file("Forces.xlsx"), "Member Section Forces file"}};
        for (const Case& c : cases) {
            Harness h;
            CorvennaApp& app = *h.app;
            app.saf_path->set(uitest::qpath(dir.file("Tower.xlsx")));
            app.forces_path->set(uitest::qpath(dir.file("Forces.xlsx")));
            app.out_path->set(uitest::qpath(c.out));
            uitest::probe(app).on_run();
            QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
            const uitest::ShownDialog& dialog = h.dialogs->shown[0];
            QCOMPARE(dialog.kind, QStringLiteral("error"));
            QCOMPARE(dialog.title, QStringLiteral("Cannot overwrite the %1").arg(c.input_named));
            QCOMPARE(dialog.text,
                     QStringLiteral("The output path is the same as the input %1. Choose a "
                                    "different output filename so your original RISA export "
                                    "isn't overwritten.")
                         .arg(c.input_named));
            QVERIFY(app.log->toPlainText().isEmpty());
            QVERIFY(!uitest::probe(app).worker());
        }
        QCOMPARE(testsupport::read_bytes(dir.file("Tower.xlsx")), std::string("saf"));
    }

    // Windows' file names ignore letter case: an output that differs from the SAF path in case
    // alone names the SAF file there and is refused. Elsewhere it is another file: the run starts.
    void an_output_differing_from_the_saf_in_case_alone() {
        testsupport::TempDir dir;
        const fs::path folder = dir.path() / fs::path(u8"Mod\u00e8le");
        fs::create_directories(folder);
        write_text(folder / "Tower.xlsx", "saf");
        write_text(dir.file("Forces.xlsx"), "forces");
        const QString outs[] = {
            uitest::qpath(folder / "TOWER.XLSX"),
            uitest::qpath(folder / "tower"),  // .xlsx appended
            uitest::qt_path(dir.path() / fs::path(u8"MOD\u00c8LE") / "Tower.xlsx"),
        };
#ifdef Q_OS_WIN
        constexpr bool refused = true;
#else
        constexpr bool refused = false;
#endif
        for (const QString& out : outs) {
            Harness h;
            CorvennaApp& app = *h.app;
            app.saf_path->set(uitest::qpath(folder / "Tower.xlsx"));
            app.forces_path->set(uitest::qpath(dir.file("Forces.xlsx")));
            app.out_path->set(out);
            uitest::probe(app).on_run();
            if (refused) {
                QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
                QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("error"));
                QCOMPARE(h.dialogs->shown[0].title,
                         QStringLiteral("Cannot overwrite the SAF file"));
                QVERIFY(app.log->toPlainText().isEmpty());
                QVERIFY(!uitest::probe(app).worker());
            } else {
                QVERIFY(uitest::probe(app).worker());
                QVERIFY(uitest::wait_for_run_end(app));
            }
        }
        QCOMPARE(testsupport::read_bytes(folder / "Tower.xlsx"), std::string("saf"));
    }

    void an_output_folder_that_cannot_be_made_is_reported() {
        testsupport::TempDir dir;
        write_text(dir.file("saf.xlsx"), "x");
        write_text(dir.file("forces.xlsx"), "x");
        write_text(dir.file("blocker"), "a file where a folder should be");
        Harness h;
        h.app->saf_path->set(uitest::qpath(dir.file("saf.xlsx")));
        h.app->forces_path->set(uitest::qpath(dir.file("forces.xlsx")));
        h.app->out_path->set(uitest::qpath(dir.path() / "blocker" / "sub" / "out.xlsx"));
        uitest::probe(*h.app).on_run();
        QCOMPARE(h.dialogs->shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("error"));
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Cannot create folder"));
        QVERIFY(!h.dialogs->shown[0].text.isEmpty());
        QVERIFY(!uitest::probe(*h.app).worker());
    }

    void a_run_started_from_the_keyboard_keeps_focus_off_the_paths() {
        testsupport::TempDir dir;
        const uitest::InputPair workbooks = uitest::write_inputs(dir.path());
        write_text(dir.file("not a workbook.xlsx"), "text");
        struct Case {
            const char* name;
            bool succeeds;
            bool user_goes_to_output;  // during the run
        };
        const Case cases[] = {
            {"saved", true, false}, {"failed", false, false}, {"user moved on", true, true}};
        for (const Case& c : cases) {
            Harness h;
            CorvennaApp& app = *h.app;
            app.show();
            QVERIFY(QTest::qWaitForWindowActive(&app));
            const QList<QLineEdit*> fields = uitest::entries(app);
            app.saf_path->set(
                uitest::qpath(c.succeeds ? workbooks.saf : dir.file("not a workbook.xlsx")));
            app.forces_path->set(uitest::qpath(workbooks.forces));
            app.out_path->set(uitest::qpath(dir.file("out.xlsx")));
            app.run_btn->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), app.run_btn);

            QTest::keyClick(app.run_btn, Qt::Key_Return);
            QVERIFY2(!app.run_btn->isEnabled(), c.name);  // Return started the run
            QCOMPARE(QApplication::focusWidget(), app.log);
            if (c.user_goes_to_output) fields[2]->setFocus(Qt::MouseFocusReason);
            QVERIFY(uitest::wait_for_run_end(app));

            // Back where the run button was: itself, or Close in its place after a saved run.
            QWidget* expected = c.user_goes_to_output ? static_cast<QWidget*>(fields[2])
                                : c.succeeds          ? app.btn_close
                                                      : app.run_btn;
            QVERIFY2(QApplication::focusWidget() == expected, c.name);
            QCOMPARE(fields[0]->selectedText(), QString());
        }
    }

    void a_run_shows_busy_then_fills_from_progress_records() {
        Harness h;
        CorvennaApp& app = *h.app;
        uitest::probe(app).set_running(true);
        app.progress->setRange(0, 0);
        uitest::probe(app).queue()->post(ui::StatusMessage{"Checking input files..."});
        uitest::probe(app).queue()->post(ui::StatusMessage{"  Sections: 3 rows"});
        uitest::probe(app).queue()->post(ui::ProgressMessage{3, 10});
        uitest::probe(app).queue()->post(ui::ProgressMessage{7, 20});
        uitest::probe(app).drain_queue();
        QCOMPARE(app.status_var->get(), QStringLiteral("  Sections: 3 rows"));
        QCOMPARE(uitest::log_lines(app),
                 QStringList({"Checking input files...", "  Sections: 3 rows"}));
        // The maximum is set by the first record of the run and then holds.
        QCOMPARE(app.progress->maximum(), 10);
        QCOMPARE(app.progress->value(), 7);
    }

    void an_empty_force_table_makes_a_full_scale_of_one() {
        Harness h;
        h.app->progress->setRange(0, 0);
        uitest::probe(*h.app).queue()->post(ui::ProgressMessage{0, 0});
        uitest::probe(*h.app).drain_queue();
        QCOMPARE(h.app->progress->maximum(), 1);
        QCOMPARE(h.app->progress->value(), 0);
    }

    void the_worker_ends_every_run_with_one_outcome_record() {
        testsupport::TempDir dir;
        write_text(dir.file("saf.xlsx"), "not a workbook");
        write_text(dir.file("forces.xlsx"), "not a workbook");
        auto queue = std::make_shared<ui::WorkerQueue>();
        uitest::WindowProbe::worker_main(queue, dir.file("saf.xlsx"), dir.file("forces.xlsx"),
                                         dir.file("out.xlsx"));
        std::vector<ui::WorkerMessage> records;
        while (auto record = queue->try_take()) records.push_back(std::move(*record));
        QVERIFY(!records.empty());
        const auto* error = std::get_if<ui::ErrorMessage>(&records.back());
        QVERIFY(error != nullptr);
        QVERIFY(error->failure);
        QVERIFY(QString::fromStdString(error->diagnostic).startsWith("Failure: "));
        // The stage the run stopped in, as the pipeline names it.
        QVERIFY2(error->diagnostic.find("\n  during: Checking input files\n") != std::string::npos,
                 error->diagnostic.c_str());
        // The bar is fed the run's overall progress: thousandths of the whole.
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            if (const auto* progress = std::get_if<ui::ProgressMessage>(&records[i])) {
                QCOMPARE(progress->tot, std::size_t{1000});
                QCOMPARE(progress->cur, std::size_t{0});
            }
        }
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            QVERIFY(std::holds_alternative<ui::StatusMessage>(records[i]) ||
                    std::holds_alternative<ui::ProgressMessage>(records[i]));
        }
    }

    void closing_the_window_mid_run_leaves_the_worker_safe() {
        testsupport::TempDir dir;
        const uitest::InputPair inputs = uitest::write_inputs(dir.path());
        std::shared_ptr<std::atomic<bool>> alive;
        {
            Harness h;
            h.app->saf_path->set(uitest::qpath(inputs.saf));
            h.app->forces_path->set(uitest::qpath(inputs.forces));
            h.app->out_path->set(uitest::qpath(dir.file("out.xlsx")));
            h.app->show();
            uitest::probe(*h.app).on_run();
            alive = uitest::probe(*h.app).worker();
            QVERIFY(alive);
            uitest::probe(*h.app).on_close();
        }
        // The window is gone; the worker finishes on its own, posting to the orphaned queue.
        QVERIFY(QTest::qWaitFor([&alive] { return !alive->load(); }, 120'000));
    }

    void diagnostic_names_kind_message_causes_and_stage() {
        std::exception_ptr failure;
        try {
            try {
                throw std::out_of_range("row 7 outside the sheet");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Reading sheet Sections failed"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const std::string report = ui::describe_failure(failure, "Reading member forces...");
        QVERIFY2(report.find("Reading sheet Sections failed") != std::string::npos, report.c_str());
        QVERIFY2(report.find("runtime_error") != std::string::npos, report.c_str());
        QVERIFY2(report.find("caused by: std::out_of_range: row 7 outside the sheet") !=
                     std::string::npos,
                 report.c_str());
        QVERIFY2(report.find("during: Reading member forces...") != std::string::npos,
                 report.c_str());
        QVERIFY2(report.find(std::string("Corvenna ") + corvenna::VERSION) != std::string::npos,
                 report.c_str());

        const std::exception_ptr odd = std::make_exception_ptr(42);
        QCOMPARE(ui::failure_kind(odd), std::string("int"));
        QCOMPARE(ui::failure_message(odd), std::string());
    }
};

std::unique_ptr<QObject> make_run_control_test() { return std::make_unique<RunControlTest>(); }

#include "run_control_test.moc"
