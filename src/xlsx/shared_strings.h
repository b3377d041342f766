// Reading the shared-string part: the texts that cells of type "s" refer to by index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

/// Item texts in order; rich-text runs are joined into plain text, phonetic runs skipped. Texts
/// stay as stored ("_x000D_" escapes included), so a text written back reads the same.
/// Throws FormatError naming `part_name` on malformed XML.
std::vector<std::string> parse_shared_strings(std::string_view xml, const std::string& part_name);

}  // namespace xlsx
