#include "xlsx/xml/xml_escape.h"

#include <cstdint>

namespace xlsx {

namespace {

// Length of the UTF-8 sequence at `p` that XML 1.0 allows as a character, or 0 when the bytes
// are no such character (malformed UTF-8, surrogates, U+FFFE, U+FFFF).
std::size_t allowed_utf8_length(const unsigned char* p, std::size_t available) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (available < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (p[k] & 0x3Fu);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return 0;
    return length;
}

}  // namespace

void append_xml_escaped(std::string& out, std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Copy the longest run that needs no escaping in one go.
        std::size_t run = i;
        while (run < size && data[run] >= 0x20 && data[run] < 0x80 && data[run] != '&' &&
               data[run] != '<' && data[run] != '>' && data[run] != '"') {
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == size) break;
        const unsigned char ch = data[i];
        switch (ch) {
            case '&':
                out += "&amp;";
                ++i;
                continue;
            case '<':
                out += "&lt;";
                ++i;
                continue;
            case '>':
                out += "&gt;";
                ++i;
                continue;
            case '"':
                out += "&quot;";
                ++i;
                continue;
            // Written as references so that attribute-value normalisation and line-end
            // handling of the reading parser keep them.
            case '\t':
                out += "&#9;";
                ++i;
                continue;
            case '\n':
                out += "&#10;";
                ++i;
                continue;
            case '\r':
                out += "&#13;";
                ++i;
                continue;
            default:
                break;
        }
        if (ch < 0x20) {  // control characters are not allowed in XML 1.0
            ++i;
            continue;
        }
        const std::size_t length = allowed_utf8_length(data + i, size - i);
        if (length == 0) {
            ++i;  // a byte that starts no allowed character is dropped
            continue;
        }
        out.append(text.data() + i, length);
        i += length;
    }
}

}  // namespace xlsx
