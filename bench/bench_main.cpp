// corvenna-bench: converts generated input pairs of the given sizes several times, in-process
// and through corvenna-cli, measures the compression limit of the same data, and prints medians.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "report.h"

namespace {

namespace fs = std::filesystem;

// Sizes are written as plain digits, so the stem "saf" and size 1000 give saf_1000.xlsx in dir.
// Inputs, outputs and the existence check in main all build their names here, which keeps them in
// step.
fs::path sized(const fs::path& dir, const char* stem, std::int64_t size) {
    return dir / (std::string(stem) + "_" + std::to_string(size) + ".xlsx");
}

// Progress goes to stderr, which leaves stdout to the report. A failed run prints its failure text
// instead of the timings.
void log_run(std::int64_t size, const char* front_end, int run, const bench::RunSample& sample) {
    if (sample.succeeded) {
        std::fprintf(stderr, "  %lld rows, %s run %d: %.3f s, peak RSS %.0f MB\n",
                     static_cast<long long>(size), front_end, run, sample.wall_seconds,
                     sample.peak_rss_mb);
    } else {
        std::fprintf(stderr, "  %lld rows, %s run %d failed: %s\n", static_cast<long long>(size),
                     front_end, run, sample.failure.c_str());
    }
}

// The limit for the output a run left, measured once, added to the rounds before.
void measure_limit_round(const bench::ConversionFiles& files, std::int64_t size, unsigned timeout,
                         bench::SizeResult& result) {
    // One failure ends the limit measure for this size: later rounds return here, so a partly
    // filled series is never continued.
    if (!result.limit_failure.empty()) return;
    try {
        if (!fs::exists(files.out)) throw std::runtime_error("no run left an output");
        // In a child of its own, like the runs: the buffers of every part, held here, would be
        // inherited by the in-process runs forked later.
        const bench::ChildOutcome child = bench::run_forked(
            [&] {
                return bench::measure_limit({files.saf, files.forces}, files.out, 1).to_text();
            },
            timeout);
        // The child sends either its numbers or its error text through report, so the message
        // joins both: failure says how the child ended, report says why.
        if (!child.succeeded) throw std::runtime_error(child.failure + " " + child.report);
        const bench::LimitMeasure round = bench::LimitMeasure::from_text(child.report);
        // The first round supplies the byte counts as well as the times. Later rounds add their
        // times alone, one entry per round, so entry i belongs to round i + 1.
        if (!result.limit) {
            result.limit = round;
        } else {
            result.limit->append_repeats(round);
        }
        // The child measured with one repeat, so front() is this round's whole result.
        std::fprintf(stderr, "  %lld rows, limit measure: %.3f s\n", static_cast<long long>(size),
                     round.total_seconds().front());
    } catch (const std::exception& error) {
        // Rounds that were already measured are dropped too. The report then finds no limit and
        // prints limit_failure in its place, rather than a median over fewer rounds.
        result.limit.reset();
        result.limit_failure = error.what();
        std::fprintf(stderr, "  %lld rows, limit measure failed: %s\n",
                     static_cast<long long>(size), error.what());
    }
}

// The floor on the cores the benchmark runs on, measured once after the rounds, in a child of
// its own like the limit.
void measure_floor(const bench::ConversionFiles& files, std::int64_t size, unsigned timeout,
                   bench::SizeResult& result) {
    // A failure is recorded in floor_failure and not passed on, so the run timings of this size
    // still reach the report.
    try {
        if (!fs::exists(files.out)) throw std::runtime_error("no run left an output");
        // The 3 repeats match the "median of 3" in the heading that the report prints over the
        // floor table. Change both together.
        const bench::ChildOutcome child = bench::run_forked(
            [&] { return bench::measure_floor(files.forces, files.out, 3).to_text(); }, timeout);
        if (!child.succeeded) throw std::runtime_error(child.failure + " " + child.report);
        result.floor = bench::FloorMeasure::from_text(child.report);
        std::fprintf(stderr, "  %lld rows, floor measured\n", static_cast<long long>(size));
    } catch (const std::exception& error) {
        result.floor_failure = error.what();
        std::fprintf(stderr, "  %lld rows, floor measure failed: %s\n",
                     static_cast<long long>(size), error.what());
    }
}

// Rounds of an in-process run, a command-line run and the limit, one after the other, so that a
// machine whose speed drifts during the measurement weighs on all three alike.
bench::SizeResult measure_size(const fs::path& dir, std::int64_t size, int runs,
                               const fs::path& cli, unsigned timeout) {
    bench::SizeResult result;
    result.size = size;
    const bench::ConversionFiles files{sized(dir, "saf", size), sized(dir, "forces", size),
                                       sized(dir, "combined", size)};
    bench::ConversionFiles cli_files = files;
    // The command-line run writes to a file of its own, so neither front end overwrites the
    // other's output.
    cli_files.out = sized(dir, "combined_cli", size);
    const fs::path log = dir / ("cli_" + std::to_string(size) + ".log");
    bool in_process_failed = false;
    // Without a cli path the command-line side counts as failed from the start. The loop condition
    // then depends on the in-process side alone, and result.cli stays empty, which the report
    // takes as no row to print.
    bool cli_failed = cli.empty();
    // A front end that fails once is not run again for this size, while the other carries on. The
    // loop ends early when neither is left, for example after round 1 of 3 if both fail there.
    for (int run = 1; run <= runs && !(in_process_failed && cli_failed); ++run) {
        if (!in_process_failed) {
            result.in_process.push_back(bench::run_in_process(files, timeout));
            log_run(size, "in-process", run, result.in_process.back());
            const auto& sample = result.in_process.back();
            in_process_failed = !sample.succeeded;
            // A count that differs from the input's is worth a note but not a failure: the sample
            // still enters the medians.
            if (sample.succeeded && sample.rows_written != sample.force_rows) {
                std::fprintf(stderr, "  note: %lld of %lld force rows written\n",
                             static_cast<long long>(sample.rows_written),
                             static_cast<long long>(sample.force_rows));
            }
        }
        if (!cli_failed) {
            result.cli.push_back(bench::run_cli(cli, cli_files, log, timeout));
            log_run(size, "corvenna-cli", run, result.cli.back());
            cli_failed = !result.cli.back().succeeded;
        }
        // The limit and the floor read files.out. If no in-process output is there, the
        // command-line output takes its place so both can still be measured.
        if (!fs::exists(files.out) && fs::exists(cli_files.out))
            fs::copy_file(cli_files.out, files.out);
        // This comes after the runs because it deflates the output they leave. It is called once
        // per round, which lets the report pair run i with limit i.
        measure_limit_round(files, size, timeout, result);
    }
    // Called even when the rounds ended early, since it checks for the output itself and records
    // its own failure.
    measure_floor(files, size, timeout, result);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times the conversion of generated input pairs against the compression limit"};
    std::vector<std::int64_t> sizes;
    fs::path dir = "bench/out";
    fs::path cli;
    int runs = 3;
    unsigned timeout = 900;
    app.add_option("sizes", sizes,
                   "Force rows of each input pair (files saf_N.xlsx, forces_N.xlsx)")
        ->required();
    app.add_option("--dir", dir, "Folder of the input pairs and the outputs")
        ->check(CLI::ExistingDirectory);
    app.add_option("--cli", cli, "corvenna-cli to time as well")->check(CLI::ExistingFile);
    // At least one run is required, because the limit and the floor need an output to work on.
    app.add_option("--runs", runs, "Runs per size and front end")->check(CLI::Range(1, 50));
    app.add_option("--timeout", timeout, "Seconds after which a run is stopped");
    // On a bad option or a request for help this macro returns from main with CLI11's exit code,
    // so nothing below runs.
    CLI11_PARSE(app, argc, argv);

    try {
        // Read before the first run, so that the benchmark's own work does not count in it. The
        // report sets it beside a second reading taken at the end.
        const double load_at_start = bench::load_average();
        std::vector<bench::SizeResult> results;
        for (const std::int64_t size : sizes) {
            for (const char* stem : {"saf", "forces"}) {
                // Both files of the pair must exist before a size is measured. The exception
                // reaches the handler below, which prints the path and ends with status 1.
                if (!fs::exists(sized(dir, stem, size))) {
                    throw std::runtime_error("missing input " + sized(dir, stem, size).string() +
                                             " (generate it with corvenna-bench-generate)");
                }
            }
            std::fprintf(stderr, "Measuring %lld force rows...\n", static_cast<long long>(size));
            results.push_back(measure_size(dir, size, runs, cli, timeout));
        }
        std::printf("\n");
        bench::print_report(results, runs, load_at_start);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvenna-bench: %s\n", error.what());
        return 1;
    }
    // Failed runs that were recorded in the results do not change the exit status; they show up as
    // failed rows in the tables.
    return 0;
}
