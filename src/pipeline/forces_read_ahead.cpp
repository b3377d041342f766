#include "pipeline/forces_read_ahead.h"

#include <utility>

#include "forces/member_forces_reader.h"
#include "pipeline/input_checks.h"

namespace pipeline {

ForcesReadAhead::ForcesReadAhead(const std::filesystem::path& forces_path)
    : path_(forces_path), thread_([this](std::stop_token stop) {
          try {
              table_.emplace(forces::load_and_transform_member_forces(path_, stop));
          } catch (...) {
              failure_ = std::current_exception();
          }
      }) {}

ForcesReadAhead::~ForcesReadAhead() = default;  // std::jthread asks its thread to stop, then joins

forces::MemberForceTable ForcesReadAhead::take() {
    thread_.join();
    if (failure_) _rethrow_as_input_error(failure_, path_, FORCES_ROLE);
    return std::move(*table_);
}

}  // namespace pipeline
