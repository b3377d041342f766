// Read access to a ZIP package through libzip, which only the zip/ folder of the program knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct zip;  // libzip's zip_t

namespace xlsx {

class ZipWriter;

/// Read access to an existing ZIP package, open for the lifetime of the object.
class ZipReader {
public:
    /// Opens `path`; throws NotZipError (not a ZIP, empty, truncated) or IoError (OS failure).
    explicit ZipReader(const std::filesystem::path& path);
    /// Opens a package held in memory, which must outlive the reader; messages name it `name`.
    /// Throws NotZipError or FormatError as the other constructor does.
    ZipReader(std::string_view bytes, const std::filesystem::path& name);
    /// Reads the file at `path` whole into memory and opens the package there: the file is closed
    /// when this returns, and entries are read, or copied compressed (ZipWriter::add_copy), from
    /// the reader's own copy later, also after the file was replaced. Throws as the first
    /// constructor does.
    static ZipReader held_in_memory(const std::filesystem::path& path);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    /// Entry names in archive order (directory entries included as stored).
    const std::vector<std::string>& entry_names() const noexcept { return names_; }
    bool contains(std::string_view name) const noexcept;

    /// The uncompressed size of an entry as the package's directory declares it (the content
    /// may differ in a damaged package); 0 when absent or not declared.
    std::uint64_t declared_size(std::string_view name) const noexcept;

    /// True when the entry can go into another package as its compressed bytes, without being
    /// inflated: stored or deflated, not encrypted, and its sizes possible for its method (a
    /// damaged entry is found only by reading it).
    bool copies_compressed(std::string_view name) const noexcept;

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
    friend class ZipWriter;  // copies entries compressed out of the archive
    struct Handle;
    ZipReader(std::unique_ptr<Handle> handle, const std::filesystem::path& name);
    zip* archive() const noexcept;
    void open_in_memory(std::string_view bytes);
    /// Reads the entry names and refuses a package whose entries claim more than its
    /// `archive_bytes` (0: unknown, not checked).
    void read_entry_names(std::uint64_t archive_bytes);

    std::unique_ptr<Handle> handle_;
    std::filesystem::path path_;
    std::vector<std::string> names_;
    /// The names, to look one up; the views lead into `names_`, which never changes once read
    /// (and keeps its elements where they are when the reader moves).
    std::unordered_set<std::string_view> named_;
};

}  // namespace xlsx
