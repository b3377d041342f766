// A run killed at any point (SIGKILL, as a crash, a closed window or a power cut would stop it)
// leaves the output path as it was before the run or holding the complete workbook, never a
// partial or unconverted one. corvenna-cli is killed on each of its status lines as they arrive
// and after a few delays, over no file and over an earlier one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "common/format.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "xlsx/zip/zip_reader.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;
using std::chrono::milliseconds;

const std::string EARLIER_OUTPUT = "the combined file of an earlier run";
constexpr milliseconds LINE_WAIT{120'000};

// The entries of a package and their contents, in archive order.
using Contents = std::vector<std::pair<std::string, std::string>>;

Contents contents_of(const fs::path& package) {
    const xlsx::ZipReader zip(package);
    Contents contents;
    for (const std::string& name : zip.entry_names()) contents.emplace_back(name, zip.read(name));
    return contents;
}

// "" when both packages hold the same entries with the same contents, else the first difference.
std::string first_difference(const Contents& got, const Contents& expected) {
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        if (i >= got.size()) return "missing the entry " + expected[i].first;
        if (i >= expected.size()) return "an extra entry " + got[i].first;
        if (got[i].first != expected[i].first)
            return "the entry " + got[i].first + " in place of " + expected[i].first;
        if (got[i].second != expected[i].second) return "other content in " + got[i].first;
    }
    return "";
}

// Where a run is killed: after its status line number `line` (0-based), or after a delay.
struct KillPoint {
    std::string name;
    std::optional<std::size_t> line;
    milliseconds delay{0};
};

class KilledRun : public ::testing::Test {
protected:
    // 1,000 members × 20 combinations × 5 sections: 100,000 force rows, written once.
    static void SetUpTestSuite() {
        inputs_ = new testsupport::TempDir();
        fixtures::SafModel saf;
        saf.members = 1000;
        saf.load_cases = 3;
        saf.combinations = 20;
        fixtures::ForcesModel forces;
        forces.members = 1000;
        forces.combinations = 20;
        forces.sections = 5;
        fixtures::write_workbook(saf_path(), fixtures::saf_workbook(saf));
        fixtures::write_workbook(forces_path(), fixtures::forces_workbook(forces));
    }
    static void TearDownTestSuite() {
        delete inputs_;
        inputs_ = nullptr;
    }
    static fs::path saf_path() { return inputs_->file("Tower SAF.xlsx"); }
    static fs::path forces_path() { return inputs_->file("Tower Forces.xlsx"); }

    fs::path out_folder() const { return dir_.path(); }

    testsupport::ChildProcess start() const {
        return testsupport::ChildProcess(
            CORVENNA_CLI, {path_text(saf_path()), path_text(forces_path()), path_text(out_)});
    }

    // Names in the output folder other than the output and, unless `temps_too`, our temporary
    // files (which a SIGKILL leaves: no handler runs).
    std::vector<std::string> strangers(bool temps_too = false) const {
        const std::string ours = "." + path_text(out_.filename()) + ".corvenna-";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_folder())) {
            const std::string name = path_text(entry.path().filename());
            if (entry.path() == out_) continue;
            if (temps_too || !(name.starts_with(ours) && name.ends_with(".tmp")))
                names.push_back(name);
        }
        return names;
    }

    // The status lines of a whole run, whose output is then the complete workbook.
    std::vector<std::string> complete_run() const {
        std::vector<std::string> lines;
        testsupport::ChildProcess run = start();
        while (const auto line = run.read_line(LINE_WAIT)) lines.push_back(*line);
        EXPECT_EQ(run.wait(), 0);
        return lines;
    }

    static testsupport::TempDir* inputs_;
    testsupport::TempDir dir_;
    fs::path out_ = dir_.file("Combined \xc3\xbc.xlsx");
};

testsupport::TempDir* KilledRun::inputs_ = nullptr;

TEST_F(KilledRun, TheOutputPathHoldsWhatItHeldBeforeOrTheCompleteWorkbook) {
    // A run to its end: its status lines are the kill points, its output the complete workbook.
    std::vector<std::string> lines;
    {
        testsupport::ChildProcess run = start();
        while (const auto line = run.read_line(LINE_WAIT)) lines.push_back(*line);
        ASSERT_EQ(run.wait(), 0);
    }
    ASSERT_NE(std::find(lines.begin(), lines.end(), "Done."), lines.end());
    EXPECT_TRUE(checks::all_text_cells_shared(out_));
    EXPECT_TRUE(checks::package_consistent(out_));
    const Contents complete = contents_of(out_);

    std::vector<KillPoint> points;
    for (std::size_t i = 0; i < lines.size() && lines[i] != "Done."; ++i)
        points.push_back({"on \"" + lines[i] + "\"", i});
    for (const int delay : {50, 150, 300, 600})
        points.push_back(
            {"after " + std::to_string(delay) + " ms", std::nullopt, milliseconds(delay)});

    int left_as_before = 0;
    int complete_outputs = 0;
    for (const KillPoint& point : points) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(point.name + (earlier ? ", over an earlier file" : ", over no file"));
            fs::remove(out_);
            if (earlier) testsupport::write_bytes(out_, EARLIER_OUTPUT);
            {
                testsupport::ChildProcess run = start();
                if (point.line) {
                    for (std::size_t i = 0; i <= *point.line; ++i)
                        ASSERT_TRUE(run.read_line(LINE_WAIT));
                } else {
                    std::this_thread::sleep_for(point.delay);
                }
                run.kill();
            }
            EXPECT_EQ(strangers(), std::vector<std::string>{});
            const bool exists = fs::exists(out_);
            if ((earlier && exists && testsupport::read_bytes(out_) == EARLIER_OUTPUT) ||
                (!earlier && !exists)) {
                ++left_as_before;
                continue;
            }
            ASSERT_TRUE(exists) << "the earlier file is gone";
            ++complete_outputs;
            EXPECT_EQ(first_difference(contents_of(out_), complete), "");
        }
    }
    // The kills fell on both sides of the moment the output is replaced.
    EXPECT_GT(left_as_before, 0);
    EXPECT_GT(complete_outputs, 0);

    // What the SIGKILLs left beside the output (no handler runs for it) goes with the next run.
    complete_run();
    EXPECT_EQ(strangers(true), std::vector<std::string>{});
}

// SIGINT, SIGTERM and SIGHUP (a terminal's Ctrl+C, a shutdown, a closed terminal) end a run as
// they would, and its temporary file goes with it: each is sent as soon as the file is there
// (a save may still finish first: the output is then the complete workbook, and nothing is left).
TEST_F(KilledRun, SignalsThatCanBeHandledLeaveNoTemporaryFile) {
    complete_run();
    const Contents complete = contents_of(out_);
    int interrupted = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const milliseconds after : {milliseconds(0), milliseconds(2)}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", " + std::to_string(after.count()) +
                         " ms into the save");
            testsupport::write_bytes(out_, EARLIER_OUTPUT);
            {
                ASSERT_EQ(strangers(true), std::vector<std::string>{});
                testsupport::ChildProcess run = start();
                const auto deadline = std::chrono::steady_clock::now() + LINE_WAIT;
                while (strangers(true).empty() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(milliseconds(1));
                ASSERT_FALSE(strangers(true).empty()) << "the run wrote no temporary file";
                std::this_thread::sleep_for(after);
                run.kill(signal);
                if (run.wait() == -1) ++interrupted;
            }
            EXPECT_EQ(strangers(true), std::vector<std::string>{});
            if (testsupport::read_bytes(out_) != EARLIER_OUTPUT) {
                EXPECT_EQ(first_difference(contents_of(out_), complete), "");
            }
        }
    }
    // The signals came while the file was being written, not only after the run.
    EXPECT_GT(interrupted, 0);
}

// A reader of the status lines that goes away (`corvenna-cli ... | head -n 3`) does not stop the
// conversion: it finishes, says so by its exit code, and leaves nothing beside its output.
TEST_F(KilledRun, AClosedOutputPipeDoesNotStopTheRun) {
    const std::vector<std::string> lines = complete_run();
    const Contents complete = contents_of(out_);
    fs::remove(out_);
    testsupport::ChildProcess run = start();
    ASSERT_TRUE(run.read_line(LINE_WAIT));
    run.close_output();
    EXPECT_EQ(run.wait(), 0);
    ASSERT_TRUE(fs::exists(out_));
    EXPECT_EQ(first_difference(contents_of(out_), complete), "");
    EXPECT_EQ(strangers(true), std::vector<std::string>{});
}

}  // namespace
