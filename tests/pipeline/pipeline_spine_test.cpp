// The order and wording of the status lines of whole runs on small input pairs, and what a run
// leaves behind when it fails. The output workbook's content is checked by the end-to-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/format.h"
#include "pipeline/input_checks.h"
#include "pipeline/run_pipeline.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"

namespace pipeline {
namespace {

namespace fs = std::filesystem;

// One expected status line: the whole line, or only its start for the detail lines that the
// stages word themselves.
struct Expected {
    std::string text;
    bool prefix_only = false;
};

// A forces export of combinations 1..k, members M1..Mn and sections 1..s.
fixtures::ForcesModel forces_model(int members, int combinations, int sections) {
    fixtures::ForcesModel model;
    model.members = members;
    model.combinations = combinations;
    model.sections = sections;
    return model;
}

Expected line(std::string text) { return {std::move(text), false}; }
Expected starting(std::string text) { return {std::move(text), true}; }

void expect_lines(const std::vector<std::string>& actual, const std::vector<Expected>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("status line " + std::to_string(i + 1));
        if (expected[i].prefix_only) {
            EXPECT_EQ(actual[i].substr(0, expected[i].text.size()), expected[i].text);
        } else {
            EXPECT_EQ(actual[i], expected[i].text);
        }
    }
}

std::size_t table_count(const fixtures::WorkbookSpec& spec) {
    return static_cast<std::size_t>(
        std::count_if(spec.sheets.begin(), spec.sheets.end(),
                      [](const fixtures::SheetSpec& sheet) { return !sheet.table_name.empty(); }));
}

class PipelineSpineTest : public ::testing::Test {
protected:
    void write_inputs(const fixtures::SafModel& saf, const fixtures::ForcesModel& forces) {
        saf_spec_ = fixtures::saf_workbook(saf);
        fixtures::write_workbook(saf_, saf_spec_);
        fixtures::write_workbook(forces_, fixtures::forces_workbook(forces));
    }

    RunResult run() {
        return run_pipeline(
            saf_, forces_, out_, [this](const std::string& l) { lines_.push_back(l); },
            [this](const Progress& progress) { progress_.push_back(progress); });
    }

    // The reports of one stage after its start, as (done, total).
    std::vector<std::pair<std::size_t, std::size_t>> reports_of(Stage stage) const {
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        bool started = false;
        for (const Progress& progress : progress_) {
            if (progress.stage != stage) continue;
            if (started) reports.emplace_back(progress.done, progress.total);
            started = true;
        }
        return reports;
    }

    // Lines from the input checks to the writing line, the same in every successful run.
    std::vector<Expected> opening_lines() const {
        return {line("Checking input files..."),
                line("  Input files look OK."),
                line("Updating StructuralCurveMember LCS column..."),
                line("Building member and load-combination lookups..."),
                starting("  Converted "),
                starting("  Deleted StructuralLoadCombination sheet"),
                line("Reading and transforming member forces...")};
    }

    // Lines from the table resync to the end; the combination sheet's table is gone and the
    // result sheet's is new, so the count of tables is the input's.
    std::vector<Expected> closing_lines() const {
        return {line("Resyncing Excel table ranges..."),
                line("  " + std::to_string(table_count(saf_spec_)) + " table(s) verified."),
                line("Saving combined SAF file to Tower Combin\xc3\xa9.xlsx..."),
                line("Converting string cells to shared-string format (required by KIRV "
                     "Lorvane)..."),
                starting("  Found "),
                starting("  Converted "),
                line("Done.")};
    }

    testsupport::TempDir dir_;
    const fs::path saf_ = dir_.file("Tower SAF.xlsx");
    const fs::path forces_ = dir_.file("Tower Forces.xlsx");
    const fs::path out_ = dir_.file("Tower Combin\xc3\xa9.xlsx");
    fixtures::WorkbookSpec saf_spec_;
    std::vector<std::string> lines_;
    std::vector<Progress> progress_;
};

TEST_F(PipelineSpineTest, PlainRunReportsEveryStageInOrder) {
    fixtures::ForcesModel forces;
    forces.force_unit = "kN";
    forces.moment_unit = "kN-m";
    write_inputs({}, forces);
    const RunResult result = run();

    std::vector<Expected> expected = opening_lines();
    expected.push_back(line("  Detected RISA units: forces=[kn] torque=[kn-m] bending=[kn-m]"));
    expected.push_back(line("Writing ResultInternalForce1D sheet (60 rows)..."));
    expected.push_back(
        line("  Detected 5 section(s) per member (positions 0/0.25/0.5/0.75/1 of member length)."));
    const auto closing = closing_lines();
    expected.insert(expected.end(), closing.begin(), closing.end());
    expect_lines(lines_, expected);

    EXPECT_EQ(result.lcs_changed, 4);
    EXPECT_EQ(result.members_in_saf, 4);
    EXPECT_EQ(result.lcombs_in_saf, 3);
    EXPECT_EQ(result.force_rows, 60);
    EXPECT_EQ(result.rows_written, 60);
    EXPECT_TRUE(result.missing_members.empty());
    EXPECT_TRUE(result.missing_lcs.empty());
    EXPECT_TRUE(result.missing_secs.empty());
    EXPECT_EQ(result.detected_max_sec, 5);
    EXPECT_EQ(result.renumber, (RenumberFinding{false, 3, 3}));
    EXPECT_EQ(result.out_path, out_);

    // Every stage reports its start (0 of 0), in run order; counts within a stage only rise; the
    // overall fraction only rises, and reaches 1 only with the last report, after "Done.".
    std::vector<Stage> starts;
    for (std::size_t i = 0; i < progress_.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        const Progress& now = progress_[i];
        EXPECT_LE(now.done, now.total);
        if (i == 0 || progress_[i - 1].stage != now.stage) {
            starts.push_back(now.stage);
            if (now.stage != Stage::done) {
                EXPECT_EQ(now, (Progress{now.stage, 0, 0}));
            }
        } else {
            EXPECT_GE(now.done, progress_[i - 1].done);
        }
        if (i > 0) {
            EXPECT_GE(overall_fraction(now), overall_fraction(progress_[i - 1]));
        }
        EXPECT_EQ(overall_fraction(now) == 1.0, i + 1 == progress_.size());
    }
    EXPECT_EQ(starts, (std::vector<Stage>{Stage::checking_inputs, Stage::updating_lcs,
                                          Stage::building_lookups, Stage::reading_forces,
                                          Stage::writing_results, Stage::resyncing_tables,
                                          Stage::saving, Stage::done}));
    EXPECT_EQ(reports_of(Stage::writing_results).back(),
              std::make_pair(std::size_t{60}, std::size_t{60}));
    // The save counts the rows it writes from cells: the result sheet's header and its 60 rows
    // besides those of the edited SAF sheets.
    const auto saving = reports_of(Stage::saving);
    ASSERT_FALSE(saving.empty());
    EXPECT_EQ(saving.back().first, saving.back().second);
    EXPECT_GE(saving.back().second, 61u);
}

TEST_F(PipelineSpineTest, FlagNoteAndRenumberingWarningBeforeTheWritingLine) {
    // Five combinations in the forces file against three in the SAF: 4 and 5 are unmatched
    // and the SAF's gapless 1..3 looks compacted.
    fixtures::ForcesModel forces = forces_model(2, 5, 3);
    forces.flagged = {5, 2};
    write_inputs({}, forces);
    const RunResult result = run();

    std::vector<Expected> expected = opening_lines();
    expected.push_back(line("  Detected RISA units: forces=[k] torque=[k-in] bending=[k-in]"));
    expected.push_back(line(
        "  NOTE: RISA marked 2 load combination(s) with a '*' in the export. In RISA this usually "
        "flags a combination containing an overstrength (seismic amplified) term, and can also "
        "indicate other RISA solution notes. The '*' was ignored and the combination imported by "
        "its number: [2, 5]"));
    expected.push_back(line(
        "  *** WARNING: possible RISA SAF renumbering. The SAF contains a gapless run of 3 load "
        "combination(s) numbered 1..3, but the forces file references LC numbers up to 5. RISA's "
        "SAF exporter has been seen to drop combinations and renumber the survivors into a "
        "compact 1..N list, in which case the SAF's 'LComb1' is NOT the model's combination 1 and "
        "forces will be attached to the WRONG combination. Check the SAF's combination "
        "Descriptions against the RISA Load Combinations spreadsheet before using these results. "
        "***"));
    expected.push_back(line("Writing ResultInternalForce1D sheet (30 rows)..."));
    expected.push_back(
        line("  Detected 3 section(s) per member (positions 0/0.5/1 of member length)."));
    const auto closing = closing_lines();
    expected.insert(expected.end(), closing.begin(), closing.end());
    expect_lines(lines_, expected);

    EXPECT_EQ(result.renumber, (RenumberFinding{true, 3, 5}));
    EXPECT_EQ(result.missing_lcs, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(result.rows_written, 18);
}

TEST_F(PipelineSpineTest, ANameWhoseNumberIsTooLargeRaisesNoRenumberingWarning) {
    // LComb1 renamed to the number 1.5e19: too large for a combination number, it gets none, as
    // the forces reader gives none to such a cell. The SAF's numbers 2 and 3 are then no gapless
    // run from 1, and no warning is raised (the digits of "1.5e+19" used to make it a 1).
    saf_spec_ = fixtures::saf_workbook({});
    for (fixtures::SheetSpec& sheet : saf_spec_.sheets) {
        if (sheet.name == "StructuralLoadCombination") sheet.rows.at(1).at(0) = 1.5e19;
    }
    fixtures::write_workbook(saf_, saf_spec_);
    fixtures::write_workbook(forces_, fixtures::forces_workbook(forces_model(2, 5, 3)));
    const RunResult result = run();

    EXPECT_TRUE(std::none_of(lines_.begin(), lines_.end(), [](const std::string& l) {
        return l.find("WARNING") != std::string::npos;
    })) << ::testing::PrintToString(lines_);
    EXPECT_EQ(result.renumber, (RenumberFinding{false, 2, 5}));
    EXPECT_EQ(result.lcombs_in_saf, 2);
    EXPECT_EQ(result.missing_lcs, (std::vector<std::int64_t>{1, 4, 5}));
}

TEST_F(PipelineSpineTest, ATableWithoutRangeIsSkippedUncountedAndTheRunCompletes) {
    write_inputs({}, {});
    // The load case table (the sixth sheet's) loses its range; the load cases still grow.
    const std::string part = "xl/tables/table6.xml";
    std::string table = checks::entry_text(saf_, part);
    ASSERT_NE(table.find("tblStructuralLoadCase"), std::string::npos);
    const std::size_t ref = table.find(" ref=\"");
    table.erase(ref, table.find('"', ref + 6) + 1 - ref);
    testsupport::edit_package(saf_, {{part, table}});

    const RunResult result = run();
    EXPECT_EQ(result.rows_written, 60);
    const std::string verified =
        "  " + std::to_string(table_count(saf_spec_) - 1) + " table(s) verified.";
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), verified), lines_.end())
        << ::testing::PrintToString(lines_);
    EXPECT_EQ(lines_.back(), "Done.");
}

TEST_F(PipelineSpineTest, LargeCountsCarrySeparatorsOnlyWhereShown) {
    // 3 combinations × 10 members × 40 sections = 1,200 force rows.
    fixtures::SafModel saf;
    saf.members = 10;
    write_inputs(saf, forces_model(10, 3, 40));
    run();

    const auto writing = std::find_if(lines_.begin(), lines_.end(), [](const std::string& l) {
        return l.starts_with("Writing ResultInternalForce1D");
    });
    ASSERT_NE(writing, lines_.end());
    EXPECT_EQ(*writing, "Writing ResultInternalForce1D sheet (1,200 rows)...");
    EXPECT_EQ(*(writing + 1),
              "  Detected 40 section(s) per member (evenly spaced every 0.02564 of member length, "
              "end to end).");

    // Every result row holds several text cells, so the converted count passes a thousand.
    const std::string& converted = lines_[lines_.size() - 2];
    ASSERT_TRUE(converted.starts_with("  Converted ")) << converted;
    ASSERT_TRUE(converted.ends_with(" string cells.")) << converted;
    const std::string count = converted.substr(12, converted.size() - 12 - 14);
    std::string digits = count;
    std::erase(digits, ',');
    ASSERT_GE(std::stoll(digits), 1000);
    EXPECT_EQ(count, corvenna::with_thousands(std::stoll(digits)));
}

TEST_F(PipelineSpineTest, EmptyForceTable) {
    write_inputs({}, forces_model(4, 0, 5));
    const RunResult result = run();

    std::vector<Expected> expected = opening_lines();
    expected.push_back(line("  Detected RISA units: forces=[k] torque=[k-in] bending=[k-in]"));
    expected.push_back(line("Writing ResultInternalForce1D sheet (0 rows)..."));
    expected.push_back(
        line("  Detected 5 section(s) per member (positions 0/0.25/0.5/0.75/1 of member length)."));
    const auto closing = closing_lines();
    expected.insert(expected.end(), closing.begin(), closing.end());
    expect_lines(lines_, expected);

    EXPECT_EQ(result.force_rows, 0);
    EXPECT_EQ(result.renumber, RenumberFinding{});
    // The writer's one report of an empty table.
    EXPECT_EQ(reports_of(Stage::writing_results),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
}

TEST_F(PipelineSpineTest, InputFailureStopsAfterTheFirstLineAndWritesNothing) {
    write_inputs({}, {});
    testsupport::write_bytes(forces_, "not a workbook");
    testsupport::write_bytes(out_, "previous output");
    EXPECT_THROW(run(), InputFileError);
    EXPECT_EQ(lines_, std::vector<std::string>{"Checking input files..."});
    EXPECT_EQ(testsupport::read_bytes(out_), "previous output");
}

// The forces are read while the SAF stages run, yet failures keep the order of the stages: a
// SAF failure wins over a forces file that would fail too, and a forces failure shows only
// after the SAF stages' lines.
TEST_F(PipelineSpineTest, FailuresArriveInTheOrderOfTheStages) {
    fixtures::WorkbookSpec headerless_forces = fixtures::forces_workbook({});
    headerless_forces.sheets.front().rows.resize(1);  // the title row only: no columns
    const struct {
        const char* what;
        bool saf_without_lcs;
        std::string message;
        std::string last_line;
    } CASES[] = {
        {"SAF and forces both wrong", true,
         "Could not find 'LCS' header in row 1 of StructuralCurveMember.",
         "Updating StructuralCurveMember LCS column..."},
        {"forces wrong", false,
         "Member Forces file is missing expected columns: ['Axial', 'LC', 'Member', 'Myy', "
         "'Mzz', 'Sec', 'Torque', 'yShear', 'zShear']",
         "Reading and transforming member forces..."},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        lines_.clear();
        fixtures::WorkbookSpec saf = fixtures::saf_workbook({});
        if (c.saf_without_lcs) {
            for (auto& sheet : saf.sheets) {
                if (sheet.name != "StructuralCurveMember") continue;
                for (auto& cell : sheet.rows.front()) {
                    const auto* text = std::get_if<std::string>(&cell);
                    if (text && *text == "LCS") cell = std::string("Frame");
                }
            }
        }
        fixtures::write_workbook(saf_, saf);
        fixtures::write_workbook(forces_, headerless_forces);
        try {
            run();
            ADD_FAILURE() << "the run succeeded";
        } catch (const corvenna::MissingDataError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        ASSERT_FALSE(lines_.empty());
        EXPECT_EQ(lines_.back(), c.last_line);
        EXPECT_FALSE(fs::exists(out_));
    }
}

TEST_F(PipelineSpineTest, AFailingSinkEndsTheRun) {
    write_inputs({}, {});
    struct SinkFailure {};
    const auto sink = [this](const std::string& l) {
        lines_.push_back(l);
        if (l == "Resyncing Excel table ranges...") throw SinkFailure{};
    };
    EXPECT_THROW(run_pipeline(saf_, forces_, out_, sink), SinkFailure);
    EXPECT_EQ(lines_.back(), "Resyncing Excel table ranges...");
    EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace pipeline

namespace pipeline {
namespace {

// A run of saf_workbook() and these forces in a folder of its own.
RunResult run_with_forces(const fixtures::WorkbookSpec& forces) {
    testsupport::TempDir dir;
    fixtures::write_workbook(dir.file("saf.xlsx"), fixtures::saf_workbook());
    fixtures::write_workbook(dir.file("forces.xlsx"), forces);
    return run_pipeline(dir.file("saf.xlsx"), dir.file("forces.xlsx"), dir.file("out.xlsx"),
                        [](const std::string&) {});
}

// A run that places no force row says why: the kinds of key that matched nothing.
TEST(ZeroRowsCauses, NamedByTheKeysThatMatchedNothing) {
    using Rows = std::vector<fixtures::Row>;
    // Forces rows after the headers: LC, member, section, six forces.
    const auto row = [](fixtures::Cell lc, fixtures::Cell member, double sec) {
        return fixtures::Row{lc, member, sec, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    };
    const auto text = [](const char* t) { return fixtures::Cell{std::string(t)}; };
    const struct {
        const char* name;
        Rows rows;
        std::vector<ZeroRowsCause> causes;
    } CASES[] = {
        {"no rows", {}, {ZeroRowsCause::no_force_rows}},
        {"rows all dropped", {row(text("abc"), text("M1"), 1)}, {ZeroRowsCause::no_force_rows}},
        {"no member",
         {row(1.0, text("X1"), 1), row(2.0, text("X2"), 2)},
         {ZeroRowsCause::no_member_matched}},
        {"no combination",
         {row(7.0, text("M1"), 1), row(8.0, text("M2"), 1)},
         {ZeroRowsCause::no_combination_matched}},
        {"neither",
         {row(7.0, text("X1"), 1)},
         {ZeroRowsCause::no_member_matched, ZeroRowsCause::no_combination_matched}},
        {"no section",
         {row(1.0, text("M1"), 0), row(2.0, text("M2"), 0)},
         {ZeroRowsCause::no_section_placed}},
        {"never both in one row",
         {row(7.0, text("M1"), 1), row(1.0, text("X1"), 1)},
         {ZeroRowsCause::no_row_complete}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        fixtures::WorkbookSpec forces = fixtures::forces_workbook(forces_model(1, 1, 1));
        fixtures::SheetSpec& sheet = forces.sheets.front();
        sheet.rows.resize(2);
        sheet.rows.insert(sheet.rows.end(), c.rows.begin(), c.rows.end());
        const RunResult result = run_with_forces(forces);
        EXPECT_EQ(result.rows_written, 0);
        EXPECT_TRUE(result.wrote_nothing);
        EXPECT_EQ(result.zero_row_causes, c.causes);
    }
}

TEST(ZeroRowsCauses, NoneWhenARowIsWritten) {
    const RunResult result = run_with_forces(fixtures::forces_workbook(forces_model(5, 4, 3)));
    EXPECT_GT(result.rows_written, 0);
    EXPECT_FALSE(result.wrote_nothing);
    EXPECT_TRUE(result.zero_row_causes.empty());
    EXPECT_EQ(result.lcombs_converted, 3);
    EXPECT_EQ(result.lcombs_in_saf, 3);
}

}  // namespace
}  // namespace pipeline
