// The items of the shared-string part being built: the existing items keep their positions,
// new texts follow in the order they are first met.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace package {

/// Item texts are kept in escaped XML form (A &amp; B) and compared in that form.
class StringTable {
public:
    /// Takes the next index for an item already in the package; `text` is its plain text when
    /// it has the simple form, so that equal new texts reuse it (the first such item wins).
    void add_existing(std::optional<std::string_view> text);

    /// Index of `text`, added as a new item when not yet present.
    std::size_t add(std::string_view text);

    /// Number of items, existing ones included.
    std::size_t size() const noexcept { return size_; }

    /// Number of items that were in the package already.
    std::size_t existing_count() const noexcept { return existing_; }

    /// Texts of the new items in index order, from existing_count() on.
    const std::deque<std::string>& new_texts() const noexcept { return new_texts_; }

private:
    // Keys refer into the deques, whose elements never move.
    std::unordered_map<std::string_view, std::size_t> index_;
    std::deque<std::string> existing_texts_;
    std::deque<std::string> new_texts_;
    std::size_t size_ = 0;
    std::size_t existing_ = 0;
};

}  // namespace package
