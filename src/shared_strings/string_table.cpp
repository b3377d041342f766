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
    return add(index_, text, false, cells);
}

std::size_t StringTable::index_of_content(std::string_view content, std::size_t cells) {
    return add(content_index_, content, true, cells);
}

std::size_t StringTable::add(std::unordered_map<std::string_view, std::size_t>& index,
                             std::string_view item, bool is_content, std::size_t cells) {
    cells_ += cells;
    if (const auto found = index.find(item); found != index.end()) return found->second;
    const std::size_t next = texts_.size();
    index.emplace(texts_.emplace_back(item), next);
    is_content_.push_back(is_content);
    return next;
}

void StringTable::worksheets_end() {
    if (!status_cb_) return;
    status_cb_("  Found " + corvenna::with_thousands(static_cast<std::int64_t>(cells_)) +
               " inline string cells in " +
               corvenna::with_thousands(static_cast<std::int64_t>(texts_.size())) +
               " unique values.");
}

}  // namespace shared_strings
