/*
 * Runs a job in a child process and measures it from the parent, so that time and memory belong to
 * that child alone. run_forked calls a function in the child and carries its text back through a
 * pipe, while run_program replaces the child with another executable whose output goes to a log
 * file. Both set an alarm in the child as the time limit and end in reap, which waits for the
 * child and turns its status and resource use into a ChildOutcome. Failures of the system calls in
 * the parent throw, whereas a failing child is reported in the outcome.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe may take only part of the text at a time, so the loop goes on from `done`. An error other
// than an interruption ends it silently, and the reader then gets a shorter text.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Returns at end of file, which a pipe reaches only once every copy of its write end is closed.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

/// Reaps `pid`, filling the outcome from its status and resource use.
void reap(pid_t pid, Clock::time_point start, ChildOutcome& outcome) {
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, where getrusage(RUSAGE_CHILDREN) would mix in
    // children reaped earlier. A signal in the parent only restarts the wait.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    outcome.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.cpu_seconds =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // For example 204800 KiB gives 204800 * 1024 / 1e6 = 209.7 MB.
    outcome.peak_rss_mb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // Linux: KiB
    if (WIFEXITED(status)) {
        outcome.succeeded = WEXITSTATUS(status) == 0;
        if (!outcome.succeeded)
            outcome.failure = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        // SIGALRM comes from the alarm the child set before starting its work; its default action
        // ends the process.
        outcome.failure = WTERMSIG(status) == SIGALRM
                              ? "time limit reached"
                              : std::string("killed by signal ") + strsignal(WTERMSIG(status));
    }
}

pid_t checked_fork() {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    return pid;
}

}  // namespace

ChildOutcome run_forked(const std::function<std::string()>& job, unsigned timeout_seconds) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const auto start = Clock::now();
    const pid_t pid = checked_fork();
    if (pid == 0) {
        // The child never returns into the caller: it reports and leaves with _exit.
        ::close(pipe_fds[0]);
        ::alarm(timeout_seconds);
        int status = 0;
        std::string report;
        try {
            report = job();
        } catch (const std::exception& error) {
            report = error.what();
            status = 1;
        } catch (...) {
            report = "unknown failure";
            status = 1;
        }
        // The report must be in the pipe before the child leaves. _exit then skips the exit
        // handlers and the stdio buffers copied from the parent, which would otherwise be flushed
        // a second time.
        write_all(pipe_fds[1], report);
        ::_exit(status);
    }
    ::close(pipe_fds[1]);
    ChildOutcome outcome;
    // Read to the end before reaping: a report larger than the pipe's buffer blocks the child
    // until someone reads, and waiting first would hang both. The parent's own write end has to be
    // closed by now, or end of file would never come.
    outcome.report = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
    reap(pid, start, outcome);
    // After a caught exception the report holds its message, which says more than "exit status 1".
    // A signal or the time limit keeps its own text.
    if (!outcome.succeeded && outcome.failure.rfind("exit status", 0) == 0) {
        outcome.failure = outcome.report;
    }
    return outcome;
}

ChildOutcome run_program(const std::vector<std::string>& argv, const std::filesystem::path& log,
                         unsigned timeout_seconds) {
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which stay alive through the fork. The cast is
    // needed because execv takes non-const pointers, though it does not change the text.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Built before the fork, so that the child has only system calls left to make.
    const std::string log_name = log.string();
    const auto start = Clock::now();
    const pid_t pid = checked_fork();
    if (pid == 0) {
        // If the log cannot be opened, the program still runs, with the output streams it
        // inherited.
        const int fd = ::open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
        ::alarm(timeout_seconds);  // a pending alarm survives exec
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ChildOutcome outcome;
    // A program that could not be started shows up here as exit status 127, the code the child
    // leaves with when execv returns.
    reap(pid, start, outcome);
    if (!outcome.succeeded) outcome.failure += " (log: " + log_name + ")";
    return outcome;
}

}  // namespace bench
