// Small rules of text that every layer shares: which characters are white space, trimming, and
// counting the characters of UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvenna {

/// White space as the C locale has it: ' ', '\t', '\n', '\v', '\f', '\r'.
constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// White space as XML has it (production S): ' ', '\t', '\n', '\r'.
constexpr bool is_xml_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// `text` without the characters at either end for which `strip` holds.
template <typename Strip>
constexpr std::string_view trim_if(std::string_view text, Strip strip) noexcept {
    while (!text.empty() && strip(text.front())) text.remove_prefix(1);
    while (!text.empty() && strip(text.back())) text.remove_suffix(1);
    return text;
}

/// `text` without white space (is_space) at either end.
constexpr std::string_view trim(std::string_view text) noexcept { return trim_if(text, is_space); }

/// The number of characters of UTF-8 text: every byte but a continuation byte starts one.
constexpr std::size_t utf8_length(std::string_view text) noexcept {
    std::size_t characters = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

/// The number of bytes of the first `characters` characters of UTF-8 text (all of it when it has
/// no more).
constexpr std::size_t utf8_prefix_bytes(std::string_view text, std::size_t characters) noexcept {
    std::size_t started = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++started > characters)
            return at;
    }
    return text.size();
}

}  // namespace corvenna
