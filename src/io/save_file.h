// The one way the program replaces a file: as a whole, or not at all.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace io {

/// A file written into a temporary file beside `target`,
/// ".{target's name}.corvenna-{process id}-{unique}.tmp" (hidden, plainly ours, the name cut to
/// 200 bytes so that any name a file system allows works), that takes the target's place in one
/// rename once it is complete, in the spirit of QSaveFile:
/// - a target that is a symbolic link is written through: the file it leads to is replaced, and
///   the link stays;
/// - a target that has other hard links is replaced under its own name only: the other names
///   keep the older file, whole (as with QSaveFile; writing into the shared file would not be
///   one step, and a kill or a full disk would leave half a file under every name);
/// - the replaced file's mode, and its owner where the process may set it, are kept;
/// - SIGINT, SIGTERM and SIGHUP remove the temporary file (file_system.h), and temporary files of
///   this naming beside the target whose process no longer runs (one killed by SIGKILL) are
///   removed when the next one is made;
/// - until commit() has returned, `target` holds what it held before (or does not exist);
/// - commit() flushes the file, has the system write it to the disk (so that even a power cut
///   leaves the old content or the new one, never a file whose data never arrived) and renames
///   it over the target in one step (on Windows MoveFileExW with MOVEFILE_REPLACE_EXISTING |
///   MOVEFILE_WRITE_THROUGH, so that a workbook that Excel opens right after holds it whole);
/// - a SaveFile destroyed uncommitted removes its temporary file;
/// - every failure is an IoError that names `target`, the file the user chose, never the
///   temporary file.
class SaveFile {
public:
    /// Creates the temporary file and opens it for binary writing through a buffer of
    /// `buffer_bytes` (a megabyte: one system call per megabyte instead of one per few kilobytes
    /// is a third of the time of a large package). A folder that cannot be written fails here,
    /// before any work: "Cannot write {target}: cannot create a file in its folder {folder}:
    /// {system's text}".
    static constexpr std::size_t DEFAULT_BUFFER_BYTES = 1 << 20;
    /// With `make_folders`, missing folders of the target are made first, and removed again when
    /// nothing is committed.
    explicit SaveFile(std::filesystem::path target, std::size_t buffer_bytes = DEFAULT_BUFFER_BYTES,
                      bool make_folders = false);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    /// The open temporary file, to write into (io::seek and io::tell work on it); nullptr once
    /// finished or discarded.
    std::FILE* file() const noexcept { return file_; }
    const std::filesystem::path& target() const noexcept { return target_; }

    /// Flushes the file to the disk and closes it, the first step of commit() for a writer that
    /// must learn of a full disk itself (libzip's commit): false on failure (errno set), and the
    /// file is closed then too. Idempotent.
    bool finish() noexcept;

    /// finish(), `check_written` on the finished temporary file (when given), and the rename over
    /// the target. Throws IoError ("Cannot write {target}: ..." or, for the rename,
    /// replace_file's failure) or what the check throws; the target is left as it was then.
    void commit(
        const std::function<void(const std::filesystem::path& written)>& check_written = {});

    /// Closes and removes the temporary file; the target stays as it was. Idempotent.
    void discard() noexcept;

private:
    std::filesystem::path target_;
    std::filesystem::path destination_;  ///< the target, or the file its symbolic links lead to
    std::filesystem::path made_folder_;  ///< the outermost folder made for it; empty: none
    std::filesystem::path temp_;
    std::unique_ptr<char[]> buffer_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    bool finish_failed_ = false;
    bool committed_ = false;
};

}  // namespace io
