// Move-only owners of libzip archives: reading a package, and writing a new one atomically.
// This is the only place of the program that knows libzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/block_deflater.h"

namespace xlsx {

/// Read access to an existing ZIP package, open for the lifetime of the object.
class ZipReader {
public:
    /// Opens `path`; throws NotZipError (not a ZIP, empty, truncated) or IoError (OS failure).
    explicit ZipReader(const std::filesystem::path& path);
    /// Opens a package held in memory, which must outlive the reader; messages name it `name`.
    /// Throws NotZipError or FormatError as the other constructor does.
    ZipReader(std::string_view bytes, const std::filesystem::path& name);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    /// Entry names in archive order (directory entries included as stored).
    const std::vector<std::string>& entry_names() const noexcept { return names_; }
    bool contains(std::string_view name) const noexcept;

    /// The uncompressed size of an entry as the package's directory declares it (the content
    /// may differ in a damaged package); 0 when absent or not declared.
    std::uint64_t declared_size(std::string_view name) const noexcept;

    /// Whole uncompressed content of an entry; throws DamagedPartError when its data is damaged,
    /// FormatError when it is absent or cannot be read otherwise (encrypted, unknown method).
    std::string read(std::string_view name) const;

    /// Feeds the uncompressed content of an entry to `sink` in chunks of about `chunk_size` bytes;
    /// fails as read() does.
    void stream(std::string_view name, const std::function<void(std::string_view)>& sink,
                std::size_t chunk_size = 1 << 18) const;

    /// Closes the archive; later calls fail. Idempotent.
    void close() noexcept;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    struct Handle;
    void read_entry_names();

    std::unique_ptr<Handle> handle_;
    std::filesystem::path path_;
    std::vector<std::string> names_;
};

/// Compression of an entry written by ZipWriter; each level means the same for every entry.
enum class Compression {
    store,    ///< no compression
    deflate,  ///< deflated by BlockDeflater (ISA-L level 3), about as small as zlib's level 6
};

/// Writes a new ZIP package into a temporary file beside `target` (fs::unique_temp_path_beside)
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
