// corvenna-cli run as a user runs it: arguments, exit status, stdout and stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "common/format.h"
#include "common/version.h"
#include "pipeline/input_checks.h"
#include "pipeline/summary.h"
#include "support/fixtures.h"
#include "support/package_edit.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;

using clitest::lines_of;
using clitest::run_cli;

bool is_text(const fixtures::Cell& cell, const std::string& text) {
    const auto* held = std::get_if<std::string>(&cell);
    return held != nullptr && *held == text;
}

// The same record as the JSON line describes, for comparing the printed summary.
pipeline::RunResult result_from(const nlohmann::json& json) {
    pipeline::RunResult result;
    result.lcs_changed = json.at("lcs_changed");
    result.members_in_saf = json.at("members_in_saf");
    result.lcombs_in_saf = json.at("lcombs_in_saf");
    result.force_rows = json.at("force_rows");
    result.rows_written = json.at("rows_written");
    result.missing_members = json.at("missing_members").get<std::vector<std::string>>();
    result.missing_lcs = json.at("missing_lcs").get<std::vector<std::int64_t>>();
    result.missing_secs = json.at("missing_secs").get<std::vector<std::int64_t>>();
    result.detected_max_sec = json.at("detected_max_sec");
    result.renumber = {json.at("renumber").at("suspected"), json.at("renumber").at("saf_count"),
                       json.at("renumber").at("max_force_lc")};
    result.out_path = corvenna::path_from_text(json.at("out_path").get<std::string>());
    return result;
}

TEST(CliUsage, HelpPrintsTheUsage) {
    const auto run = run_cli({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("corvenna-cli [OPTIONS] SAF FORCES OUT"), std::string::npos) << run.out;
    // Enough to stand in for a manual page.
    for (const char* section :
         {"--json", "--version", "Exit status:", "What it writes:", "Example:"})
        EXPECT_NE(run.out.find(section), std::string::npos) << section;
    EXPECT_EQ(run.err, "");
}

TEST(CliUsage, VersionPrintsTheBuildsVersion) {
    const auto run = run_cli({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string("corvenna-cli ") + corvenna::VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CliUsage, BadUsageExitsWithTwoAndTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.xlsx", "b.xlsx"},
        {"--fast", "a.xlsx", "b.xlsx", "c.xlsx"},
        {"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto run = run_cli(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("corvenna-cli: ")) << run.err;
        EXPECT_NE(run.err.find("corvenna-cli [OPTIONS] SAF FORCES OUT"), std::string::npos);
    }
}

class CliRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::write_workbook(saf_, fixtures::saf_workbook());
        fixtures::write_workbook(forces_, fixtures::forces_workbook());
    }

    testsupport::TempDir dir_;
    const fs::path saf_ = dir_.file("Tower SAF.xlsx");
    const fs::path forces_ = dir_.file(
        "Tower Kr\xc3\xa4"
        "fte.xlsx");
};

TEST_F(CliRunTest, RefusedRequestExitsWithOneBeforeAnyWork) {
    const std::string missing = path_text(dir_.file("gone.xlsx"));
    const auto run = run_cli({missing, "\"" + missing + "\"", "out.xlsx"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Missing or invalid input\n\nSAF file does not exist:\n  " + missing +
                           "\n\nMember Forces file does not exist:\n  " + missing + "\n");

    const auto same = run_cli({path_text(saf_), path_text(forces_), path_text(saf_)});
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_TRUE(same.err.starts_with("Cannot overwrite the SAF file\n\n")) << same.err;
}

TEST_F(CliRunTest, InputFileProblemIsPrintedUnchanged) {
    testsupport::write_bytes(saf_, "");
    const fs::path out = dir_.file("out.xlsx");
    const auto run = run_cli({path_text(saf_), path_text(forces_), path_text(out)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "Checking input files...\n");
    EXPECT_EQ(run.err, pipeline::_describe_unreadable_file(saf_, pipeline::SAF_ROLE) + "\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliRunTest, OtherFailuresArePrefixedWithError) {
    fixtures::WorkbookSpec spec = fixtures::saf_workbook();
    const auto members = std::find_if(spec.sheets.begin(), spec.sheets.end(), [](const auto& s) {
        return s.name == "StructuralCurveMember";
    });
    ASSERT_NE(members, spec.sheets.end());
    for (auto& cell : members->rows[members->header_row]) {
        if (is_text(cell, "LCS")) cell = std::string("LCS axis");
    }
    fixtures::write_workbook(saf_, spec);

    const auto run = run_cli({path_text(saf_), path_text(forces_), path_text(dir_.file("o.xlsx"))});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "ERROR: Could not find 'LCS' header in row 1 of StructuralCurveMember.\n");
    EXPECT_EQ(lines_of(run.out).back(), "Updating StructuralCurveMember LCS column...");
}

TEST_F(CliRunTest, JsonReportsTheWholeResultOnTheLastLine) {
    // Members that the SAF lacks, one named with quotes, to see the names travel intact.
    fixtures::ForcesModel model;
    model.members = 6;
    fixtures::WorkbookSpec forces = fixtures::forces_workbook(model);
    for (auto& row : forces.sheets[0].rows) {
        for (auto& cell : row) {
            if (is_text(cell, "M6")) cell = std::string("Beam \"6\" 'x'");
        }
    }
    fixtures::write_workbook(forces_, forces);
    const fs::path out_folder = dir_.path() / "results \xc3\xbc";

    const auto run = run_cli(
        {"--json", path_text(saf_), path_text(forces_), path_text(out_folder / "Combined.csv")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress bar when stderr is no terminal

    const auto lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 3u);
    const auto json = nlohmann::json::parse(lines.back());
    EXPECT_EQ(json.size(), 15u);

    const fs::path out = out_folder / "Combined.xlsx";
    EXPECT_EQ(json.at("out_path"), path_text(out));
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_EQ(json.at("missing_members"), (nlohmann::json{"Beam \"6\" 'x'", "M5"}));
    EXPECT_EQ(json.at("force_rows"), 3 * 6 * 5);
    EXPECT_EQ(json.at("rows_written"), 3 * 4 * 5);
    EXPECT_EQ(json.at("renumber"),
              (nlohmann::json{{"suspected", false}, {"saf_count", 3}, {"max_force_lc", 3}}));

    // Before the JSON line: the status lines up to "Done.", then the summary block and the
    // saved line exactly as the window logs them.
    const pipeline::RunResult result = result_from(json);
    std::vector<std::string> tail = pipeline::summary_lines(result);
    tail.emplace_back();
    tail.push_back(pipeline::saved_line(result));
    ASSERT_GT(lines.size(), tail.size() + 1);
    const std::vector<std::string> printed(lines.end() - 1 - tail.size(), lines.end() - 1);
    EXPECT_EQ(printed, tail);
    EXPECT_EQ(lines.front(), "Checking input files...");
    EXPECT_EQ(*(lines.end() - 2 - tail.size()), "Done.");
    EXPECT_NE(run.out.find("           Sample: ['Beam \"6\" \\'x\\'', 'M5']"), std::string::npos);
}

TEST_F(CliRunTest, WithoutJsonTheSavedLineComesLast) {
    const fs::path out = dir_.file("Tower Combined.xlsx");
    const auto run = run_cli({path_text(saf_), path_text(forces_), path_text(out)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "\u2714 Saved: " + pipeline::native_path_text(out));
}

}  // namespace

namespace {

// What the window raises as dialogs the command line prints after the summary, word for word.
TEST_F(CliRunTest, PrintsTheWindowsWarningDialogsAfterTheSummary) {
    testsupport::replace_cell(forces_, testsupport::sheet_part(forces_, "Sections"), "D3",
                              R"(<c r="D3" t="e"><v>#DIV/0!</v></c>)");
    const fs::path out = dir_.file("Tower Combined.xlsx");
    const auto run = run_cli({"--json", path_text(saf_), path_text(forces_), path_text(out)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto lines = lines_of(run.out);
    const auto json = nlohmann::json::parse(lines.back());
    ASSERT_EQ(json.at("dialogs").size(), 1u);
    const std::string text = json["dialogs"][0].at("text");
    EXPECT_EQ(json["dialogs"][0].at("title"), "Some forces were not numbers");

    std::vector<std::string> tail = {"", "  WARNING: Some forces were not numbers"};
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        if (!paragraph.empty()) tail.push_back("           " + paragraph);
    }
    tail.emplace_back();
    tail.push_back("\u2714 Saved: " + pipeline::native_path_text(out));
    ASSERT_GT(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 1 - tail.size(), lines.end() - 1), tail);
    // The summary's own WARNING block stands above them.
    EXPECT_NE(run.out.find("  WARNING: 1 force cell(s) in the forces file hold no number and "
                           "were taken as 0.\n           First: D3 (Axial[k]) '#DIV/0!'\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
