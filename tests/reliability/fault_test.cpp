// Faults during the one pass that writes the output, forced through the file-system seam, a real
// limit on the size of written files or a failing status sink: the inputs stay as they were, the
// output path holds what it held before, no file of ours is left beside it, the failure reaches
// the caller once, and a failure of the file system names the output the user chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "bad_inputs.h"
#include "common/format.h"
#include "io/file_system.h"
#include "pipeline/run_pipeline.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using io::Operation;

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
    std::vector<std::string> last_lines;  ///< starts of the last status line that may come
    bool names_output = true;  ///< an input/output failure, whose message names the output
};

struct SinkFailure : std::runtime_error {
    SinkFailure() : std::runtime_error("the status sink failed") {}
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
    void TearDown() override { io::set_fault_hook({}); }

    fs::path output_dir() const { return dir_.path() / "sortie"; }

    // Runs the pipeline with the fault in place; returns the failure's message.
    std::string run_with(const Fault& fault) {
        status_.clear();
        io::set_fault_hook(fault.hook);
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
        io::set_fault_hook({});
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
            throw io::IoError("Cannot write " + path_text(path) + ": " + system_text, system_text);
        }
    };
}

TEST_F(RunFault, AFailedSaveLeavesTheOutputPathAsItWasAndNothingOfOursBesideIt) {
    std::vector<Fault> faults = {
        {"output folder not writable",
         refuse(
             Operation::open_for_writing,
             [&](const fs::path& p) { return p.parent_path() == output_dir(); },
             "Permission denied"),
         {},
         {SAVING_LINE}},
        {"rename over the output refused",
         refuse(
             Operation::replace_file, [&](const fs::path& p) { return p == out_; },
             "Device or resource busy"),
         {},
         {"  Found "}},
        {"status sink fails as the conversion begins",
         {},
         [](const std::string& line) {
             if (line.starts_with("Converting string cells")) throw SinkFailure();
         },
         {"Converting string cells"},
         false},
        {"status sink fails once every worksheet is written",
         {},
         [](const std::string& line) {
             if (line.starts_with("  Found ")) throw SinkFailure();
         },
         {"  Found "},
         false},
    };
#ifndef _WIN32
    FileSizeLimit limit;
    faults.push_back({"disk full while the package is written",
                      {},
                      [&](const std::string& line) {
                          if (line == SAVING_LINE) limit.apply(8 * 1024);
                      },
                      // where the disk fills depends on how much the writer buffers
                      {"Converting string cells", "  Found "}});
#endif
    for (const Fault& fault : faults) {
        for (const bool earlier_output : {true, false}) {
            SCOPED_TRACE(fault.name + (earlier_output ? ", over an earlier output" : ""));
            fs::remove(out_);
            if (earlier_output) testsupport::write_bytes(out_, PREVIOUS_OUTPUT);
            const std::string message = run_with(fault);
#ifndef _WIN32
            limit.apply(RLIM_INFINITY);
#endif
            if (fault.names_output) {
                // The output the user chose, never our temporary file beside it.
                EXPECT_NE(message.find(path_text(out_)), std::string::npos) << message;
                EXPECT_EQ(message.find(".corvenna-"), std::string::npos) << message;
            }
            ASSERT_FALSE(status_.empty());
            EXPECT_TRUE(std::any_of(
                fault.last_lines.begin(), fault.last_lines.end(),
                [&](const std::string& start) { return status_.back().starts_with(start); }))
                << status_.back();
            if (earlier_output) {
                EXPECT_EQ(testsupport::read_bytes(out_), PREVIOUS_OUTPUT);
                EXPECT_EQ(output_listing(), std::vector<std::string>{"combined ü.xlsx"});
            } else {
                EXPECT_EQ(output_listing(), std::vector<std::string>{});
            }
        }
    }
}

}  // namespace
