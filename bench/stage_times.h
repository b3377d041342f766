// Per-stage times of a run, taken from the arrival times of its status lines: a line that opens
// a stage ends with "..." and does not start with a blank; the stage lasts until the next one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

/// A status line and when it arrived.
struct TimedLine {
    Clock::time_point at;
    std::string text;
};

/// Seconds spent in one named stage of a run.
struct StageTime {
    std::string name;
    double seconds = 0.0;
};

/// The benchmark's stage names in run order: "load SAF", "SAF edits", "read forces",
/// "result sheet", "resync", "save", "shared strings".
const std::vector<std::string>& stage_names();

/// The stage name of an opening line; the line itself for a stage this list does not know.
std::string stage_name(std::string_view opening_line);

/// Stage times of a run that started at `start` and returned at `end`; time before the first
/// line counts to the first stage, the final "Done." line closes the last one. Stages sharing a
/// name are added up; the order is that of first appearance.
std::vector<StageTime> stage_times(const std::vector<TimedLine>& lines, Clock::time_point start,
                                   Clock::time_point end);

}  // namespace bench
