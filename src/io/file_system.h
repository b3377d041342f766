// The file-system calls of the core, in one seam: portable (std::filesystem, wide paths on
// Windows) and open to tests that force a failure such as "disk full" or "permission denied".
// Every call of the operating system's own file API is made here and nowhere else; a file that
// replaces another is written through SaveFile (save_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace io {

/// The reason given for a path that names something other than a regular file (a folder, a FIFO,
/// a device).
inline constexpr const char* NOT_A_REGULAR_FILE = "is not a regular file";

/// Opens a file for binary reading. Throws IoError with the system's text (missing file, no
/// permission, a file another program holds locked), or NOT_A_REGULAR_FILE, found before any
/// opening, for a folder, FIFO or device. On Windows the path is passed as UTF-16, so that every
/// file name works, and other programs may go on reading, writing and renaming the file
/// meanwhile.
std::FILE* open_for_reading(const std::filesystem::path& path);

/// Creates a file, or empties an existing one, and opens it for binary writing. Throws IoError
/// with the system's text.
std::FILE* open_for_writing(const std::filesystem::path& path);

/// fseek and ftell with offsets beyond 2 GB on every system; false or -1 on failure.
bool seek(std::FILE* file, std::int64_t offset, int whence) noexcept;
std::int64_t tell(std::FILE* file) noexcept;

/// Flushes a file opened for writing and has the system write it to the disk; false on failure
/// (errno set).
bool flush_to_disk(std::FILE* file) noexcept;

/// Moves `from` over `to` in one step (SaveFile's rename, see save_file.h). Throws IoError with
/// the system's text, and both files stay as they were. A `to` that another program holds open
/// without letting it be replaced (Excel does so with the workbooks it shows) gets a message that
/// says so, and a read-only `to` one naming that.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes a file if it exists; never throws.
void remove_quietly(const std::filesystem::path& path) noexcept;

/// Makes `folder` and the folders above it that do not exist; the outermost of those it made
/// (empty when it made none). Failures set `ec`.
std::filesystem::path make_folders(const std::filesystem::path& folder, std::error_code& ec);
/// Removes `folder` and the folders above it up to `outermost` (make_folders' result), innermost
/// first, as long as each is empty: what a failed run made goes, what else came in stays.
void remove_made_folders(const std::filesystem::path& folder,
                         const std::filesystem::path& outermost) noexcept;

/// Gives `to` the permission bits of `from` and, where the process may set them, its owner and
/// group, as a file that replaces `from` should have them. Never throws: a file whose owner
/// cannot be set keeps the process's.
void copy_mode_and_owner(const std::filesystem::path& from,
                         const std::filesystem::path& to) noexcept;

/// The id of this process, and whether a process of a given id runs now (true when that cannot be
/// told, so that nothing of a running process is taken for stale).
std::uint64_t process_id() noexcept;
bool process_running(std::uint64_t pid) noexcept;

/// Registers a file that SIGINT, SIGTERM or SIGHUP removes before it ends the process (each keeps
/// its usual effect afterwards; one that the process ignores stays ignored and removes nothing).
/// At most 64 files at once; more are not removed at a signal. No effect on Windows, where a
/// console's close is no signal of these.
void remove_at_signal(const std::filesystem::path& path) noexcept;
/// Undoes remove_at_signal for `path` (it was renamed, or removed).
void keep_at_signal(const std::filesystem::path& path) noexcept;

/// The processors this process may run on: those of its affinity mask where the system has one
/// (a program started with `taskset -c 0,1` gets 2 however many the machine has), else every
/// processor; at least 1.
unsigned usable_cores() noexcept;

/// Operations a test may make fail.
enum class Operation { open_for_reading, open_for_writing, replace_file };

/// Installs a hook called before each operation; it may throw to simulate a failure. Pass an
/// empty function to remove it. For tests only.
void set_fault_hook(std::function<void(Operation, const std::filesystem::path&)> hook);

}  // namespace io
