#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "common/format.h"
#include "io/file_system.h"

namespace bench {

namespace {

constexpr double MB = 1e6;

/// A Markdown table whose columns are padded to their widest cell; the leading `text_columns`
/// are left-aligned, the numbers after them right-aligned.
class TextTable {
public:
    explicit TextTable(std::vector<std::string> headers, std::size_t text_columns = 1)
        : text_columns_(text_columns) {
        rows_.push_back(std::move(headers));
    }
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

    /// A row that only says "failed"; `reason` is printed under the table.
    void add_failure(const std::string& first_cell, const std::string& second_cell,
                     const std::string& reason) {
        const std::string mark = "failed (" + std::to_string(notes_.size() + 1) + ")";
        if (second_cell.empty()) {
            add({first_cell, mark});
        } else {
            add({first_cell, second_cell, mark});
        }
        notes_.push_back(reason.substr(0, reason.find('\n')));  // a user message's first line
    }

    void print() const {
        std::vector<std::size_t> widths(rows_.front().size(), 3);
        for (const auto& row : rows_) {
            for (std::size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        }
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            print_row(rows_[r], widths);
            if (r == 0) print_rule(widths);
        }
        std::printf("\n");
        for (std::size_t n = 0; n < notes_.size(); ++n) {
            std::printf("(%zu) %s\n", n + 1, notes_[n].c_str());
        }
        if (!notes_.empty()) std::printf("\n");
    }

private:
    void print_row(const std::vector<std::string>& row,
                   const std::vector<std::size_t>& widths) const {
        std::printf("|");
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string cell = c < row.size() ? row[c] : "";
            const int width = static_cast<int>(widths[c]);
            if (c < text_columns_) {
                std::printf(" %-*s |", width, cell.c_str());
            } else {
                std::printf(" %*s |", width, cell.c_str());
            }
        }
        std::printf("\n");
    }

    void print_rule(const std::vector<std::size_t>& widths) const {
        std::printf("|");
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::printf("%s%s|", std::string(widths[c] + 1, '-').c_str(),
                        c < text_columns_ ? "-" : ":");
        }
        std::printf("\n");
    }

    std::size_t text_columns_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> notes_;
};

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// Seconds with three significant figures at most, so 0.0421 and 12.3 both read well.
std::string seconds_text(double seconds) {
    return fixed(seconds, seconds < 1.0 ? 3 : seconds < 10.0 ? 2 : 1);
}

std::vector<const RunSample*> succeeded(const std::vector<RunSample>& samples) {
    std::vector<const RunSample*> good;
    for (const auto& sample : samples) {
        if (sample.succeeded) good.push_back(&sample);
    }
    return good;
}

std::vector<double> collect(const std::vector<const RunSample*>& samples,
                            const std::function<double(const RunSample&)>& field) {
    std::vector<double> values;
    for (const RunSample* sample : samples) values.push_back(field(*sample));
    return values;
}

double stage_seconds(const RunSample& sample, const std::string& name) {
    for (const StageTime& stage : sample.stages) {
        if (stage.name == name) return stage.seconds;
    }
    return 0.0;
}

std::string first_failure(const std::vector<RunSample>& samples) {
    for (const auto& sample : samples) {
        if (!sample.succeeded) return sample.failure;
    }
    return {};
}

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    }
    return "unknown CPU";
}

void print_machine(int runs, double load_at_start) {
    std::printf(
        "Machine: %s, %u cores, the runs on %u of them (taskset), load average %.1f before the "
        "runs and %.1f after. Medians of %d runs each.\n\n",
        cpu_model().c_str(), std::thread::hardware_concurrency(), io::usable_cores(), load_at_start,
        load_average(), runs);
}

// Median over the rounds of each run's wall time against the limit measured in the same round:
// a machine whose speed drifts between rounds disturbs it less than the ratio of the medians.
double per_round_ratio(const std::vector<RunSample>& samples, const LimitMeasure& limit) {
    const std::vector<double> limits = limit.total_seconds();
    std::vector<double> ratios;
    for (std::size_t round = 0; round < std::min(samples.size(), limits.size()); ++round) {
        if (samples[round].succeeded && limits[round] > 0)
            ratios.push_back(samples[round].wall_seconds / limits[round]);
    }
    return median(ratios);
}

void print_end_to_end(const std::vector<SizeResult>& results) {
    std::printf(
        "End to end (wall time; the limit: libdeflate level 6, one thread, inflating "
        "both inputs and deflating the output once; x limit per round: the median over the "
        "rounds of each run against the limit measured in its own round; CPU s: user plus "
        "system time of the run's process, all threads, which a busy machine inflates less "
        "than wall time)\n\n");
    TextTable table(
        {"force rows", "front end", "median s", "min-max s", "rows/s", "peak RSS MB", "limit s",
         "x limit", "x limit per round", "CPU s", "limit CPU s", "CPU x limit"},
        2);
    for (const SizeResult& result : results) {
        const double limit = result.limit ? median(result.limit->total_seconds()) : 0.0;
        const double limit_cpu = result.limit ? median(result.limit->cpu_seconds) : 0.0;
        const std::string rows = corvenna::with_thousands(result.size);
        for (const auto& [name, samples] : {std::pair{"in-process", &result.in_process},
                                            std::pair{"corvenna-cli", &result.cli}}) {
            if (samples->empty()) continue;
            const auto good = succeeded(*samples);
            if (good.empty()) {
                table.add_failure(rows, name, first_failure(*samples));
                continue;
            }
            const auto walls = collect(good, [](const RunSample& s) { return s.wall_seconds; });
            const double wall = median(walls);
            const auto [low, high] = std::minmax_element(walls.begin(), walls.end());
            const double rss =
                median(collect(good, [](const RunSample& s) { return s.peak_rss_mb; }));
            const double cpu =
                median(collect(good, [](const RunSample& s) { return s.cpu_seconds; }));
            table.add({rows, name, seconds_text(wall),
                       seconds_text(*low) + "-" + seconds_text(*high),
                       corvenna::with_thousands(
                           static_cast<std::int64_t>(static_cast<double>(result.size) / wall)),
                       fixed(rss, 0), limit > 0 ? seconds_text(limit) : "-",
                       limit > 0 ? fixed(wall / limit, 2) : "-",
                       result.limit ? fixed(per_round_ratio(*samples, *result.limit), 2) : "-",
                       seconds_text(cpu), limit > 0 ? seconds_text(limit_cpu) : "-",
                       limit > 0 ? fixed(cpu / limit_cpu, 2) : "-"});
        }
    }
    table.print();
}

void print_stages(const std::vector<SizeResult>& results) {
    std::printf(
        "Stages, in-process (median seconds; from the arrival of each stage's status "
        "line to the next)\n\n");
    std::vector<std::string> headers = {"force rows"};
    for (const auto& name : stage_names()) headers.push_back(name);
    headers.push_back("sum");
    TextTable table(headers);
    for (const SizeResult& result : results) {
        const auto good = succeeded(result.in_process);
        if (good.empty()) continue;
        std::vector<std::string> row = {corvenna::with_thousands(result.size)};
        double sum = 0.0;
        for (const auto& name : stage_names()) {
            const double seconds =
                median(collect(good, [&](const RunSample& s) { return stage_seconds(s, name); }));
            sum += seconds;
            row.push_back(seconds_text(seconds));
        }
        row.push_back(seconds_text(sum));
        table.add(row);
    }
    table.print();
}

void print_limit(const std::vector<SizeResult>& results) {
    std::printf(
        "The limit measure and the output's size (the output against its parts "
        "deflated by zlib level 6)\n\n");
    TextTable table({"force rows", "input XML MB", "output XML MB", "inflate s", "deflate s",
                     "limit s", "output MB", "zlib-6 parts MB", "size ratio"});
    for (const SizeResult& result : results) {
        const std::string rows = corvenna::with_thousands(result.size);
        if (!result.limit) {
            table.add_failure(rows, "", result.limit_failure);
            continue;
        }
        const LimitMeasure& limit = *result.limit;
        table.add({rows, fixed(static_cast<double>(limit.input_content_bytes) / MB, 1),
                   fixed(static_cast<double>(limit.output_content_bytes) / MB, 1),
                   seconds_text(median(limit.inflate_seconds)),
                   seconds_text(median(limit.deflate_seconds)),
                   seconds_text(median(limit.total_seconds())),
                   fixed(static_cast<double>(limit.output_file_bytes) / MB, 1),
                   fixed(static_cast<double>(limit.output_zlib6_bytes) / MB, 1),
                   fixed(static_cast<double>(limit.output_file_bytes) /
                             static_cast<double>(limit.output_zlib6_bytes),
                         3)});
    }
    table.print();
}

void print_floor(const std::vector<SizeResult>& results) {
    std::printf(
        "The floor on these cores (the converter's own code, each step alone, median of 3: "
        "inflating the forces sheet, reading its rows, deflating the output's largest part)\n\n");
    TextTable table(
        {"force rows", "inflate sheet s", "read rows s", "deflate result sheet s", "sum s"});
    for (const SizeResult& result : results) {
        const std::string rows = corvenna::with_thousands(result.size);
        if (!result.floor) {
            table.add_failure(rows, "", result.floor_failure);
            continue;
        }
        const FloorMeasure& floor = *result.floor;
        const double read = median(floor.read_rows_seconds);
        const double deflate = median(floor.deflate_seconds);
        table.add({rows, seconds_text(median(floor.inflate_seconds)), seconds_text(read),
                   seconds_text(deflate), seconds_text(read + deflate)});
    }
    table.print();
}

}  // namespace

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double load_average() {
    double load[3] = {0, 0, 0};
    return getloadavg(load, 3) > 0 ? load[0] : 0.0;
}

void print_report(const std::vector<SizeResult>& results, int runs, double load_at_start) {
    print_machine(runs, load_at_start);
    print_end_to_end(results);
    print_stages(results);
    print_limit(results);
    print_floor(results);
}

}  // namespace bench
