// Runs one measured job in its own process, so each run's peak resident memory is its own:
// either a function of this program in a forked child, or another program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

/// How a child ended, what it reported and what it cost.
struct ChildOutcome {
    bool succeeded = false;     ///< exited with status 0
    std::string report;         ///< what a forked job returned (or its error text)
    std::string failure;        ///< why it did not succeed: exit status, signal, time limit
    double wall_seconds = 0.0;  ///< from start to reaped, measured by the parent
    double cpu_seconds = 0.0;   ///< the child's user plus system time (all its threads)
    double peak_rss_mb = 0.0;   ///< the child's peak resident set (getrusage), MB (10^6 bytes)
};

/// Runs `job` in a forked child; its returned text (or the message of what it threw) comes
/// back as `report`. The child is killed after `timeout_seconds`.
ChildOutcome run_forked(const std::function<std::string()>& job, unsigned timeout_seconds);

/// Runs `argv` (argv[0] a path) with stdout and stderr going to `log`; killed after
/// `timeout_seconds`.
ChildOutcome run_program(const std::vector<std::string>& argv, const std::filesystem::path& log,
                         unsigned timeout_seconds);

}  // namespace bench
