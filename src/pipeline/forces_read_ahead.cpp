#include "pipeline/forces_read_ahead.h"

#include <utility>

#include "forces/member_forces_reader.h"

namespace pipeline {

ForcesReadAhead::ForcesReadAhead(const std::filesystem::path& forces_path)
    : thread_([this, forces_path](std::stop_token stop) {
          try {
              table_.emplace(forces::load_and_transform_member_forces(forces_path, stop));
          } catch (...) {
              failure_ = std::current_exception();
          }
      }) {}

ForcesReadAhead::~ForcesReadAhead() = default;  // std::jthread asks its thread to stop, then joins

forces::MemberForceTable ForcesReadAhead::take() {
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return std::move(*table_);
}

}  // namespace pipeline
