// Finds, in a worksheet part streamed in chunks, the inline-string cells that can become
// shared-string references: a cell of type inlineStr whose content is one plain `t` element.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "package/chunked_scanner.h"

namespace package {

/// One convertible cell, `<c …t="inlineStr"…><is><t …>text</t></is></c>`, as views into the
/// part, valid during the callback only.
struct InlineCell {
    std::string_view before_type;  ///< from "<c" up to the value of the `t` attribute
    std::string_view after_type;   ///< from the end of that value up to the start tag's '>'
    std::string_view text;         ///< character data of `t`, still escaped (A &amp; B)
};

/// Appends `<c …t="s"…><v>{index}</v></c>`: the cell's other attributes kept in order.
void append_shared_cell(std::string& out, const InlineCell& cell, std::size_t index);

/// Scans worksheet XML fed in chunks of any size. Cells with rich-text runs, whitespace
/// between the inner tags or no `t` element are plain text to it.
class InlineCellScanner : public detail::ChunkedScanner {
public:
    using TextSink = std::function<void(std::string_view)>;
    using CellSink = std::function<void(const InlineCell&)>;

    /// `on_text` receives everything between convertible cells, `on_cell` each such cell.
    InlineCellScanner(TextSink on_text, CellSink on_cell);

protected:
    std::size_t find_candidate(std::string_view text, std::size_t from) const override;
    detail::Attempt try_match(std::string_view text, std::size_t at) override;
    void on_match() override { on_cell_(cell_); }
    void on_text(std::string_view text) override { on_text_(text); }

private:
    TextSink on_text_;
    CellSink on_cell_;
    InlineCell cell_;
};

}  // namespace package
