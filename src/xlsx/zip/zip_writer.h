// Writing a new ZIP package atomically through libzip, which only the zip/ folder of the program
// knows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xlsx/zip/block_deflater.h"

namespace xlsx {

class ZipReader;

/// Compression of an entry written by ZipWriter; each level means the same for every entry.
enum class Compression {
    store,    ///< no compression
    deflate,  ///< deflated by BlockDeflater (ISA-L level 3), about as small as zlib's level 6
};

/// Writes a new ZIP package into an io::SaveFile of `target` (save_file.h tells how it replaces
/// the target), which commit() puts in the target's place.
class ZipWriter {
public:
    /// Creates the SaveFile (making the target's missing folders with `make_folders`). Throws
    /// IoError naming `target` (a folder that cannot be written fails here, before any work).
    explicit ZipWriter(std::filesystem::path target, bool make_folders = false);
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    /// Adds an entry holding `data` (the writer keeps the bytes until commit()).
    void add(const std::string& name, std::string data, Compression compression);

    /// Adds an entry holding bytes that the caller keeps until commit() (a part as read).
    void add_view(const std::string& name, std::string_view bytes, Compression compression);

    /// Adds entry `entry` of `from` under `name` as its compressed bytes, never inflated: its
    /// method, checksum and sizes as `from` stores them (which must hold it, see
    /// ZipReader::copies_compressed, and stay open until commit()).
    void add_copy(const std::string& name, const ZipReader& from, std::string_view entry);

    /// Produces an entry's bytes on demand during commit(). Producers are called on the thread
    /// that commits, one entry after the other in the order added: an entry's producer has
    /// returned false before the next entry's is first called. A save that numbers text cells
    /// while it writes its worksheets relies on this order.
    using ChunkProducer = xlsx::ChunkProducer;
    void add_stream(const std::string& name, ChunkProducer next, Compression compression);

    /// Writes every entry in the order added and commits the SaveFile, after `check_written` (when
    /// given) has read the finished package at the path it is handed. Throws IoError (disk full,
    /// permission, rename) or whatever a producer or the check throws.
    void commit(
        const std::function<void(const std::filesystem::path& written)>& check_written = {});

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path target_;
};

}  // namespace xlsx
