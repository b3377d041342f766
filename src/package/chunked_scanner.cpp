#include "package/chunked_scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace package::detail {

namespace {

// A held-back candidate grows by at least this much per step, and by doubling beyond it, so
// that a long element cut by a boundary costs linear time.
constexpr std::size_t MIN_CARRY_GROWTH = 64 * 1024;

constexpr std::uint64_t LOW_SEVEN_BITS = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;

// The high bit of each byte of `word` that is zero, and no other bit (no borrow between bytes,
// unlike the shorter (x - 0x01…) & ~x form, so every flagged byte is a real one).
constexpr std::uint64_t zero_bytes(std::uint64_t word) noexcept {
    return ~(((word & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | word | LOW_SEVEN_BITS);
}

// Offset of the lowest-addressed byte flagged in `mask`.
std::size_t first_flagged_byte(std::uint64_t mask) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
    }
}

}  // namespace

std::size_t find_pair(std::string_view text, std::size_t from, char first, char second) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    const std::uint64_t firsts = EVERY_BYTE * static_cast<unsigned char>(first);
    const std::uint64_t seconds = EVERY_BYTE * static_cast<unsigned char>(second);
    std::size_t i = from;
    // Compares eight positions at once: the bytes at i… with `first`, those at i+1… with
    // `second`.
    for (; i + 9 <= n; i += 8) {
        std::uint64_t here;
        std::uint64_t next;
        std::memcpy(&here, p + i, sizeof here);
        std::memcpy(&next, p + i + 1, sizeof next);
        const std::uint64_t hits = zero_bytes(here ^ firsts) & zero_bytes(next ^ seconds);
        if (hits != 0) return i + first_flagged_byte(hits);
    }
    for (; i < n; ++i) {
        if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
    }
    return std::string_view::npos;
}

void ChunkedScanner::feed(std::string_view chunk) {
    while (!carry_.empty() && !chunk.empty()) {
        const std::size_t take = std::min(chunk.size(), std::max(carry_.size(), MIN_CARRY_GROWTH));
        carry_.append(chunk.substr(0, take));
        chunk.remove_prefix(take);
        const std::size_t done = scan(carry_, false);
        carry_.erase(0, done);
    }
    if (carry_.empty() && !chunk.empty()) {
        const std::size_t done = scan(chunk, false);
        carry_.assign(chunk.substr(done));
    }
}

void ChunkedScanner::finish() {
    scan(carry_, true);
    carry_.clear();
}

// Returns how much of `text` is dealt with; the rest starts with an unfinished candidate.
std::size_t ChunkedScanner::scan(std::string_view text, bool final) {
    std::size_t emitted = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = find_candidate(text, from);
        if (at == std::string_view::npos) break;
        const Attempt attempt = try_match(text, at);
        if (attempt.kind == Attempt::Kind::matched) {
            if (at > emitted) on_text(text.substr(emitted, at - emitted));
            on_match();
            emitted = from = at + attempt.length;
            continue;
        }
        if (attempt.kind == Attempt::Kind::need_more && !final) {
            if (at > emitted) on_text(text.substr(emitted, at - emitted));
            return at;
        }
        from = at + 1;
    }
    if (text.size() > emitted) on_text(text.substr(emitted));
    return text.size();
}

std::size_t find_char(std::string_view text, std::size_t from, char c) noexcept {
    if (from >= text.size()) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

Attempt literal_at(std::string_view text, std::size_t at, std::string_view literal) noexcept {
    const std::size_t available = std::min(literal.size(), text.size() - at);
    if (text.compare(at, available, literal, 0, available) != 0) return {};
    if (available < literal.size()) return {Attempt::Kind::need_more};
    return {Attempt::Kind::matched, literal.size()};
}

}  // namespace package::detail
