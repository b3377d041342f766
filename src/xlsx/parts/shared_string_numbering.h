// The hook through which a save writes text cells in shared-string form. Which text takes which
// index belongs to whoever implements it; the save writes the cells, the shared-string part and
// its registration in the package.
#pragma once

#include <cstddef>
#include <string_view>

namespace xlsx {

/// A save calls it on the saving thread, in this order: worksheets_begin(); for every worksheet,
/// in plain character order of the worksheets' part names (sheet10 before sheet2), index_of()
/// for its text cells in document order; worksheets_end(); then item_count() and item() for the
/// shared-string part, which it writes last.
class SharedStringNumbering {
public:
    virtual ~SharedStringNumbering() = default;

    /// Before the first text cell of the first worksheet.
    virtual void worksheets_begin() = 0;

    /// The index of the item holding `text` for `cells` text cells that hold it (several when a
    /// row stream writes it to many cells at once). `text` is escaped XML as a part holds it
    /// ("A &amp; B"), and it is compared in that form.
    virtual std::size_t index_of(std::string_view text, std::size_t cells = 1) = 0;

    /// The index of the item whose content is `content` (rich-text or phonetic runs, escaped XML
    /// as SharedStringItem::runs holds it) for `cells` cells; such an item is no plain text, and
    /// is told apart from every text.
    virtual std::size_t index_of_content(std::string_view content, std::size_t cells = 1) = 0;

    /// Another `cells` text cells refer to the item `index`, which index_of() or
    /// index_of_content() gave before: a save that remembers an item's index need not hand its
    /// text over again.
    virtual void refer_again(std::size_t index, std::size_t cells = 1) = 0;

    /// After the last text cell of the last worksheet.
    virtual void worksheets_end() = 0;

    /// The items in index order: their number, and the text of one (escaped XML), or its content
    /// where item_is_content().
    virtual std::size_t item_count() const = 0;
    virtual std::string_view item(std::size_t index) const = 0;
    virtual bool item_is_content(std::size_t index) const = 0;
};

}  // namespace xlsx
