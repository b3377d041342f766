// The shared-string part: the items of the one a package already holds, kept as stored, and
// the text of the new one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "package/chunked_scanner.h"

namespace package {

/// Start of the new part: XML declaration and `<sst xmlns=… count="n" uniqueCount="n">`.
/// `prefix_declarations` (" xmlns:x=\"…\"", usually empty) keeps the prefixes of existing
/// items bound.
std::string shared_strings_opening(std::size_t item_count, std::string_view prefix_declarations);

/// Appends one new item, `<si><t xml:space="preserve">text</t></si>`; `text` is escaped already.
void append_shared_item(std::string& out, std::string_view text);

/// End of the new part.
inline constexpr std::string_view SHARED_STRINGS_CLOSING = "</sst>";

/// One item of an existing part, as views valid during the callback.
struct SharedItem {
    std::string_view xml;                  ///< the whole `si` element as stored
    std::optional<std::string_view> text;  ///< its text when it holds one plain `t` element
};

/// Scans an existing shared-string part fed in chunks: its items in order, whatever their
/// form (rich text, phonetic runs, empty), and its root's prefixed namespace declarations.
class SharedItemScanner : public detail::ChunkedScanner {
public:
    using ItemSink = std::function<void(const SharedItem&)>;

    explicit SharedItemScanner(ItemSink on_item);

    /// The root's `xmlns:…` attributes, each with its leading blank, as stored.
    const std::string& prefix_declarations() const noexcept { return prefix_declarations_; }

protected:
    std::size_t find_candidate(std::string_view text, std::size_t from) const override;
    detail::Attempt try_match(std::string_view text, std::size_t at) override;
    void on_match() override;
    void on_text(std::string_view) override {}

private:
    detail::Attempt match_root(std::string_view s, std::size_t at, std::size_t name_end);
    detail::Attempt match_item(std::string_view s, std::size_t at, std::size_t name_end,
                               std::string_view prefix);

    ItemSink on_item_;
    std::string prefix_declarations_;
    std::optional<SharedItem> item_;  ///< the last match, when it was an item
};

}  // namespace package
