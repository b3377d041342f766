// XML text escaping shared by every part writer.
#pragma once

#include <string>
#include <string_view>

namespace xlsx {

/// Appends text escaped for XML character data or attribute values (&, <, >, ", and
/// characters XML 1.0 forbids dropped).
void append_xml_escaped(std::string& out, std::string_view text);

}  // namespace xlsx
