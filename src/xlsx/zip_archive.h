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

namespace xlsx {

/// Read access to an existing ZIP package, open for the lifetime of the object.
class ZipReader {
public:
    /// Opens `path`; throws NotZipError (not a ZIP, empty, truncated) or IoError (OS failure).
    explicit ZipReader(const std::filesystem::path& path);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    /// Entry names in archive order (directory entries included as stored).
    const std::vector<std::string>& entry_names() const noexcept { return names_; }
    bool contains(std::string_view name) const noexcept;

    /// The uncompressed size of an entry as the package's directory declares it (the content
    /// may differ in a damaged package); 0 when absent or not declared.
    std::uint64_t declared_size(std::string_view name) const noexcept;

    /// Whole uncompressed content of an entry; throws FormatError when absent or damaged.
    std::string read(std::string_view name) const;

    /// Feeds the uncompressed content of an entry to `sink` in chunks of about `chunk_size` bytes.
    void stream(std::string_view name, const std::function<void(std::string_view)>& sink,
                std::size_t chunk_size = 1 << 18) const;

    /// Closes the archive; later calls fail. Idempotent.
    void close() noexcept;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path path_;
    std::vector<std::string> names_;
};

/// Compression of an entry written by ZipWriter.
enum class Compression {
    store,    ///< no compression (fast intermediate files)
    fast,     ///< deflate level 1
    normal,   ///< deflate at a size close to zlib level 6
};

/// Writes a new ZIP package into `temp_path` and, on commit(), renames it over `target`.
/// Until commit() succeeds `target` is untouched; a writer destroyed uncommitted removes
/// its temporary file unless keep_temp_on_failure() was asked for.
class ZipWriter {
public:
    /// `temp_path` empty: a unique hidden name beside `target`.
    explicit ZipWriter(std::filesystem::path target, std::filesystem::path temp_path = {});
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    /// Adds an entry holding `data` (the writer keeps the bytes until commit()).
    void add(const std::string& name, std::string data, Compression compression);

    /// Produces an entry's bytes on demand during commit(): `next` appends the next chunk to
    /// its buffer argument (already cleared) and returns false once nothing is left.
    using ChunkProducer = std::function<bool(std::string& buffer)>;
    void add_stream(const std::string& name, ChunkProducer next, Compression compression);

    /// Writes every entry in the order added, closes the file and renames it over the target.
    /// `before_replace`, when given, runs in between: a caller still reading the target closes
    /// it there, since Windows cannot replace a file that is open.
    /// Throws IoError (disk full, permission, rename) or whatever a producer throws.
    void commit(const std::function<void()>& before_replace = {});

    void keep_temp_on_failure(bool keep) noexcept { keep_temp_ = keep; }
    const std::filesystem::path& temp_path() const noexcept { return temp_path_; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
    bool keep_temp_ = false;
    bool committed_ = false;
};

}  // namespace xlsx
