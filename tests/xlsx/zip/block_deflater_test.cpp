// The blocks that the deflater compresses apart, at two levels and on several threads, must join
// into one deflate stream that inflates to exactly the input, with its size and CRC-32.
#include "xlsx/zip/block_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Rows of a result sheet, much as the writer makes them.
std::string sheet_xml(std::size_t bytes) {
    std::string xml;
    for (std::uint32_t row = 1; xml.size() < bytes; ++row) {
        const std::string n = std::to_string(row);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(row % 97) +
               "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(row * 0.37) + "</v></c></row>";
    }
    xml.resize(bytes);
    return xml;
}

std::string random_bytes(std::size_t bytes) {
    std::mt19937 random(31);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xff);
    return data;
}

std::string inflated(const std::string& deflated) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out;
    std::vector<char> buffer(1 << 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream does not end where its data ends";
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the stream";
    inflateEnd(&stream);
    return out;
}

TEST(BlockDeflater, TheBlocksJoinIntoOneStreamOfTheWholeInput) {
    const std::size_t fast = xlsx::BlockDeflater::FAST_FROM_BYTES;
    const struct {
        const char* what;
        std::string input;
        std::size_t chunk_bytes;
    } CASES[] = {
        {"nothing", "", 1 << 20},
        {"a small part", sheet_xml(10'000), 1 << 20},
        // Blocks on both levels, one chunk a block.
        {"a large part in chunks of a megabyte", sheet_xml(fast * 3 + 12'345), 1 << 20},
        // Blocks made of several chunks, and one cut just where the faster level starts.
        {"a large part in small chunks", sheet_xml(fast + 700'000), 100'000},
        {"a part that ends where the faster level starts", sheet_xml(fast), 1 << 19},
        // Output larger than the room first given to a block.
        {"incompressible bytes", random_bytes(fast + (3u << 20)), 1 << 20},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        std::size_t at = 0;
        xlsx::BlockDeflater deflater([&](std::string& buffer) {
            buffer.assign(c.input, at, c.chunk_bytes);
            at += buffer.size();
            return at < c.input.size();
        });
        std::string deflated;
        while (deflater.next(deflated)) {
        }
        EXPECT_TRUE(inflated(deflated) == c.input) << "the stream inflates to other bytes";
        EXPECT_EQ(deflater.size(), c.input.size());
        EXPECT_EQ(deflater.crc(), crc32(0, reinterpret_cast<const Bytef*>(c.input.data()),
                                        static_cast<uInt>(c.input.size())));
    }
}

}  // namespace
