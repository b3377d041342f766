// Element and attribute names without their namespace prefix: writers bind the SpreadsheetML
// namespace to a prefix of their choice ("x:c") or to none ("c").
#pragma once

#include <cstring>
#include <string_view>

namespace xlsx {

/// The part of a qualified XML name after its prefix: "x:sheet" → "sheet", "sheet" → "sheet".
inline std::string_view local_name(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon == nullptr ? std::string_view(qualified) : std::string_view(colon + 1);
}

}  // namespace xlsx
