// The callbacks through which long work reports to whoever started it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace corvenna {

/// Takes one status line per call, a text without line breaks, on the thread that does the work.
/// A line that opens a stage ends with "..."; a detail line under a stage begins with two blanks.
using StatusCallback = std::function<void(const std::string& line)>;

/// Takes `done` of `total` units of one piece of work (rows, say), on the thread that does the
/// work; `done` never decreases and never exceeds `total`.
using CountCallback = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace corvenna
