// corvenna-cli check run as a user runs it: one line per finding and a verdict, or JSON; exit
// status 0 when ready (warnings allowed), 1 when not, 3 with --strict on a warning (bad usage:
// cli_test.cpp).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/check_report.h"
#include "cli/cli_run.h"
#include "common/format.h"
#include "pipeline/run_pipeline.h"
#include "pipeline/summary.h"
#include "support/fixtures.h"
#include "support/package_edit.h"
#include "support/process.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using Strings = std::vector<std::string>;

using clitest::lines_of;
using clitest::run_cli;

// Conversions of the fixture pair into a folder with blanks and non-ASCII letters, each into a
// file of its own; the SAF workbook may carry a Model sheet with its SAF version.
class CheckCommand : public ::testing::Test {
protected:
    fs::path convert(const std::string& saf_version = {}) {
        fixtures::WorkbookSpec saf = fixtures::saf_workbook();
        if (!saf_version.empty()) {
            fixtures::SheetSpec model;
            model.name = "Model";
            model.rows = {{std::string("Name"), std::string("Tower")},
                          {std::string("SAF Version"), saf_version}};
            saf.sheets.insert(saf.sheets.begin(), model);
        }
        const fs::path folder = dir_.path() /
                                "Pr\xc3\xbc"
                                "fung \xc3\xb6";
        fs::create_directories(folder);
        fixtures::write_workbook(folder / "saf.xlsx", saf);
        fixtures::write_workbook(folder / "forces.xlsx", fixtures::forces_workbook());
        const fs::path out = folder / ("Tower combined " + std::to_string(++runs_) + ".xlsx");
        pipeline::run_pipeline(folder / "saf.xlsx", folder / "forces.xlsx", out,
                               [](const std::string&) {});
        return out;
    }

    // A copy of `ready` whose first result cell holds its text inline: one error.
    fs::path broken_copy(const fs::path& ready) {
        const fs::path broken = dir_.file("broken.xlsx");
        fs::copy_file(ready, broken);
        testsupport::replace_cell(broken, testsupport::sheet_part(broken, "ResultInternalForce1D"),
                                  "A2", R"(<c r="A2" t="inlineStr"><is><t>On beam</t></is></c>)");
        return broken;
    }

    testsupport::TempDir dir_;
    int runs_ = 0;
};

TEST_F(CheckCommand, ReadyNotReadyAndWarnedWorkbooks) {
    const fs::path ready = convert();
    const fs::path warned = convert("2.0.0");
    const fs::path broken = broken_copy(ready);
    struct Case {
        fs::path file;
        int exit_code;
        Strings lines;
    };
    const std::vector<Case> cases = {
        {ready, 0, {"Ready for import: no findings."}},
        {warned,
         0,
         {"warning: Model B2: SAF Version '2.0.0' is older than 2.1.0, which introduced "
          "ResultInternalForce1D: the importer may ignore the results",
          "Ready for import, with 1 warning."}},
        {broken,
         1,
         {"error: ResultInternalForce1D A2: a text cell holds its text in the cell itself, not "
          "in the shared-string table: the importer reads text cells only from that table and "
          "drops these. To repair the file, run corvenna-cli share-strings on it: it moves every "
          "text into that table.",
          "Not ready for import: 1 error, 0 warnings."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_text(c.file));
        const auto run = run_cli({"check", path_text(c.file)});
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(lines_of(run.out), c.lines);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CheckCommand, JsonListsEveryFindingWithItsPlace) {
    const fs::path out = convert();
    testsupport::replace_cell(out, testsupport::sheet_part(out, "ResultInternalForce1D"), "J3",
                              R"(<c r="J3" t="inlineStr"><is><t>12,5</t></is></c>)");
    const auto run = run_cli({"check", path_text(out), "--json"});
    EXPECT_EQ(run.exit_code, 1);
    const Strings lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const auto reports = nlohmann::json::parse(lines[0]);
    ASSERT_TRUE(reports.is_array());
    ASSERT_EQ(reports.size(), 1u);
    const auto& json = reports[0];
    EXPECT_EQ(json.at("file"), path_text(out));
    EXPECT_EQ(json.at("ready"), false);
    EXPECT_EQ(json.at("errors"), 2);
    EXPECT_EQ(json.at("warnings"), 0);
    const auto place = [](const nlohmann::json& finding) {
        return finding.at("severity").get<std::string>() + " " +
               finding.at("fault").get<std::string>() + " " +
               finding.at("sheet").get<std::string>() + " " + finding.at("row").dump() + " " +
               finding.at("cell").dump();
    };
    ASSERT_EQ(json.at("findings").size(), 2u);
    EXPECT_EQ(place(json["findings"][0]), "error force-value ResultInternalForce1D 3 \"J3\"");
    EXPECT_EQ(place(json["findings"][1]), "error inline-text ResultInternalForce1D 3 \"J3\"");
    EXPECT_EQ(json["findings"][0].at("message"),
              "'N [kN]' is the text '12,5', not a finite number");
    EXPECT_EQ(json["findings"][0].at("count"), 1);

    const auto clean = run_cli({"check", "--json", path_text(convert())});
    EXPECT_EQ(clean.exit_code, 0);
    EXPECT_EQ(nlohmann::json::parse(clean.out).at(0).at("findings"), nlohmann::json::array());
}

TEST_F(CheckCommand, AFileThatIsNoWorkbookIsNotReady) {
    const fs::path text = dir_.file("notes.xlsx");
    testsupport::write_bytes(text, "not a workbook");
    const auto run = run_cli({"check", path_text(text)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("ERROR: ")) << run.err;
    EXPECT_NE(run.err.find("notes.xlsx"), std::string::npos) << run.err;

    const std::string gone = path_text(dir_.file("gone.xlsx"));
    const auto json = run_cli({"--json", "check", gone});
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(
        json.out,
        nlohmann::ordered_json::array(
            {{{"file", gone},
              {"ready", false},
              {"error",
               {{"kind", "unreadable"},
                {"message", "Cannot read " + gone + ": " + testsupport::file_not_found_text()}}}}})
                .dump() +
            "\n");
}

// A folder, a FIFO: refused before they are opened (a FIFO would make the check wait forever for
// a writer).
TEST_F(CheckCommand, WhatIsNoRegularFileIsRefusedBeforeItIsOpened) {
    std::vector<fs::path> paths{dir_.path() / "folder.xlsx"};
    fs::create_directory(paths.back());
#ifndef _WIN32
    paths.push_back(dir_.file("pipe.xlsx"));
    ASSERT_EQ(mkfifo(paths.back().c_str(), 0600), 0);
#endif
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path_text(path));
        const auto run = run_cli({"check", path_text(path)});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("Cannot read " + path_text(path) + ": is not a regular file"),
                  std::string::npos)
            << run.err;
    }
}

// Several files in one call: a block or a report per file, in the order given, and the worst
// outcome as the exit status; --strict turns a warning into status 3 but never hides an error.
TEST_F(CheckCommand, SeveralFilesAndStrict) {
    const fs::path ready = convert();
    const fs::path warned = convert("2.0.0");
    const fs::path broken = broken_copy(ready);
    const fs::path gone = dir_.file("gone.xlsx");
    const std::string warning_line =
        "warning: Model B2: SAF Version '2.0.0' is older than 2.1.0, which introduced "
        "ResultInternalForce1D: the importer may ignore the results";
    const auto name = [](const fs::path& file) { return pipeline::native_path_text(file) + ":"; };
    struct Case {
        std::vector<fs::path> files;
        bool strict;
        int exit_code;
        Strings lines;  ///< without --json
    };
    const std::vector<Case> cases = {
        {{ready, warned},
         false,
         0,
         {name(ready), "Ready for import: no findings.", "", name(warned), warning_line,
          "Ready for import, with 1 warning."}},
        {{ready, warned}, true, 3, {}},
        {{warned}, true, 3, {warning_line, "Ready for import, with 1 warning."}},
        {{ready, ready}, true, 0, {}},
        {{warned, broken}, true, 1, {}},
        {{broken, ready}, false, 1, {}},
        {{ready, gone}, true, 1, {name(ready), "Ready for import: no findings.", "", name(gone)}},
    };
    for (const Case& c : cases) {
        Strings files;
        for (const fs::path& file : c.files) files.push_back(path_text(file));
        SCOPED_TRACE(::testing::PrintToString(files) + (c.strict ? " strict" : ""));
        Strings args = {"check"};
        if (c.strict) args.push_back("--strict");
        args.insert(args.end(), files.begin(), files.end());
        const auto run = run_cli(args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines_of(run.out), c.lines);
        }

        args.insert(args.begin() + 1, "--json");
        const auto json = run_cli(args);
        EXPECT_EQ(json.exit_code, c.exit_code);
        const auto reports = nlohmann::json::parse(json.out);
        ASSERT_EQ(reports.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(reports[i].at("file"), files[i]);
            const bool read = c.files[i] != gone;
            EXPECT_EQ(reports[i].at("ready"), c.files[i] == ready || c.files[i] == warned);
            EXPECT_EQ(reports[i].contains("findings"), read);
            EXPECT_EQ(reports[i].contains("error"), !read);
            if (read) {
                EXPECT_EQ(reports[i].at("warnings"), c.files[i] == warned ? 1 : 0);
            }
        }
    }
}

TEST(CheckReport, VerdictCountsErrorsAndWarnings) {
    const auto findings = [](std::size_t errors, std::size_t warnings) {
        std::vector<check::Finding> list(errors);
        for (std::size_t i = 0; i < warnings; ++i) {
            list.push_back(
                {check::Severity::warning, check::Fault::saf_version, "Model", 2, 2, "old"});
        }
        return list;
    };
    struct Case {
        std::size_t errors;
        std::size_t warnings;
        std::string verdict;
    };
    const std::vector<Case> cases = {
        {0, 0, "Ready for import: no findings."},
        {0, 1, "Ready for import, with 1 warning."},
        {0, 2, "Ready for import, with 2 warnings."},
        {1, 0, "Not ready for import: 1 error, 0 warnings."},
        {1234, 1, "Not ready for import: 1,234 errors, 1 warning."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        EXPECT_EQ(cli::verdict_line(findings(c.errors, c.warnings)), c.verdict);
    }
}

TEST(CheckReport, TheVerdictAndTheJsonCountFaultsNotLines) {
    // Two lines: one sheet's 4,000 inline texts, and the closing line of 130 faults not listed.
    std::vector<check::Finding> list = {
        {check::Severity::error, check::Fault::inline_text, "Results", 1, 1, "texts", 4000},
        {check::Severity::error, check::Fault::index, "Results", 0, 0, "... and 130 more", 130},
        {check::Severity::warning, check::Fault::no_results, "", 0, 0, "no results", 1}};
    EXPECT_EQ(cli::verdict_line(list), "Not ready for import: 4,130 errors, 1 warning.");
    const auto json = cli::check_report_json("f.xlsx", list);
    EXPECT_EQ(json.at("errors"), 4130);
    EXPECT_EQ(json.at("warnings"), 1);
    ASSERT_EQ(json.at("findings").size(), 3u);
    EXPECT_EQ(json["findings"][0].at("count"), 4000);
    EXPECT_EQ(json["findings"][1].at("count"), 130);
    EXPECT_EQ(json["findings"][2].at("sheet"), "");
}

TEST(CheckReport, ALineNamesTheCellTheRowOrTheSheet) {
    using check::Fault;
    using check::Severity;
    EXPECT_EQ(cli::finding_line({Severity::error, Fault::index, "Results", 7, 9, "not rising"}),
              "error: Results I7: not rising");
    EXPECT_EQ(cli::finding_line({Severity::error, Fault::missing_column, "Results", 1, 0, "no"}),
              "error: Results row 1: no");
    EXPECT_EQ(cli::finding_line({Severity::warning, Fault::saf_version, "Model", 0, 0, "old"}),
              "warning: Model: old");
    // A finding about the workbook as a whole names no sheet.
    EXPECT_EQ(cli::finding_line({Severity::error, Fault::not_saf_workbook, "", 0, 0, "not SAF"}),
              "error: not SAF");
}

}  // namespace
