// Faults of the file system during a run, forced through the file-system seam or a real limit
// on the size of written files: the inputs stay as they were, the output path holds the earlier
// file or the complete saved workbook, the failure reaches the caller once, and only the
// conversion's "{out}.tmp" may be left beside the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "bad_inputs.h"
#include "common/format.h"
#include "pipeline/run_pipeline.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/file_system.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using xlsx::fs::Operation;

const std::string PREVIOUS_OUTPUT = "the combined file of an earlier run";
const std::string SAVING_LINE = "Saving combined SAF file to combined ü.xlsx...";

#ifndef _WIN32
// Makes every write beyond `bytes` of a file fail as a full disk would, until destroyed.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void apply(rlim_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};
#endif

// A fault: a seam hook and a reaction to the status lines (which mark where the run is).
struct Fault {
    std::string name;
    std::function<void(Operation, const fs::path&)> hook;
    std::function<void(const std::string& status_line)> on_status;
};

class RunFault : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "inputs");
        fs::create_directory(output_dir());
        badinput::write_good_saf(saf_);
        badinput::write_good_forces(forces_);
        saf_bytes_ = testsupport::read_bytes(saf_);
        forces_bytes_ = testsupport::read_bytes(forces_);
    }
    void TearDown() override { xlsx::fs::set_fault_hook({}); }

    fs::path output_dir() const { return dir_.path() / "sortie"; }
    fs::path temp_file() const { return fs::path(out_).concat(".tmp"); }

    // Runs the pipeline with the fault in place; returns the failure's message ("" on success).
    std::string run_with(const Fault& fault) {
        testsupport::write_bytes(out_, PREVIOUS_OUTPUT);
        status_.clear();
        xlsx::fs::set_fault_hook(fault.hook);
        int failures = 0;
        std::string message;
        try {
            pipeline::run_pipeline(saf_, forces_, out_, [&](const std::string& line) {
                status_.push_back(line);
                if (fault.on_status) fault.on_status(line);
            });
        } catch (const std::exception& error) {
            ++failures;
            message = error.what();
        }
        xlsx::fs::set_fault_hook({});
        EXPECT_EQ(failures, 1) << "the run did not fail";
        EXPECT_EQ(testsupport::read_bytes(saf_), saf_bytes_);
        EXPECT_EQ(testsupport::read_bytes(forces_), forces_bytes_);
        // The failure is reported by the caller alone, not also as a status line.
        for (const std::string& line : status_)
            EXPECT_EQ(line.find(message), std::string::npos) << line;
        return message;
    }

    std::vector<std::string> output_listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(output_dir()))
            names.push_back(path_text(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir_;
    fs::path saf_ = dir_.path() / "inputs" / "Tower SAF.xlsx";
    fs::path forces_ = dir_.path() / "inputs" / "Tower Member Forces.xlsx";
    fs::path out_ = output_dir() / fs::path(u8"combined ü.xlsx");
    std::string saf_bytes_;
    std::string forces_bytes_;
    std::vector<std::string> status_;
};

// Throws as the operating system would for `operation` on paths that `applies` selects.
std::function<void(Operation, const fs::path&)> refuse(Operation operation,
                                                       std::function<bool(const fs::path&)> applies,
                                                       std::string system_text) {
    return [=](Operation op, const fs::path& path) {
        if (op == operation && applies(path)) {
            throw xlsx::IoError("Cannot write " + path_text(path) + ": " + system_text,
                                system_text);
        }
    };
}

TEST_F(RunFault, ASaveThatFailsLeavesTheEarlierOutputAndNoTemporaryFile) {
    std::vector<Fault> faults = {
        {"output folder not writable",
         refuse(
             Operation::open_for_writing,
             [&](const fs::path& p) { return p.parent_path() == output_dir(); },
             "Permission denied"),
         {}},
        {"rename over the output refused",
         refuse(
             Operation::replace_file, [&](const fs::path& p) { return p == out_; },
             "Device or resource busy"),
         {}},
    };
#ifndef _WIN32
    FileSizeLimit limit;
    faults.push_back({"disk full while the package is written", {}, [&](const std::string& line) {
                          if (line == SAVING_LINE) limit.apply(8 * 1024);
                      }});
#endif
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::string message = run_with(fault);
#ifndef _WIN32
        limit.apply(RLIM_INFINITY);
#endif
        EXPECT_NE(message.find(path_text(output_dir())), std::string::npos) << message;
        ASSERT_FALSE(status_.empty());
        EXPECT_EQ(status_.back(), SAVING_LINE);
        EXPECT_EQ(testsupport::read_bytes(out_), PREVIOUS_OUTPUT);
        EXPECT_EQ(output_listing(), std::vector<std::string>{"combined ü.xlsx"});
    }
}

TEST_F(RunFault, AConversionThatFailsLeavesTheSavedWorkbook) {
    int replacements = 0;
    std::vector<Fault> faults = {
        {"saved file cannot be opened again",
         refuse(
             Operation::open_for_reading, [&](const fs::path& p) { return p == out_; },
             "Input/output error"),
         {}},
        {"temporary file cannot be created",
         refuse(
             Operation::open_for_writing, [&](const fs::path& p) { return p == temp_file(); },
             "Permission denied"),
         {}},
        // The save renames once; the conversion's rename is the second.
        {"rename of the converted package refused",
         refuse(
             Operation::replace_file, [&](const fs::path&) { return ++replacements == 2; },
             "Permission denied"),
         {}},
    };
#ifndef _WIN32
    FileSizeLimit limit;
    faults.push_back(
        {"disk full part-way through the conversion", {}, [&](const std::string& line) {
             if (line.starts_with("  Found ")) limit.apply(2 * 1024);
         }});
#endif
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        replacements = 0;
        fs::remove(temp_file());
        const std::string message = run_with(fault);
#ifndef _WIN32
        limit.apply(RLIM_INFINITY);
#endif
        EXPECT_NE(message.find(path_text(output_dir())), std::string::npos) << message;
        ASSERT_FALSE(status_.empty());
        EXPECT_TRUE(
            status_.back().starts_with("  Found ") ||
            status_.back() ==
                "Converting string cells to shared-string format (required by KIRV Lorvane)...")
            << status_.back();

        // The complete workbook as saved, its text cells still inline.
        const xlsx::Workbook saved = xlsx::Workbook::load(out_);
        EXPECT_TRUE(saved.has_sheet("ResultInternalForce1D"));
        EXPECT_FALSE(saved.has_sheet("StructuralLoadCombination"));
        EXPECT_TRUE(checks::package_consistent(out_));
        EXPECT_FALSE(checks::all_text_cells_shared(out_));
        const std::vector<std::string> listing = output_listing();
        EXPECT_TRUE(listing == std::vector<std::string>{"combined ü.xlsx"} ||
                    listing == (std::vector<std::string>{"combined ü.xlsx", "combined ü.xlsx.tmp"}))
            << ::testing::PrintToString(listing);
    }
}

TEST_F(RunFault, ARefusedFinalRenameKeepsTheCompleteConvertedPackageBesideTheOutput) {
    int replacements = 0;
    run_with({"rename refused",
              refuse(
                  Operation::replace_file, [&](const fs::path&) { return ++replacements == 2; },
                  "Permission denied"),
              {}});
    ASSERT_TRUE(fs::exists(temp_file()));
    EXPECT_TRUE(checks::all_text_cells_shared(temp_file()));
    EXPECT_TRUE(checks::package_consistent(temp_file()));
    EXPECT_EQ(xlsx::Workbook::read_sheet_names(temp_file()),
              xlsx::Workbook::read_sheet_names(out_));
}

}  // namespace
