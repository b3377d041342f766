#include "pipeline/forces_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "forces/member_forces_reader.h"
#include "pipeline/input_checks.h"

namespace pipeline {

namespace {

constexpr std::chrono::milliseconds PROGRESS_INTERVAL{50};

}  // namespace

ForcesReadAhead::ForcesReadAhead(const std::filesystem::path& forces_path)
    : path_(forces_path), thread_([this](std::stop_token stop) {
          try {
              table_.emplace(forces::load_and_transform_member_forces(
                  path_, stop, [this](std::size_t done, std::size_t total) {
                      rows_expected_.store(total, std::memory_order_relaxed);
                      rows_read_.store(done, std::memory_order_relaxed);
                  }));
          } catch (...) {
              failure_ = std::current_exception();
          }
          {
              std::lock_guard lock(mutex_);
              finished_ = true;
          }
          finished_signal_.notify_all();
      }) {}

ForcesReadAhead::~ForcesReadAhead() = default;  // std::jthread asks its thread to stop, then joins

forces::MemberForceTable ForcesReadAhead::take(const corvenna::CountCallback& progress) {
    {
        std::unique_lock lock(mutex_);
        while (!finished_signal_.wait_for(lock, PROGRESS_INTERVAL, [this] { return finished_; })) {
            if (!progress) continue;
            lock.unlock();
            const std::size_t total = rows_expected_.load(std::memory_order_relaxed);
            progress(std::min(rows_read_.load(std::memory_order_relaxed), total), total);
            lock.lock();
        }
    }
    thread_.join();
    if (failure_) detail::rethrow_as_input_error(failure_, path_, FORCES_ROLE);
    return std::move(*table_);
}

}  // namespace pipeline
