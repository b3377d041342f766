// Streams a package entry that is produced by pushing chunks (a ZIP entry read through a
// scanner) into the pull form the ZIP writer asks for, on a thread of its own so that reading
// and rewriting overlap with compression.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xlsx/zip_archive.h"

namespace package {

struct PipeState;

/// Where a producer writes an entry's bytes; full chunks go on to the compressing side.
class ChunkSink {
public:
    /// The chunk being filled; call pass_on() after appending to it.
    std::string& buffer() noexcept { return buffer_; }

    /// Hands the chunk on once it is full, waiting while the compressing side is behind.
    void pass_on();

    /// Appends `bytes` and passes on a full chunk.
    void append(std::string_view bytes) {
        buffer_.append(bytes);
        pass_on();
    }

private:
    friend struct PipeState;
    explicit ChunkSink(PipeState& state) : state_(state) {}

    PipeState& state_;
    std::string buffer_;
};

/// Bytes of one entry, pushed into the sink; runs on a worker thread, and may throw.
using EntryProducer = std::function<void(ChunkSink&)>;

inline constexpr std::size_t PIPE_CHUNK_BYTES = 1 << 20;

/// The pull producer for ZipWriter::add_stream. The producer's thread starts on the first
/// pull; a failure inside it reaches the pulling side. Dropping the result stops the thread.
xlsx::ZipWriter::ChunkProducer pipe_entry(EntryProducer produce,
                                          std::size_t chunk_size = PIPE_CHUNK_BYTES);

/// Pipes for entries that the writer takes in the order they are added. Each producer starts
/// once the one before it has returned (or on the first pull of its entry, should that come
/// first), so the next entries are read while the writer still compresses this one, and no two
/// producers of a chain ever run at once: they may share a reader, and state that they fill in
/// entry order. A producer that fails starts no other.
class PipeChain {
public:
    xlsx::ZipWriter::ChunkProducer add(EntryProducer produce,
                                       std::size_t chunk_size = PIPE_CHUNK_BYTES);

private:
    std::weak_ptr<PipeState> last_;
};

}  // namespace package
