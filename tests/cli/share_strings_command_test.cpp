// corvenna-cli share-strings run as a user runs it on a combined file that a script re-saved:
// the texts go back into the shared-string table, and the check passes the file again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli_run.h"
#include "common/format.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using Strings = std::vector<std::string>;

using clitest::run_cli;

Strings last_lines(const std::string& text, std::size_t count) {
    Strings lines = clitest::lines_of(text);
    // A shorter output is returned whole, so callers check the size before they index into the
    // result.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - count);
    return lines;
}

// Loads and saves the workbook with openpyxl, as an engineer's script does: openpyxl 3.0 writes
// every text into its cell.
void resave_with_openpyxl(const fs::path& in, const fs::path& out) {
    // With -c, Python puts "-c" itself in sys.argv[0], so the two paths arrive as 1 and 2. The
    // edit to B2 is what later proves that the repair keeps the script's values.
    const char* const SCRIPT =
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "wb['StructuralLoadCase']['B2'] = 'edited by a script'\n"
        "wb.save(sys.argv[2])\n";
    const auto run = testsupport::run_program(
        "/usr/bin/python3", {"-c", SCRIPT, corvenna::path_text(in), corvenna::path_text(out)});
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(run.exit_code, 0) << run.err;
}

// Each test starts with a combined file made by a real conversion, under a name with spaces and an
// umlaut. If that conversion fails, the ASSERT in SetUp keeps the test body from running.
class ShareStrings : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::write_workbook(dir_.file("saf.xlsx"), fixtures::saf_workbook());
        fixtures::write_workbook(dir_.file("forces.xlsx"), fixtures::forces_workbook());
        combined_ = dir_.path() / "Tower combined \xc3\xbc.xlsx";
        const auto run = run_cli({path_text(dir_.file("saf.xlsx")),
                                  path_text(dir_.file("forces.xlsx")), path_text(combined_)});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    testsupport::TempDir dir_;
    fs::path combined_;
};

TEST_F(ShareStrings, RepairsAWorkbookThatOpenpyxlSavedSoThatTheCheckPassesIt) {
    // The test needs Python with openpyxl, so it is skipped where the outside readers are not to
    // be had.
    SKIP_WITHOUT_OUTSIDE_READERS();
    const fs::path edited = dir_.path() / "edited by script.xlsx";
    resave_with_openpyxl(combined_, edited);
    // Shows that the re-saved file really is rejected, and that the check's output names the
    // command that repairs it. Otherwise the passes below would prove nothing.
    const auto before = run_cli({"check", path_text(edited)});
    EXPECT_EQ(before.exit_code, 1);
    EXPECT_NE(before.out.find("corvenna-cli share-strings"), std::string::npos) << before.out;

    // Into another file, and in place.
    const fs::path repaired = dir_.path() / "repaired" / "Tower \xc3\xb6.xlsx";
    fs::create_directories(repaired.parent_path());
    const fs::path in_place = dir_.path() / "in place.xlsx";
    // A copy, because the repair in place overwrites its input and the edited file is still needed
    // for comparison.
    fs::copy_file(edited, in_place);
    // With two paths the result goes to the second one; with a single path the input file itself
    // is replaced.
    const struct {
        Strings args;
        fs::path result;
    } CASES[] = {
        {{"share-strings", path_text(edited), path_text(repaired)}, repaired},
        {{"share-strings", path_text(in_place)}, in_place},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(path_text(c.result));
        const auto run = run_cli(c.args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Strings tail = last_lines(run.out, 3);
        ASSERT_EQ(tail.size(), 3u);
        EXPECT_TRUE(tail[0].starts_with("  Converted ")) << tail[0];
        EXPECT_EQ(tail[2], "\u2714 Saved: " + path_text(c.result));
        EXPECT_TRUE(checks::import_ready(c.result));
        const auto after = run_cli({"check", path_text(c.result)});
        EXPECT_EQ(after.exit_code, 0) << after.out;
        // No temporary file may stay behind beside the result.
        EXPECT_FALSE(fs::exists(c.result.string() + ".tmp"));

        // The values are those the script saved, the edit included.
        const checks::OpenpyxlView view = checks::read_with_openpyxl(c.result);
        const checks::OpenpyxlView script = checks::read_with_openpyxl(edited);
        EXPECT_EQ(view.sheets, script.sheets);
        EXPECT_EQ(view.table_refs, script.table_refs);
        // Both indexes count from zero, so this is cell B2, the one the script changed.
        EXPECT_EQ(view.sheets.at("StructuralLoadCase").at(1).at(1), "edited by a script");
    }
    // The source of the copy is left as it was.
    EXPECT_EQ(run_cli({"check", path_text(edited)}).exit_code, 1);
}

TEST_F(ShareStrings, AFileThatIsNoWorkbookFailsAndIsLeftAsItWas) {
    const fs::path notes = dir_.file("notes.xlsx");
    { std::ofstream(notes) << "not a workbook"; }
    // The name ends in .xlsx, so the failure has to come from the contents. The same path is input
    // and output here, which is why the bytes are compared afterwards.
    const auto run = run_cli({"share-strings", path_text(notes)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("ERROR: ")) << run.err;
    EXPECT_EQ(run.out, "");
    std::ifstream in(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a workbook");
}

TEST_F(ShareStrings, NeedsItsInputAndTakesNoConversionArguments) {
    // In turn: no input, the subcommand named after other arguments, and one path more than input
    // and output. None of the files exists, yet the status must be 2 for bad usage and not 1 for a
    // failed run.
    for (const Strings& args : {Strings{"share-strings"},
                                Strings{"a.xlsx", "b.xlsx", "c.xlsx", "share-strings", "d.xlsx"},
                                Strings{"share-strings", "a.xlsx", "b.xlsx", "c.xlsx"}}) {
        // The cases have 1, 5 and 4 arguments, so the count is enough to tell which one failed.
        SCOPED_TRACE(args.size());
        EXPECT_EQ(run_cli(args).exit_code, 2);
    }
}

}  // namespace
