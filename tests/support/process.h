// Runs an outside program (schema validator, python3, LibreOffice) without a shell, so paths
// with blanks, quotes and non-ASCII letters pass through as they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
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

/// A program running in the background whose standard output is read line by line as it
/// comes, so that a test can act at a chosen point of its run (its standard error is dropped).
class ChildProcess {
public:
    /// Starts `program` with `args`. Throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
    /// Kills the program if it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next line of its standard output without the line break; nothing once the output has
    /// ended or when no line came within `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

    /// Sends `signal` (SIGKILL unless told), wherever the program is, and waits for it to end.
    void kill(int signal = 9);

    /// Closes the reading end of its standard output, as a reader that went away (`| head`)
    /// does: its writes there fail from now on.
    void close_output();

    /// Waits for the program to end; its exit status, -1 when a signal ended it.
    int wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;  ///< read end of its standard output
    std::string pending_;
    bool ended_ = false;
    std::optional<int> status_;
};

}  // namespace testsupport
