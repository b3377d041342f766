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

/// The start of a part of `item_count` items: the XML declaration and
/// `<sst xmlns="…" count="{item_count}" uniqueCount="{item_count}">`.
std::string shared_strings_opening(std::size_t item_count);

/// Appends one item, `<si><t xml:space="preserve">{text}</t></si>`; `text` is escaped XML.
void append_shared_string_item(std::string& out, std::string_view text);

/// The end of the part.
inline constexpr std::string_view SHARED_STRINGS_CLOSING = "</sst>";

}  // namespace xlsx
