#include "pipeline_runs.h"

#include <sstream>

#include "child_process.h"
#include "pipeline/run_pipeline.h"

namespace bench {

namespace {

/// Removes what an earlier run left, so each run writes its output from nothing.
void remove_output(const std::filesystem::path& out) { std::filesystem::remove(out); }

/// The child's side: runs the pipeline and reports "key<TAB>value" lines.
std::string convert_and_report(const ConversionFiles& files) {
    std::vector<TimedLine> lines;
    std::size_t last_progress = 0;
    const auto start = Clock::now();
    const pipeline::RunResult result = pipeline::run_pipeline(
        files.saf, files.forces, files.out,
        [&](const std::string& line) {
            lines.push_back({Clock::now(), line});
        },
        [&](const pipeline::Progress& progress) { last_progress = progress.done; });
    const auto end = Clock::now();
    std::ostringstream report;
    report.precision(9);
    report << "wall\t" << std::chrono::duration<double>(end - start).count() << '\n'
           << "force_rows\t" << result.force_rows << '\n'
           << "rows_written\t" << result.rows_written << '\n';
    for (const StageTime& stage : stage_times(lines, start, end)) {
        report << "stage\t" << stage.name << '\t' << stage.seconds << '\n';
    }
    return report.str();
}

/// The parent's side: reads the child's report into the sample.
void read_report(const std::string& report, RunSample& sample) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        std::getline(fields, key, '\t');
        if (key == "wall") {
            fields >> sample.wall_seconds;
        } else if (key == "force_rows") {
            fields >> sample.force_rows;
        } else if (key == "rows_written") {
            fields >> sample.rows_written;
        } else if (key == "stage") {
            StageTime stage;
            std::getline(fields, stage.name, '\t');
            fields >> stage.seconds;
            sample.stages.push_back(stage);
        }
    }
}

}  // namespace

RunSample run_in_process(const ConversionFiles& files, unsigned timeout_seconds) {
    remove_output(files.out);
    const ChildOutcome outcome =
        run_forked([&] { return convert_and_report(files); }, timeout_seconds);
    RunSample sample;
    sample.succeeded = outcome.succeeded;
    sample.failure = outcome.failure;
    sample.peak_rss_mb = outcome.peak_rss_mb;
    sample.cpu_seconds = outcome.cpu_seconds;
    if (outcome.succeeded) read_report(outcome.report, sample);
    return sample;
}

RunSample run_cli(const std::filesystem::path& cli, const ConversionFiles& files,
                  const std::filesystem::path& log, unsigned timeout_seconds) {
    remove_output(files.out);
    const ChildOutcome outcome =
        run_program({cli.string(), files.saf.string(), files.forces.string(), files.out.string()},
                    log, timeout_seconds);
    RunSample sample;
    sample.succeeded = outcome.succeeded;
    sample.failure = outcome.failure;
    sample.wall_seconds = outcome.wall_seconds;
    sample.cpu_seconds = outcome.cpu_seconds;
    sample.peak_rss_mb = outcome.peak_rss_mb;
    return sample;
}

}  // namespace bench
