#include "xlsx/zip/block_deflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/worker_pool.h"
#include "io/file_system.h"
#include "xlsx/errors.h"

namespace xlsx {

namespace {

// A block takes the producer's chunks until it holds this much: a producer's chunk of half a
// megabyte or more becomes a block as it is, never copied into a buffer twice its size, so that
// the buffers going round stay few and small.
constexpr std::size_t MIN_BLOCK_BYTES = 1 << 18;
// One block for each core the process may use and one more, so that every core compresses
// while the writer joins the finished blocks, up to a bound: each block in flight holds about
// a megabyte (its input, its output and its scratch).
constexpr std::size_t MOST_BLOCKS_IN_FLIGHT = 8;
std::size_t blocks_in_flight() {
    static const std::size_t blocks =
        std::clamp<std::size_t>(io::usable_cores() + 1, 3, MOST_BLOCKS_IN_FLIGHT);
    return blocks;
}
constexpr std::size_t WINDOW_BYTES = 32 * 1024;
// An empty final block with fixed codes: the bits 1, 01, then the end-of-block code 0000000.
constexpr std::string_view FINAL_EMPTY_BLOCK{"\x03\x00", 2};

// What compressing a block needs besides its input, kept for later blocks and later parts:
// allocating and clearing these afresh for every megabyte cost more than ISA-L's own work on
// small parts. A package's parts take turns, so a few sets serve the whole program.
struct DeflateScratch {
    static constexpr std::size_t LEVEL_BUFFER_BYTES =
        std::max<std::size_t>(ISAL_DEF_LVL3_DEFAULT, ISAL_DEF_LVL1_EXTRA_LARGE);

    isal_zstream stream;
    // Left uninitialized: ISA-L sets up what it reads of them, and clearing megabytes that are
    // written over at once is a cost of its own on small parts.
    std::unique_ptr<std::uint8_t[]> level_buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(LEVEL_BUFFER_BYTES);
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t out_size = 0;

    /// Room for at least `size` bytes of output, the first `kept` of them preserved.
    std::uint8_t* out_room(std::size_t size, std::size_t kept) {
        if (size > out_size) {
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            if (kept > 0) std::memcpy(larger.get(), out.get(), kept);
            out = std::move(larger);
            out_size = size;
        }
        return out.get();
    }

    static std::unique_ptr<DeflateScratch> take() {
        Pool& pool = the_pool();
        std::lock_guard lock(pool.mutex);
        if (pool.spare.empty()) return std::make_unique<DeflateScratch>();
        std::unique_ptr<DeflateScratch> scratch = std::move(pool.spare.back());
        pool.spare.pop_back();
        return scratch;
    }

    static void give_back(std::unique_ptr<DeflateScratch> scratch) {
        Pool& pool = the_pool();
        std::lock_guard lock(pool.mutex);
        if (pool.spare.size() < KEPT) pool.spare.push_back(std::move(scratch));
    }

private:
    static constexpr std::size_t KEPT = MOST_BLOCKS_IN_FLIGHT;
    struct Pool {
        std::mutex mutex;
        std::vector<std::unique_ptr<DeflateScratch>> spare;
    };
    static Pool& the_pool() {
        static Pool pool;
        return pool;
    }
};

}  // namespace

bool BlockDeflater::next(std::string& out) {
    while (!input_done_ && jobs_.size() < blocks_in_flight()) start_block();
    if (!jobs_.empty()) {
        Block block = jobs_.front().get();
        jobs_.pop_front();
        out += block.compressed;
        spare_.push_back(std::move(block));
        return true;
    }
    if (ended_) return false;
    out += FINAL_EMPTY_BLOCK;  // ends the stream after the last flushed block
    ended_ = true;
    return true;
}

void BlockDeflater::start_block() {
    Block block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.level = size_ < FAST_FROM_BYTES ? 3 : 1;
    std::string& input = block.input;
    input.clear();
    while (input.size() < MIN_BLOCK_BYTES) {
        chunk_.clear();
        const bool more = input_(chunk_);
        if (input.empty()) {
            input.swap(chunk_);  // a producer's large chunk becomes the block without a copy
        } else {
            input += chunk_;
        }
        if (!more) {
            input_done_ = true;
            break;
        }
    }
    if (input.empty()) return;
    crc_ =
        crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    size_ += input.size();
    block.dictionary.swap(window_);
    window_.assign(input, input.size() - std::min(input.size(), WINDOW_BYTES));
    jobs_.push_back(corvenna::WorkerPool::shared(io::usable_cores())
                        .submit([block = std::move(block)]() mutable {
                            deflate_block(block);
                            return std::move(block);
                        }));
}

void BlockDeflater::deflate_block(Block& block) {
    std::unique_ptr<DeflateScratch> scratch = DeflateScratch::take();
    isal_zstream& stream = scratch->stream;
    isal_deflate_init(&stream);
    stream.level = static_cast<std::uint32_t>(block.level);
    stream.level_buf = scratch->level_buffer.get();
    stream.level_buf_size = block.level == 3 ? ISAL_DEF_LVL3_DEFAULT : ISAL_DEF_LVL1_EXTRA_LARGE;
    stream.flush = SYNC_FLUSH;
    stream.end_of_stream = 0;
    if (!block.dictionary.empty()) {
        isal_deflate_set_dict(&stream, reinterpret_cast<std::uint8_t*>(block.dictionary.data()),
                              static_cast<std::uint32_t>(block.dictionary.size()));
    }
    stream.next_in = reinterpret_cast<std::uint8_t*>(block.input.data());
    stream.avail_in = static_cast<std::uint32_t>(block.input.size());
    // Room for XML, which shrinks to a fifth or less; doubled should a block need more (such as
    // incompressible data in stored blocks).
    std::size_t room = block.input.size() / 4 + 4096;
    std::size_t used = 0;
    for (;;) {
        stream.next_out = scratch->out_room(room, used) + used;
        stream.avail_out = static_cast<std::uint32_t>(room - used);
        const int rc = isal_deflate(&stream);
        if (rc != COMP_OK) {
            throw FormatError("Cannot compress a part: ISA-L error " + std::to_string(rc));
        }
        used = room - stream.avail_out;
        if (stream.avail_in == 0 && stream.avail_out > 0) break;  // flushed completely
        room *= 2;
    }
    block.compressed.assign(reinterpret_cast<const char*>(scratch->out.get()), used);
    DeflateScratch::give_back(std::move(scratch));
}

}  // namespace xlsx
