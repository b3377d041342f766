#include "zip_bytes.h"

#include <array>

namespace fuzzing {

namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t END_OF_CENTRAL_DIRECTORY = 0x06054b50;
constexpr std::uint16_t VERSION = 20;
constexpr std::uint16_t UTF8_NAMES = 0x0800;
constexpr std::uint16_t DOS_DATE_1980_01_01 = 0x0021;

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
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

// The fields that a local header and its central directory record share.
void put_common_fields(std::string& out, const ZipPart& part) {
    const auto size = static_cast<std::uint32_t>(part.content.size());
    put16(out, VERSION);
    put16(out, UTF8_NAMES);
    put16(out, 0);  // stored
    put16(out, 0);  // time 00:00
    put16(out, DOS_DATE_1980_01_01);
    put32(out, part.declared_crc.value_or(crc32_of(part.content)));
    put32(out, part.declared_size.value_or(size));
    put32(out, part.declared_size.value_or(size));
    put16(out, static_cast<std::uint32_t>(part.name.size()));
    put16(out, 0);  // no extra field
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = crc_table()[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string zip_bytes(const std::vector<ZipPart>& parts) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (const ZipPart& part : parts) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, LOCAL_HEADER);
        put_common_fields(out, part);
        out += part.name;
        out += part.content;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        put32(out, CENTRAL_HEADER);
        put16(out, VERSION);  // made by
        put_common_fields(out, parts[i]);
        put16(out, 0);  // no comment
        put16(out, 0);  // disk 0
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offsets[i]);
        out += parts[i].name;
    }
    const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory_offset;
    put32(out, END_OF_CENTRAL_DIRECTORY);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put16(out, static_cast<std::uint32_t>(parts.size()));
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace fuzzing
