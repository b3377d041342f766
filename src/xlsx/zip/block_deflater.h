// Deflates one ZIP entry in blocks of a quarter of a megabyte to a megabyte, several at once on the
// worker pool, so that every core shares the compression of a large part. The caller sees one
// deflate stream, pulled a piece at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace xlsx {

/// Produces an entry's bytes on demand: appends the next chunk to its buffer argument (already
/// cleared) and returns false once nothing is left.
using ChunkProducer = std::function<bool(std::string& buffer)>;

/// Each block is a deflate stream of its own that starts from the last 32 KiB of the block before
/// as its dictionary and ends flushed to a byte boundary, so the blocks joined in order are one
/// valid deflate stream, nearly as small as one made in one piece (a few bytes per block).
/// ISA-L's level 3 compresses XML about as well as zlib's level 6 (3 % larger on our result
/// sheets) at four to five times the speed; its level 1 takes half that time but makes small
/// workbooks up to 10 % larger. So a part's first FAST_FROM_BYTES go through level 3 and the
/// rest of a large part through level 1 with its largest buffer, which keeps a result sheet of
/// a million rows within 8 % of zlib's level 6.
class BlockDeflater {
public:
    static constexpr std::uint64_t FAST_FROM_BYTES = 4u << 20;

    /// `input` is called on the thread that calls next(), never on the pool's threads.
    explicit BlockDeflater(ChunkProducer input) : input_(std::move(input)) {}

    /// Appends the next compressed bytes to `out`; false once the stream is complete. Throws
    /// what the input throws, or FormatError when ISA-L fails.
    bool next(std::string& out);

    /// Uncompressed size and CRC-32 of the input read so far (complete once next() is false).
    std::uint64_t size() const noexcept { return size_; }
    std::uint32_t crc() const noexcept { return crc_; }

private:
    // A block's input and its compressed form. Blocks go round between this side and the
    // compressing threads, so that their memory is used again rather than allocated afresh.
    struct Block {
        int level = 3;
        std::string input;
        std::string dictionary;
        std::string compressed;
    };

    void start_block();
    static void deflate_block(Block& block);

    ChunkProducer input_;
    std::deque<std::future<Block>> jobs_;  ///< blocks being compressed, in stream order
    std::vector<Block> spare_;
    std::string chunk_;
    std::string window_;  ///< the last 32 KiB of the input so far: the next block's dictionary
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    bool input_done_ = false;
    bool ended_ = false;
};

}  // namespace xlsx
