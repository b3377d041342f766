#include "shared_strings/string_table.h"

#include <cstdint>

#include "common/format.h"

namespace shared_strings {

StringTable::StringTable(corvenna::StatusCallback status_cb) : status_cb_(std::move(status_cb)) {}

void StringTable::worksheets_begin() {
    if (status_cb_) {
        status_cb_("Converting string cells to shared-string format (required by KIRV Lorvane)...");
    }
}

std::size_t StringTable::index_of(std::string_view text, std::size_t cells) {
    cells_ += cells;
    if (const auto found = index_.find(text); found != index_.end()) return found->second;
    const std::size_t index = texts_.size();
    index_.emplace(texts_.emplace_back(text), index);
    return index;
}

void StringTable::worksheets_end() {
    if (!status_cb_) return;
    status_cb_("  Found " + corvenna::with_thousands(static_cast<std::int64_t>(cells_)) +
               " inline string cells in " +
               corvenna::with_thousands(static_cast<std::int64_t>(texts_.size())) +
               " unique values.");
}

}  // namespace shared_strings
