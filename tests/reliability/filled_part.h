// Parts of gigabytes made in no time and no memory: deflated a piece at a time as libzip reads
// them, for the inputs that would take gigabytes (a few megabytes on disk).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace badinput {

/// The content of a part: `head`, then `count` copies of `fill`, then `tail`.
struct FilledPart {
    std::string head;
    char fill = ' ';
    std::uint64_t count = 0;
    std::string tail;
    /// When set, one mebibyte that stands for `fill`: the `count` bytes (a whole number of
    /// mebibytes then) are this mebibyte over and over.
    std::string pattern = {};

    std::uint64_t size() const { return head.size() + count + tail.size(); }
};

/// Puts `part` into the package at `xlsx` as `entry` (replacing an entry of that name, or added
/// at the end), deflated already: the fill as one deflated mebibyte, from a full flush on so that
/// it refers to nothing before it, written over and over. Returns the entry's CRC-32. Throws
/// std::runtime_error naming the file when libzip fails.
std::uint32_t put_filled(const std::filesystem::path& xlsx, const std::string& entry,
                         const FilledPart& part);

/// `entry` of the package at `xlsx` with `count` copies of `fill` put in after the first
/// occurrence of `after` (put_filled); throws std::runtime_error when the entry lacks it.
void fill_within(const std::filesystem::path& xlsx, const std::string& entry,
                 const std::string& after, char fill, std::uint64_t count);

}  // namespace badinput
