// The shared-string part: the texts that cells of type "s" refer to by index, read from a
// package and written into a new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

/// Item texts in order; rich-text runs are joined into plain text, phonetic runs skipped. Texts
/// stay as stored ("_x000D_" escapes included), so a text written back reads the same.
/// Throws FormatError naming `part_name` on malformed XML and on a document type declaration.
std::vector<std::string> parse_shared_strings(std::string_view xml, const std::string& part_name);

/// One item of a shared-string part as a workbook keeps it.
struct SharedStringItem {
    std::string text;  ///< as parse_shared_strings() gives it
    /// The item's content as read (escaped XML, elements without prefixes), when it holds more
    /// than its one `<t>`: rich-text runs `<r>`, phonetic runs `<rPh>`, `<phoneticPr>`. Empty for
    /// a plain item, and for one whose content names attributes of another namespace, which
    /// goes back as its text.
    std::string runs;
};

/// The items in order, each with its content where it holds runs; fails as
/// parse_shared_strings() does.
std::vector<SharedStringItem> read_shared_string_items(std::string_view xml,
                                                       const std::string& part_name);

/// The start of a part of `item_count` items: the XML declaration and
/// `<sst xmlns="…" count="{item_count}" uniqueCount="{item_count}">`.
std::string shared_strings_opening(std::size_t item_count);

/// Appends one item, `<si><t xml:space="preserve">{text}</t></si>`; `text` is escaped XML.
void append_shared_string_item(std::string& out, std::string_view text);

/// Appends one item of that content (SharedStringItem::runs), `<si>{content}</si>`.
void append_shared_string_content(std::string& out, std::string_view content);

/// The end of the part.
inline constexpr std::string_view SHARED_STRINGS_CLOSING = "</sst>";

}  // namespace xlsx
