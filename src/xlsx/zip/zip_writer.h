// Writing a new ZIP package atomically through libzip, which only the zip/ folder of the program
// knows.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "xlsx/zip/block_deflater.h"

namespace xlsx {

/// Compression of an entry written by ZipWriter; each level means the same for every entry.
enum class Compression {
    store,    ///< no compression
    deflate,  ///< deflated by BlockDeflater (ISA-L level 3), about as small as zlib's level 6
};

/// Writes a new ZIP package into a temporary file beside `target` (io::unique_temp_path_beside)
/// and, on commit(), puts it in the target's place in one rename. Until then `target` holds what
/// it held before; a writer destroyed uncommitted removes its temporary file. Failures name
/// `target`, never the temporary file.
class ZipWriter {
public:
    /// Creates the temporary file. Throws IoError naming `target` (a folder that cannot be
    /// written fails here, before any work).
    explicit ZipWriter(std::filesystem::path target);
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    /// Adds an entry holding `data` (the writer keeps the bytes until commit()).
    void add(const std::string& name, std::string data, Compression compression);

    /// Adds an entry holding bytes that the caller keeps until commit() (a part as read).
    void add_view(const std::string& name, std::string_view bytes, Compression compression);

    /// Produces an entry's bytes on demand during commit(). Producers are called on the thread
    /// that commits, one entry after the other in the order added: an entry's producer has
    /// returned false before the next entry's is first called. A save that numbers text cells
    /// while it writes its worksheets relies on this order.
    using ChunkProducer = xlsx::ChunkProducer;
    void add_stream(const std::string& name, ChunkProducer next, Compression compression);

    /// Writes every entry in the order added, flushes the file to the disk, closes it and renames
    /// it over the target. Throws IoError (disk full, permission, rename) or whatever a producer
    /// throws.
    void commit();

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
    bool committed_ = false;
};

}  // namespace xlsx
