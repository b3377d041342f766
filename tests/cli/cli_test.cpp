// corvenna-cli run as a user runs it: arguments, exit status, stdout and stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

constexpr const char* CONVERT_USAGE = "Usage: corvenna-cli [convert] [OPTIONS] SAF FORCES OUT\n";
constexpr const char* CHECK_USAGE = "Usage: corvenna-cli check [OPTIONS] FILE...\n";
constexpr const char* TRY_HELP = "Try 'corvenna-cli --help'\n";

TEST(CliUsage, EachHelpPrintsItsOwnManual) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        // The program's manual holds both subcommands' manuals and every exit status.
        {{"--help"},
         {"Usage: corvenna-cli [OPTIONS] SAF FORCES OUT", "corvenna-cli convert [OPTIONS]",
          "corvenna-cli check [OPTIONS] FILE...", CONVERT_USAGE, CHECK_USAGE, "--version", "--json",
          "--strict", "What it writes:", "What it checks:", "Example:", "  0  done",
          "  1  the run was refused", "  2  bad usage", "  3  with --strict"},
         {"[SUBCOMMAND]"}},
        // On a line that names no file, --help is the program's own.
        {{"-h"}, {CONVERT_USAGE, CHECK_USAGE}, {}},
        {{"--json", "--help"}, {CONVERT_USAGE, CHECK_USAGE}, {}},
        {{"convert", "--help"},
         {CONVERT_USAGE, "--json", "--strict", "What it writes:", "Exit status:", "  3  with"},
         {CHECK_USAGE, "What it checks:", "[SUBCOMMAND]"}},
        {{"--strict", "convert", "--help"}, {CONVERT_USAGE}, {CHECK_USAGE}},
        {{"check", "--help"},
         {CHECK_USAGE, "--json", "--strict", "What it checks:", "JSON array", "  3  with"},
         {CONVERT_USAGE, "What it writes:", "[SUBCOMMAND]"}},
        {{"--help", "check"}, {CHECK_USAGE}, {CONVERT_USAGE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        for (const std::string& text : c.present)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

TEST(CliUsage, VersionPrintsTheBuildsVersion) {
    const auto run = run_cli({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string("corvenna-cli ") + corvenna::VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(CliUsage, BadUsagePrintsOneUsageLineAndExitsWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
        const char* usage;
    };
    const std::vector<Case> cases = {
        {{}, "SAF is required", CONVERT_USAGE},
        {{"a.xlsx", "b.xlsx"}, "OUT is required", CONVERT_USAGE},
        {{"convert", "a.xlsx", "b.xlsx"}, "OUT is required", CONVERT_USAGE},
        {{"--fast", "a.xlsx", "b.xlsx", "c.xlsx"},
         "The following argument was not expected: --fast",
         CONVERT_USAGE},
        {{"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"},
         "The following argument was not expected: d.xlsx",
         CONVERT_USAGE},
        {{"check"}, "FILE is required", CHECK_USAGE},
        {{"check", "--fast", "a.xlsx"},
         "The following argument was not expected: --fast",
         CHECK_USAGE},
        {{"check", "--version", "a.xlsx"},
         "The following argument was not expected: --version",
         CHECK_USAGE},
        // A subcommand's name further on is a misplaced subcommand, never a file to write.
        {{"saf.xlsx", "forces.xlsx", "out.xlsx", "check", "a.xlsx"},
         "'check' is a subcommand: name it first, as in 'corvenna-cli check ...'",
         CONVERT_USAGE},
        {{"saf.xlsx", "forces.xlsx", "check"},
         "'check' is a subcommand: name it first, as in 'corvenna-cli check ...'",
         CONVERT_USAGE},
        {{"convert", "saf.xlsx", "convert", "out.xlsx"},
         "'convert' is a subcommand: name it first, as in 'corvenna-cli convert ...'",
         CONVERT_USAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "corvenna-cli: " + c.reason + "\n" + c.usage + TRY_HELP);

        // With --json, wherever it stands, the same error as one JSON object on stdout.
        for (const bool json_first : {true, false}) {
            std::vector<std::string> args = c.args;
            args.insert(json_first ? args.begin() : args.end(), "--json");
            const auto json = run_cli(args);
            EXPECT_EQ(json.exit_code, 2);
            EXPECT_EQ(json.err, run.err);
            EXPECT_EQ(json.out, R"({"error":{"kind":"usage","message":")" + c.reason + "\"}}\n");
        }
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

TEST_F(CliRunTest, FailuresExitWithOneAndWithJsonEndInTheErrorObject) {
    const std::string missing = path_text(dir_.file("gone.xlsx"));
    // In folders that do not exist yet: a failed run leaves none of them behind.
    const fs::path new_folder = dir_.path() / "new folder \xc3\xbc";
    const std::string out = path_text(new_folder / "sub" / "out.xlsx");
    const std::string does_not_exist = "SAF file does not exist:\n  " + missing +
                                       "\n\nMember Forces file does not exist:\n  " + missing;
    const std::string same_as_saf =
        "The output path is the same as the input SAF file. Choose a different output filename "
        "so your original RISA export isn't overwritten.";
    struct Case {
        std::string name;
        std::function<std::vector<std::string>()> arrange;  ///< returns SAF FORCES OUT
        std::string out;                                    ///< stdout without --json
        std::string err;
        nlohmann::json error;  ///< the "error" member of the JSON line
    };
    const std::vector<Case> cases = {
        {"refused before any work",
         [&] {
             return std::vector<std::string>{missing, "\"" + missing + "\"", out};
         },
         "",
         "Missing or invalid input\n\n" + does_not_exist + "\n",
         {{"kind", "refused"}, {"message", does_not_exist}, {"title", "Missing or invalid input"}}},
        {"output naming an input",
         [&] {
             return std::vector<std::string>{path_text(saf_), path_text(forces_), path_text(saf_)};
         },
         "",
         "Cannot overwrite the SAF file\n\n" + same_as_saf + "\n",
         {{"kind", "refused"},
          {"message", same_as_saf},
          {"title", "Cannot overwrite the SAF file"}}},
        {"input file unreadable",
         [&] {
             testsupport::write_bytes(saf_, "");
             return std::vector<std::string>{path_text(saf_), path_text(forces_), out};
         },
         "Checking input files...\n",
         pipeline::detail::describe_unreadable_file(saf_, pipeline::SAF_ROLE) + "\n",
         {{"kind", "input-file"},
          {"message", pipeline::detail::describe_unreadable_file(saf_, pipeline::SAF_ROLE)}}},
        {"column missing",
         [&] {
             fixtures::WorkbookSpec spec = fixtures::saf_workbook();
             for (auto& sheet : spec.sheets) {
                 if (sheet.name != "StructuralCurveMember") continue;
                 for (auto& cell : sheet.rows[sheet.header_row]) {
                     if (is_text(cell, "LCS")) cell = std::string("LCS axis");
                 }
             }
             fixtures::write_workbook(saf_, spec);
             return std::vector<std::string>{path_text(saf_), path_text(forces_), out};
         },
         "",  // ends with the stage it failed in, see below
         "ERROR: Could not find 'LCS' header in row 1 of StructuralCurveMember.\n",
         {{"kind", "missing-data"},
          {"message", "Could not find 'LCS' header in row 1 of StructuralCurveMember."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<std::string> files = c.arrange();
        for (const std::vector<std::string>& head : {std::vector<std::string>{},
                                                     {"convert"},
                                                     {"--json"},
                                                     {"convert", "--json"},
                                                     {"--json", "convert", "--strict"}}) {
            SCOPED_TRACE(::testing::PrintToString(head));
            std::vector<std::string> args = head;
            args.insert(args.end(), files.begin(), files.end());
            const auto run = run_cli(args);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err, c.err);
            std::vector<std::string> lines = lines_of(run.out);
            if (std::find(head.begin(), head.end(), "--json") != head.end()) {
                ASSERT_FALSE(lines.empty());
                // Keys in sorted order, as the program writes them.
                EXPECT_EQ(lines.back(), nlohmann::json({{"error", c.error}}).dump());
                lines.pop_back();
            }
            if (c.name == "column missing") {
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.back(), "Updating StructuralCurveMember LCS column...");
            } else {
                EXPECT_EQ(lines, lines_of(c.out));
            }
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(fs::exists(new_folder));
        }
    }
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

TEST_F(CliRunTest, StrictExitsWithThreeAfterSavingARunThatWarned) {
    const fs::path out = dir_.file("Tower Combined.xlsx");
    const std::string warned = "corvenna-cli: the run raised a warning (--strict): exit status 3\n";
    struct Case {
        int members;  ///< members in the forces file; the SAF holds four
        std::vector<std::string> head;
        int exit_code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {4, {"--strict"}, 0, ""},
        {4, {"convert", "--strict"}, 0, ""},
        {6, {}, 0, ""},
        {6, {"convert"}, 0, ""},
        {6, {"--strict"}, 3, warned},
        {6, {"--strict", "convert", "--json"}, 3, warned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.head) + " members " + std::to_string(c.members));
        fixtures::ForcesModel model;
        model.members = c.members;
        fixtures::write_workbook(forces_, fixtures::forces_workbook(model));
        fs::remove(out);
        std::vector<std::string> args = c.head;
        for (const fs::path& file : {saf_, forces_, out}) args.push_back(path_text(file));
        const auto run = run_cli(args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.err);
        // Saved as usual, with the usual lines.
        EXPECT_TRUE(fs::is_regular_file(out));
        const auto lines = lines_of(run.out);
        const bool json = std::find(c.head.begin(), c.head.end(), "--json") != c.head.end();
        ASSERT_GE(lines.size(), json ? 2u : 1u);
        EXPECT_EQ(lines[lines.size() - (json ? 2 : 1)],
                  "\u2714 Saved: " + pipeline::native_path_text(out));
        EXPECT_EQ(run.out.find("  WARNING: ") != std::string::npos, c.members > 4);
    }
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
