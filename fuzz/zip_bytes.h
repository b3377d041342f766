// ZIP packages assembled byte by byte from named parts, stored without compression, so that a
// test or a fuzz input controls every header field: duplicate names, sizes and checksums that lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

/// One entry of a package to assemble.
struct ZipPart {
    std::string name;
    std::string content;
    std::optional<std::uint32_t> declared_size;  ///< written instead of the real size
    std::optional<std::uint32_t> declared_crc;   ///< written instead of the real CRC-32
};

/// How the archive records each entry's checksum and sizes.
enum class ZipLayout {
    plain,             ///< in the local header and the directory
    data_descriptors,  ///< after the data, in a data descriptor (writers that stream do so); the
                       ///< local header holds zeros
    zip64,             ///< sizes and offsets in ZIP64 extra fields, the directory's end in ZIP64
                       ///< records too
};

/// The bytes of a ZIP archive holding `parts` in order, stored, with UTF-8 names.
std::string zip_bytes(const std::vector<ZipPart>& parts, ZipLayout layout = ZipLayout::plain);

/// CRC-32 of `bytes` as ZIP computes it.
std::uint32_t crc32_of(std::string_view bytes);

}  // namespace fuzzing
