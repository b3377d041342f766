// What Windows does differently with files, run under Wine: outputs that another program holds
// open, and names outside the ANSI code page, passed to corvenna-cli and printed by it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "held_open.h"
#include "io/file_system.h"
#include "pipeline/run_pipeline.h"
#include "pipeline/summary.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using testsupport::read_bytes;
using testsupport::write_bytes;

// The message of the IoError that `action` throws; "" when it throws none.
template <typename Action>
std::string io_failure(Action action) {
    try {
        action();
    } catch (const io::IoError& error) {
        return error.what();
    }
    return "";
}

bool mentions(const std::string& message, const std::string& part) {
    return message.find(part) != std::string::npos;
}

// Excel holds the workbooks it shows open without sharing their deletion, so Windows refuses to
// replace them. (Windows also refuses a read-only target, which Wine replaces all the same: that
// case cannot be shown here.)
TEST(ReplacingTheOutput, AFileHeldOpenIsLeftAsItWasWithTheReason) {
    const testsupport::TempDir dir;
    const fs::path target = dir.file("Ergebnis Stütze.xlsx");
    const fs::path replacement = dir.file(".Ergebnis Stütze.xlsx.tmp");
    write_bytes(target, "the workbook the user has open");
    write_bytes(replacement, "the new package");
    {
        testsupport::HeldOpen hold(target);
        const std::string message = io_failure([&] { io::replace_file(replacement, target); });
        EXPECT_TRUE(message.starts_with("Cannot replace " + path_text(target) + ": ")) << message;
        EXPECT_TRUE(mentions(message, "open in another program")) << message;
        EXPECT_EQ(read_bytes(target), "the workbook the user has open");
        EXPECT_EQ(read_bytes(replacement), "the new package");
    }
    // Once the other program lets go, the same call succeeds.
    io::replace_file(replacement, target);
    EXPECT_EQ(read_bytes(target), "the new package");
    EXPECT_FALSE(fs::exists(replacement));
}

class WindowsRun : public ::testing::Test {
protected:
    // Inputs and output in folders whose names need more than the ANSI code page.
    void SetUp() override {
        fs::create_directories(inputs_);
        fixtures::write_workbook(saf_, fixtures::saf_workbook());
        fixtures::write_workbook(forces_, fixtures::forces_workbook());
    }

    testsupport::TempDir dir_;
    const fs::path inputs_ = dir_.file("Modell Ω 東京");
    const fs::path saf_ = inputs_ / fs::path(u8"Tower SAF Träger.xlsx");
    const fs::path forces_ = inputs_ / fs::path(u8"Schnittkräfte Σ.xlsx");
    const fs::path out_ = dir_.file("Résultats 東京") / fs::path(u8"Combiné Ω.xlsx");
};

TEST_F(WindowsRun, AnOutputHeldOpenFailsTheRunAndKeepsTheFile) {
    fs::create_directories(out_.parent_path());
    write_bytes(out_, "the workbook the user has open");
    const std::string saf_bytes = read_bytes(saf_);
    {
        testsupport::HeldOpen hold(out_);
        const std::string message = io_failure(
            [&] { pipeline::run_pipeline(saf_, forces_, out_, [](const std::string&) {}); });
        EXPECT_TRUE(mentions(message, path_text(out_))) << message;
        EXPECT_TRUE(mentions(message, "open in another program")) << message;
        EXPECT_EQ(read_bytes(out_), "the workbook the user has open");
        EXPECT_EQ(read_bytes(saf_), saf_bytes);
    }
    const pipeline::RunResult result =
        pipeline::run_pipeline(saf_, forces_, out_, [](const std::string&) {});
    EXPECT_EQ(result.rows_written, 3 * 4 * 5);
    EXPECT_EQ(xlsx::Workbook::read_sheet_names(out_).back(), "ResultInternalForce1D");
}

TEST_F(WindowsRun, TheCliTakesAndPrintsNamesBeyondTheAnsiCodePage) {
    const auto run = testsupport::run_program(
        CORVENNA_CLI, {path_text(saf_), path_text(forces_), path_text(out_)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out_));
    EXPECT_TRUE(mentions(run.out, "\u2714 Saved: " + pipeline::native_path_text(out_))) << run.out;
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(out_.parent_path())) left.push_back(entry);
    EXPECT_EQ(left, std::vector<fs::path>{out_});  // no temporary file stays beside the output
}

}  // namespace
