// Checks that a part streamed in chunks is well-formed UTF-8, as every XML part we rewrite
// must be.
#pragma once

#include <cstdint>
#include <string_view>

namespace package {

/// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF); a sequence may
/// be cut by a chunk boundary.
class Utf8Check {
public:
    /// Checks the next chunk; false from the first invalid byte on.
    bool feed(std::string_view chunk) noexcept;

    /// False when the text ended inside a sequence or an earlier chunk was invalid.
    bool finish() noexcept;

    /// Byte offset of the first invalid byte (or of the end, for a cut-off sequence).
    std::uint64_t error_offset() const noexcept { return error_offset_; }

private:
    std::uint64_t offset_ = 0;  ///< bytes checked so far
    std::uint64_t error_offset_ = 0;
    bool failed_ = false;
    int pending_ = 0;           ///< continuation bytes still expected
    unsigned char low_ = 0x80;  ///< range of the next continuation byte
    unsigned char high_ = 0xBF;
};

}  // namespace package
