// The shared-string table of a package being written: every text takes the next index when it is
// first met, and the cells that refer to the table are counted.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/callbacks.h"
#include "xlsx/parts/shared_string_numbering.h"

namespace shared_strings {

/// Numbers texts in the order in which a save meets their cells: worksheets in plain character
/// order of their part names, each one's cells in document order. Texts are kept and compared in
/// escaped XML form (A &amp; B); items with runs by their content.
class StringTable final : public xlsx::SharedStringNumbering {
public:
    /// `status_cb` (may be empty) hears the conversion's opening line when the worksheets begin,
    /// and "  Found {cells} inline string cells in {items} unique values." when they end.
    explicit StringTable(corvenna::StatusCallback status_cb = {});

    void worksheets_begin() override;
    std::size_t index_of(std::string_view text, std::size_t cells = 1) override;
    std::size_t index_of_content(std::string_view content, std::size_t cells = 1) override;
    void refer_again(std::size_t, std::size_t cells = 1) override { cells_ += cells; }
    void worksheets_end() override;
    std::size_t item_count() const override { return texts_.size(); }
    std::string_view item(std::size_t index) const override { return texts_[index]; }
    bool item_is_content(std::size_t index) const override { return is_content_[index]; }

    /// Number of text cells that refer to the table.
    std::size_t cell_count() const noexcept { return cells_; }

private:
    corvenna::StatusCallback status_cb_;
    std::size_t add(std::unordered_map<std::string_view, std::size_t>& index, std::string_view item,
                    bool is_content, std::size_t cells);

    // Keys refer into the deque, whose elements never move. Texts and contents are numbered
    // apart: an item with runs differs from the plain text it shows.
    std::unordered_map<std::string_view, std::size_t> index_;
    std::unordered_map<std::string_view, std::size_t> content_index_;
    std::deque<std::string> texts_;
    std::vector<bool> is_content_;
    std::size_t cells_ = 0;
};

}  // namespace shared_strings
