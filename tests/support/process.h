// Runs an outside program (schema validator, python3, LibreOffice) without a shell, so paths
// with blanks, quotes and non-ASCII letters pass through as they are.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exit_code = -1;  ///< the program's exit status; -1 when it was killed or ended by a signal
    bool timed_out = false;  ///< killed after the time limit
    std::string out;         ///< everything written to stdout
    std::string err;         ///< everything written to stderr
};

/// Runs `program` with `args`, extra environment variables set on top of ours, and waits for it
/// at most `limit`. Throws std::runtime_error when the program cannot be started.
ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          std::chrono::seconds limit = std::chrono::seconds(300));

}  // namespace testsupport
