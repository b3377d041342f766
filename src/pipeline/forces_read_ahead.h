// Reads the member forces on a thread of its own while the SAF stages run on the caller's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/callbacks.h"
#include "forces/member_force_table.h"

namespace pipeline {

/// Starts reading "Sections" of the forces workbook at once. The table, or the reader's failure,
/// is handed over by take(), so a failure surfaces at the stage that reads the forces and not
/// before: a run that fails earlier reports its own failure, and the reading is stopped. A
/// damaged or vanished file fails there with the input checks' messages for the forces file.
class ForcesReadAhead {
public:
    explicit ForcesReadAhead(const std::filesystem::path& forces_path);
    /// Stops a reading that was not taken (at the next row) and waits for its thread.
    ~ForcesReadAhead();
    ForcesReadAhead(const ForcesReadAhead&) = delete;
    ForcesReadAhead& operator=(const ForcesReadAhead&) = delete;

    /// Waits for the reading; returns the table or throws what the reader threw (an
    /// InputFileError for what the input checks would have reported). Once only. While it
    /// waits, `progress` (may be empty) hears on this thread, a few times a second, the rows
    /// read so far of the rows expected (an estimate until the reading ends).
    forces::MemberForceTable take(const corvenna::CountCallback& progress = {});

private:
    std::filesystem::path path_;
    std::optional<forces::MemberForceTable> table_;
    std::exception_ptr failure_;
    std::atomic<std::size_t> rows_read_{0};
    std::atomic<std::size_t> rows_expected_{0};
    std::mutex mutex_;
    std::condition_variable finished_signal_;
    bool finished_ = false;
    std::jthread thread_;  // last: it starts once the members it fills exist
};

}  // namespace pipeline
