#include "stage_times.h"

#include <algorithm>
#include <array>
#include <utility>

namespace bench {

namespace {

/// Opening-line prefixes and the stage each one belongs to.
const std::array<std::pair<std::string_view, std::string_view>, 8> OPENINGS = {{
    {"Checking input files", "load SAF"},
    {"Updating StructuralCurveMember", "SAF edits"},
    {"Building member and load-combination", "SAF edits"},
    {"Reading and transforming member forces", "read forces"},
    {"Writing ResultInternalForce1D", "result sheet"},
    {"Resyncing Excel table ranges", "resync"},
    {"Saving combined SAF file", "save"},
    {"Converting string cells", "shared strings"},
}};

bool opens_stage(std::string_view line) {
    return !line.empty() && line.front() != ' ' && line.size() >= 3 &&
           line.substr(line.size() - 3) == "...";
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

const std::vector<std::string>& stage_names() {
    static const std::vector<std::string> names = {
        "load SAF", "SAF edits", "read forces", "result sheet", "resync", "save", "shared strings"};
    return names;
}

std::string stage_name(std::string_view opening_line) {
    for (const auto& [prefix, name] : OPENINGS) {
        if (opening_line.substr(0, prefix.size()) == prefix) return std::string(name);
    }
    return std::string(opening_line);
}

std::vector<StageTime> stage_times(const std::vector<TimedLine>& lines, Clock::time_point start,
                                   Clock::time_point end) {
    std::vector<StageTime> stages;
    std::string current;
    Clock::time_point since = start;
    const auto close_current = [&](Clock::time_point at) {
        if (current.empty()) return;
        const auto found = std::find_if(stages.begin(), stages.end(),
                                        [&](const StageTime& s) { return s.name == current; });
        const double seconds = seconds_between(since, at);
        if (found == stages.end()) {
            stages.push_back({current, seconds});
        } else {
            found->seconds += seconds;
        }
        since = at;
    };
    for (const TimedLine& line : lines) {
        if (line.text == "Done.") {
            close_current(line.at);
            current.clear();
        } else if (opens_stage(line.text)) {
            if (current.empty() && stages.empty()) {
                current = stage_name(line.text);  // the first stage also takes the time before it
                continue;
            }
            close_current(line.at);
            current = stage_name(line.text);
        }
    }
    close_current(end);
    return stages;
}

}  // namespace bench
