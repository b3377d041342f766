// Element and attribute names without their namespace prefix: writers bind the SpreadsheetML
// namespace to a prefix of their choice ("x:c") or to none ("c").
#pragma once

#include <cstddef>
#include <string_view>

namespace xlsx {

/// The part of a qualified XML name after its prefix: "x:sheet" → "sheet", "sheet" → "sheet".
/// One pass over the name: this runs for every element of sheets of a million rows.
inline std::string_view local_name(const char* qualified) {
    const char* start = qualified;
    const char* end = qualified;
    for (; *end != '\0'; ++end) {
        if (*end == ':') start = end + 1;
    }
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

/// Whether an attribute's qualified name is `local` with a prefix that is no namespace
/// declaration: "r:id" for "id", whatever prefix the writer bound to the relationships namespace.
inline bool is_prefixed_attribute(std::string_view qualified, std::string_view local) {
    const std::size_t colon = qualified.find(':');
    return colon != std::string_view::npos && qualified.substr(colon + 1) == local &&
           qualified.substr(0, colon) != "xmlns";
}

}  // namespace xlsx
