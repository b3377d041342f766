#include "package/string_table.h"

namespace package {

void StringTable::add_existing(std::optional<std::string_view> text) {
    if (text && !index_.contains(*text)) {
        index_.emplace(existing_texts_.emplace_back(*text), size_);
    }
    ++size_;
    ++existing_;
}

std::size_t StringTable::add(std::string_view text) {
    if (const auto found = index_.find(text); found != index_.end()) return found->second;
    index_.emplace(new_texts_.emplace_back(text), size_);
    return size_++;
}

}  // namespace package
