#include "package/utf8_check.h"

#include <cstring>

namespace package {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

}  // namespace

bool Utf8Check::feed(std::string_view chunk) noexcept {
    if (failed_) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t n = chunk.size();
    std::size_t i = 0;
    while (i < n) {
        if (pending_ == 0) {
            // Sheet XML is almost all ASCII: skip it eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                if ((word & HIGH_BITS) != 0) break;
                i += 8;
            }
            if (i == n) break;
            const unsigned char b = bytes[i];
            if (b < 0x80) {
                ++i;
                continue;
            }
            low_ = 0x80;
            high_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                pending_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending_ = 2;
                if (b == 0xE0) low_ = 0xA0;   // overlong
                if (b == 0xED) high_ = 0x9F;  // surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending_ = 3;
                if (b == 0xF0) low_ = 0x90;   // overlong
                if (b == 0xF4) high_ = 0x8F;  // past U+10FFFF
            } else {
                failed_ = true;
            }
        } else {
            const unsigned char b = bytes[i];
            if (b < low_ || b > high_) {
                failed_ = true;
            } else {
                low_ = 0x80;
                high_ = 0xBF;
                --pending_;
            }
        }
        if (failed_) {
            error_offset_ = offset_ + i;
            return false;
        }
        ++i;
    }
    offset_ += n;
    return true;
}

bool Utf8Check::finish() noexcept {
    if (!failed_ && pending_ != 0) {
        failed_ = true;
        error_offset_ = offset_;
    }
    return !failed_;
}

}  // namespace package
