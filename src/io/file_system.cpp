#include "io/file_system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif
#ifdef __linux__
#include <sched.h>
#endif
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "common/format.h"
#include "io/io_error.h"

namespace io {

namespace {

std::mutex hook_mutex;
std::function<void(Operation, const std::filesystem::path&)> fault_hook;

void run_hook(Operation op, const std::filesystem::path& path) {
    std::function<void(Operation, const std::filesystem::path&)> hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = fault_hook;
    }
    if (hook) hook(op, path);
}

[[noreturn]] void throw_io(const std::string& what, const std::filesystem::path& path,
                           std::error_code ec) {
    throw IoError(what + " " + corvenna::path_text(path) + ": " + ec.message(), ec.message());
}

#ifdef _WIN32

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// Opens with CreateFileW rather than _wfopen: the C runtime turns every refusal into "permission
// denied", where Windows tells a file that another program holds locked from one the user may
// not open. The handle becomes a stdio stream, which then owns it.
std::FILE* open_stream(const std::filesystem::path& path, DWORD access, DWORD disposition,
                       int flags, const char* mode, const char* what) {
    const HANDLE handle =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_io(what, path, last_error());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        throw_io(what, path, std::error_code(EMFILE, std::generic_category()));
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        throw_io(what, path, std::error_code(error, std::generic_category()));
    }
    return file;
}

// Whether another program has `path` open without sharing its deletion, which is what renaming
// over it needs: a probe that asks for that right alone and changes nothing.
bool held_open_elsewhere(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

[[noreturn]] void throw_replace_failure(const std::filesystem::path& to, DWORD error) {
    std::string reason;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        (error == ERROR_ACCESS_DENIED && held_open_elsewhere(to))) {
        reason =
            "the file is open in another program (Excel keeps the workbooks it shows locked). "
            "Close it there and run again; the file was left as it was.";
    } else if (const DWORD attributes = GetFileAttributesW(to.c_str());
               error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = "the file is read-only. Clear its read-only attribute or choose another name.";
    } else {
        reason = std::system_category().message(static_cast<int>(error));
    }
    throw IoError("Cannot replace " + corvenna::path_text(to) + ": " + reason, reason);
}

#endif

// Opens `path` as a C stream: for reading an existing file, or for writing a new or emptied one.
std::FILE* open_file(const std::filesystem::path& path, bool writing) {
    const char* const what = writing ? "Cannot create" : "Cannot read";
#ifdef _WIN32
    return writing ? open_stream(path, GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY, "wb", what)
                   : open_stream(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, "rb", what);
#else
    std::FILE* file = std::fopen(path.c_str(), writing ? "wb" : "rb");
    if (file == nullptr) throw_io(what, path, std::error_code(errno, std::generic_category()));
    return file;
#endif
}

}  // namespace

std::FILE* open_for_reading(const std::filesystem::path& path) {
    run_hook(Operation::open_for_reading, path);
    // Asked before opening: opening a FIFO waits for a writer that may never come, and a device
    // or a folder holds no workbook.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw IoError("Cannot read " + corvenna::path_text(path) + ": " + NOT_A_REGULAR_FILE,
                      NOT_A_REGULAR_FILE);
    }
    return open_file(path, false);
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
    run_hook(Operation::open_for_writing, path);
    return open_file(path, true);
}

bool seek(std::FILE* file, std::int64_t offset, int whence) noexcept {
#ifdef _WIN32
    return _fseeki64(file, offset, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t tell(std::FILE* file) noexcept {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

bool flush_to_disk(std::FILE* file) noexcept {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    run_hook(Operation::replace_file, to);
#ifdef _WIN32
    // One call that replaces the file in place of the old one; written through, so that a
    // workbook that Excel opens right after holds the whole package.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw_replace_failure(to, GetLastError());
    }
#else
    // One rename: at every moment `to` names its old content or the whole new file.
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw_io("Cannot replace", to, ec);
#endif
}

void remove_quietly(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::filesystem::path make_folders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    std::filesystem::path outermost;
    std::error_code probe_ec;
    for (std::filesystem::path probe = folder;
         !probe.empty() &&
         !std::filesystem::exists(std::filesystem::symlink_status(probe, probe_ec));
         probe = probe.parent_path()) {
        outermost = probe;
        if (probe == probe.parent_path()) break;
    }
    if (outermost.empty()) return {};
    std::filesystem::create_directories(folder, ec);
    return outermost;
}

void remove_made_folders(const std::filesystem::path& folder,
                         const std::filesystem::path& outermost) noexcept {
    if (outermost.empty()) return;
    for (std::filesystem::path made = folder; !made.empty(); made = made.parent_path()) {
        std::error_code ec;
        if (!std::filesystem::remove(made, ec) || made == outermost) return;
    }
}

void copy_mode_and_owner(const std::filesystem::path& from,
                         const std::filesystem::path& to) noexcept {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(from, ec);
    if (ec || !std::filesystem::exists(status)) return;
    std::filesystem::permissions(to, status.permissions(), ec);
#ifndef _WIN32
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return;
    // Only a privileged process may give a file away; any process may keep a group it is in.
    if (::chown(to.c_str(), info.st_uid, info.st_gid) != 0 &&
        ::chown(to.c_str(), static_cast<uid_t>(-1), info.st_gid) != 0) {
        // The file keeps the process's owner and group.
    }
    // chown may clear the set-id bits; they come back with the mode.
    std::filesystem::permissions(to, status.permissions(), ec);
#endif
}

std::uint64_t process_id() noexcept {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

bool process_running(std::uint64_t pid) noexcept {
#ifdef _WIN32
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

#ifndef _WIN32
namespace {

// Files that a signal removes: slots that a signal handler reads without a lock. A slot is
// free (0), being written (1) or holds a path (2).
constexpr std::size_t SIGNAL_PATH_BYTES = 4096;
struct SignalSlot {
    std::atomic<int> state{0};
    std::array<char, SIGNAL_PATH_BYTES> path{};
};
std::array<SignalSlot, 64> signal_slots;
constexpr std::array<int, 3> CLEANUP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, CLEANUP_SIGNALS.size()> previous_actions{};

extern "C" void remove_files_and_end(int signal) {
    for (SignalSlot& slot : signal_slots) {
        if (slot.state.load() == 2) ::unlink(slot.path.data());
    }
    // The signal again, with the action it had before: it is blocked while this handler runs and
    // arrives as soon as the handler returns (ending the process where that is its action).
    for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
        if (CLEANUP_SIGNALS[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
    }
    ::raise(signal);
}

void install_signal_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < CLEANUP_SIGNALS.size(); ++i) {
            struct sigaction current {};
            if (::sigaction(CLEANUP_SIGNALS[i], nullptr, &current) != 0) continue;
            // A signal that the process ignores (SIGHUP under nohup) does not end it: the run
            // goes on and needs its file.
            if (current.sa_handler == SIG_IGN) continue;
            previous_actions[i] = current;
            struct sigaction action {};
            action.sa_handler = remove_files_and_end;
            sigemptyset(&action.sa_mask);
            ::sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
        }
    });
}

}  // namespace
#endif

void remove_at_signal(const std::filesystem::path& path) noexcept {
#ifndef _WIN32
    const std::string& text = path.native();
    if (text.size() >= SIGNAL_PATH_BYTES) return;
    install_signal_handlers();
    for (SignalSlot& slot : signal_slots) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slot.path.data(), text.c_str(), text.size() + 1);
        slot.state.store(2);
        return;
    }
#else
    (void)path;
#endif
}

void keep_at_signal(const std::filesystem::path& path) noexcept {
#ifndef _WIN32
    for (SignalSlot& slot : signal_slots) {
        int expected = 2;
        if (slot.state.load() != 2 || std::strcmp(slot.path.data(), path.c_str()) != 0) continue;
        if (slot.state.compare_exchange_strong(expected, 1)) {
            slot.path[0] = '\0';
            slot.state.store(0);
            return;
        }
    }
#else
    (void)path;
#endif
}

void set_fault_hook(std::function<void(Operation, const std::filesystem::path&)> hook) {
    std::lock_guard lock(hook_mutex);
    fault_hook = std::move(hook);
}

unsigned usable_cores() noexcept {
#ifdef __linux__
    // std::thread::hardware_concurrency counts the machine's processors, not those the process
    // may use.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace io
