#include "pipeline/input_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/format.h"
#include "io/file_system.h"
#include "support/fixtures.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"

namespace pipeline {
namespace {

namespace fs = std::filesystem;
using corvenna::path_text;

// Runs `call` and returns the InputFileError's message; fails the test for anything else.
template <typename Call>
std::string input_error_of(Call call) {
    try {
        call();
    } catch (const InputFileError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no InputFileError";
    return {};
}

fixtures::WorkbookSpec without_sheets(fixtures::WorkbookSpec spec,
                                      const std::vector<std::string>& names) {
    std::erase_if(spec.sheets, [&](const fixtures::SheetSpec& sheet) {
        return std::find(names.begin(), names.end(), sheet.name) != names.end();
    });
    return spec;
}

std::string sheet_list(const fixtures::WorkbookSpec& spec) {
    std::string out;
    for (const auto& sheet : spec.sheets) out += (out.empty() ? "" : ", ") + sheet.name;
    return out;
}

std::string could_not_be_read(const std::string& role, const fs::path& path,
                              const std::string& system_text) {
    return "The " + role + " could not be read:\n\n    " + path_text(path) + "\n\n" + system_text;
}

class InputChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::write_workbook(saf_, fixtures::saf_workbook());
        fixtures::write_workbook(forces_, fixtures::forces_workbook());
    }
    void TearDown() override { io::set_fault_hook({}); }

    testsupport::TempDir dir_;
    const fs::path saf_ = dir_.file("Tower SAF.xlsx");
    const fs::path forces_ = dir_.file(
        "Tower Kr\xc3\xa4"
        "fte.xlsx");
};

TEST_F(InputChecksTest, GoodInputsReturnTheSafWorkbook) {
    std::vector<std::string> lines;
    const xlsx::Workbook wb =
        preflight_checks(saf_, forces_, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Checking input files...", "  Input files look OK."}));
    EXPECT_TRUE(wb.has_sheet("StructuralCurveMember"));

    // Without a sink the same checks run silently.
    const xlsx::Workbook silent = preflight_checks(saf_, forces_);
    EXPECT_EQ(silent.sheet_names(), wb.sheet_names());
}

TEST_F(InputChecksTest, GuidanceForAFileThatIsNoWorkbook) {
    struct Case {
        const char* name;
        std::string bytes;
        bool as_saf;
    };
    const Case cases[] = {
        {"empty SAF file", "", true},
        {"text SAF file named .xlsx", "Name;Length\nM1;4.0\n", true},
        {"empty forces file", "", false},
        {"old XML spreadsheet as forces file", "<?xml version=\"1.0\"?><Workbook/>", false},
        {"truncated ZIP as forces file", "PK\x03\x04\x14\x00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = dir_.file(c.as_saf ? "bad SAF.xlsx" : "bad forces.xlsx");
        testsupport::write_bytes(bad, c.bytes);
        const std::string role = c.as_saf ? SAF_ROLE : FORCES_ROLE;
        const std::string message = input_error_of(
            [&] { c.as_saf ? preflight_checks(bad, forces_) : preflight_checks(saf_, bad); });
        EXPECT_EQ(message, detail::describe_unreadable_file(bad, role));
    }
}

TEST_F(InputChecksTest, GuidanceTextWordForWord) {
    EXPECT_EQ(
        detail::describe_unreadable_file("C:/exports/Tower SAF.xlsx", SAF_ROLE),
        "The RISA SAF file could not be opened as an Excel file:\n\n    C:/exports/Tower "
        "SAF.xlsx\n\nThe file has an .xlsx name but its contents are not a valid Excel workbook. "
        "The usual causes are:\n\n  - It is a cloud placeholder (OneDrive / Dropbox / SharePoint) "
        "that has not finished downloading. Open the folder and make sure the file shows as "
        "available offline, not online-only.\n  - It is still open in Excel or RISA, or the "
        "export had not finished writing when it was selected.\n  - It was saved in an older XML "
        "spreadsheet format but given an .xlsx extension. Open it in Excel and use File > Save As "
        "> Excel Workbook (.xlsx).\n  - The copy is truncated or corrupted.\n\nTry opening the "
        "file in Excel first. If Excel also refuses it or offers to repair it, re-export it from "
        "RISA-3D.");
}

TEST_F(InputChecksTest, MissingSafSheetsInFixedOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        const char* missing;
    };
    const Case cases[] = {
        {"two missing",
         {"StructuralLoadCombination", "StructuralLoadCase"},
         "StructuralLoadCombination, StructuralLoadCase"},
        {"all three, removed in another order",
         {"StructuralLoadCase", "StructuralCurveMember", "StructuralLoadCombination"},
         "StructuralCurveMember, StructuralLoadCombination, StructuralLoadCase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spec = without_sheets(fixtures::saf_workbook(), c.removed);
        const fs::path path = dir_.file("partial SAF.xlsx");
        fixtures::write_workbook(path, spec);
        EXPECT_EQ(input_error_of([&] { preflight_checks(path, forces_); }),
                  "The RISA SAF file is missing sheet(s) this tool needs:\n\n    " +
                      std::string(c.missing) + "\n\nFound instead: " + sheet_list(spec) +
                      "\n\nMake sure this is the SAF export from RISA-3D (File > Export > SAF), "
                      "not another spreadsheet.");
    }
}

TEST_F(InputChecksTest, SectionsSheetNameIsCaseSensitive) {
    fixtures::WorkbookSpec spec = fixtures::forces_workbook();
    spec.sheets[0].name = "sections";
    fixtures::SheetSpec notes;
    notes.name = "Notes";
    notes.rows = {{std::string("exported by RISA-3D")}};
    spec.sheets.push_back(notes);
    fixtures::write_workbook(forces_, spec);
    std::vector<std::string> lines;
    EXPECT_EQ(input_error_of([&] {
                  preflight_checks(saf_, forces_,
                                   [&](const std::string& line) { lines.push_back(line); });
              }),
              "The Member Section Forces file has no 'Sections' sheet.\n\nFound instead: "
              "sections, Notes\n\nExport it from RISA-3D using File > Export > Excel File > "
              "Export an Individual RISA Result Section > Member Forces.");
    EXPECT_EQ(lines, std::vector<std::string>{"Checking input files..."});
}

TEST_F(InputChecksTest, MissingFileCouldNotBeRead) {
    const fs::path gone = dir_.file("vanished SAF.xlsx");
    const std::string system_text = testsupport::file_not_found_text();
    EXPECT_EQ(input_error_of([&] { preflight_checks(gone, forces_); }),
              could_not_be_read(SAF_ROLE, gone, system_text));
    const fs::path gone_forces = dir_.file("vanished forces.xlsx");
    EXPECT_EQ(input_error_of([&] { preflight_checks(saf_, gone_forces); }),
              could_not_be_read(FORCES_ROLE, gone_forces, system_text));
}

TEST_F(InputChecksTest, LockedFileCouldNotBeRead) {
    // A file another program holds open: the system refuses the read with its own words.
    io::set_fault_hook([&](io::Operation, const fs::path& path) {
        if (path == forces_) {
            throw io::IoError("Cannot read " + path_text(path), "Permission denied");
        }
    });
    EXPECT_EQ(input_error_of([&] { preflight_checks(saf_, forces_); }),
              could_not_be_read(FORCES_ROLE, forces_, "Permission denied"));
}

TEST_F(InputChecksTest, OnlyTheSafProblemWhenBothAreBad) {
    const fs::path bad_saf = dir_.file("bad SAF.xlsx");
    testsupport::write_bytes(bad_saf, "");
    testsupport::write_bytes(forces_, "");
    bool forces_opened = false;
    io::set_fault_hook([&](io::Operation, const fs::path& path) {
        if (path == forces_) forces_opened = true;
    });
    EXPECT_EQ(input_error_of([&] { preflight_checks(bad_saf, forces_); }),
              detail::describe_unreadable_file(bad_saf, SAF_ROLE));
    EXPECT_FALSE(forces_opened);
}

TEST_F(InputChecksTest, AZipThatIsNoWorkbookPassesOnUnchanged) {
    // A ZIP package without its workbook part is a reader failure the guidance text does not
    // describe: it reaches the caller as it is.
    testsupport::edit_package(saf_, {}, {"xl/workbook.xml"});
    EXPECT_THROW(preflight_checks(saf_, forces_), xlsx::FormatError);
}

}  // namespace
}  // namespace pipeline
