#include "zip_bytes.h"

#include <array>

namespace fuzzing {

namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t END_OF_CENTRAL_DIRECTORY = 0x06054b50;
constexpr std::uint32_t ZIP64_END_OF_CENTRAL_DIRECTORY = 0x06064b50;
constexpr std::uint32_t ZIP64_END_LOCATOR = 0x07064b50;
constexpr std::uint32_t DATA_DESCRIPTOR = 0x08074b50;
constexpr std::uint16_t VERSION = 20;
constexpr std::uint16_t ZIP64_VERSION = 45;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
constexpr std::uint32_t IN_ZIP64_RECORD = 0xFFFFFFFF;
constexpr std::uint16_t UTF8_NAMES = 0x0800;
constexpr std::uint16_t SIZES_IN_DESCRIPTOR = 0x0008;
constexpr std::uint16_t DOS_DATE_1980_01_01 = 0x0021;

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t size_of(const ZipPart& part) {
    return part.declared_size.value_or(static_cast<std::uint32_t>(part.content.size()));
}

// The checksum and the sizes, compressed and not, as 32-bit fields.
void put_sizes(std::string& out, const ZipPart& part) {
    put32(out, part.declared_crc.value_or(crc32_of(part.content)));
    put32(out, size_of(part));
    put32(out, size_of(part));
}

// The fields that a local header (`local`) and its central directory record share, up to the
// length of the extra field, which holds `extra` bytes.
void put_common_fields(std::string& out, const ZipPart& part, ZipLayout layout, bool local,
                       std::uint16_t extra) {
    put16(out, layout == ZipLayout::zip64 ? ZIP64_VERSION : VERSION);
    put16(out, UTF8_NAMES | (layout == ZipLayout::data_descriptors ? SIZES_IN_DESCRIPTOR : 0));
    put16(out, 0);  // stored
    put16(out, 0);  // time 00:00
    put16(out, DOS_DATE_1980_01_01);
    if (layout == ZipLayout::zip64) {
        put32(out, part.declared_crc.value_or(crc32_of(part.content)));
        put32(out, IN_ZIP64_RECORD);
        put32(out, IN_ZIP64_RECORD);
    } else if (local && layout == ZipLayout::data_descriptors) {
        out.append(12, '\0');
    } else {
        put_sizes(out, part);
    }
    put16(out, static_cast<std::uint32_t>(part.name.size()));
    put16(out, extra);
}

// A ZIP64 extra field: the sizes, and for a directory record the local header's offset.
void put_zip64_extra(std::string& out, const ZipPart& part, std::optional<std::uint64_t> offset) {
    put16(out, ZIP64_EXTRA);
    put16(out, offset ? 24 : 16);
    put64(out, size_of(part));
    put64(out, size_of(part));
    if (offset) put64(out, *offset);
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = crc_table()[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string zip_bytes(const std::vector<ZipPart>& parts, ZipLayout layout) {
    const bool zip64 = layout == ZipLayout::zip64;
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const ZipPart& part : parts) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, LOCAL_HEADER);
        put_common_fields(out, part, layout, true, zip64 ? 20 : 0);
        out += part.name;
        if (zip64) put_zip64_extra(out, part, std::nullopt);
        out += part.content;
        if (layout == ZipLayout::data_descriptors) {
            put32(out, DATA_DESCRIPTOR);
            put_sizes(out, part);
        }
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        put32(out, CENTRAL_HEADER);
        put16(out, zip64 ? ZIP64_VERSION : VERSION);  // made by
        put_common_fields(out, parts[i], layout, false, zip64 ? 28 : 0);
        put16(out, 0);  // no comment
        put16(out, 0);  // disk 0
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, zip64 ? IN_ZIP64_RECORD : offsets[i]);
        out += parts[i].name;
        if (zip64) put_zip64_extra(out, parts[i], offsets[i]);
    }
    const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory_offset;
    if (zip64) {
        const auto record_offset = static_cast<std::uint64_t>(out.size());
        put32(out, ZIP64_END_OF_CENTRAL_DIRECTORY);
        put64(out, 44);  // the size of the rest of the record
        put16(out, ZIP64_VERSION);
        put16(out, ZIP64_VERSION);
        put32(out, 0);  // this disk
        put32(out, 0);  // the directory's disk
        put64(out, parts.size());
        put64(out, parts.size());
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, ZIP64_END_LOCATOR);
        put32(out, 0);  // the record's disk
        put64(out, record_offset);
        put32(out, 1);  // disks
    }
    put32(out, END_OF_CENTRAL_DIRECTORY);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(parts.size()));
    put32(out, zip64 ? IN_ZIP64_RECORD : directory_size);
    put32(out, zip64 ? IN_ZIP64_RECORD : directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace fuzzing
