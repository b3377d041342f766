#include "xlsx/zip/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <unordered_set>

#include "common/bounded_queue.h"
#include "common/format.h"
#include "io/file_system.h"
#include "xlsx/errors.h"
#include "xlsx/zip/entry_inflater.h"

namespace xlsx {

namespace {

// Reads of a part go in chunks of at least this many bytes.
constexpr zip_uint64_t SMALLEST_CHUNK = 4096;

// Chunks that a large part's reading thread inflates ahead of the sink; parts no larger than
// this many chunks are read on the calling thread.
constexpr std::size_t READ_AHEAD_CHUNKS = 3;

// Caps on what one part inflates to, far above any real export (the result sheet of a million
// force rows is about 480 MB, deflated about 4.3 to 1): a part beyond them is a decompression
// bomb, no workbook, and is refused before it costs the memory.
constexpr std::uint64_t MAX_PART_BYTES = std::uint64_t{2} << 30;     // 2 GiB
constexpr std::uint64_t MAX_RATIO = 100;                             // inflated : compressed
constexpr std::uint64_t RATIO_FROM_BYTES = std::uint64_t{32} << 20;  // parts above 32 MiB

// Bytes of an entry's headers besides its name, at the least: the local header (30) and its
// central-directory entry (46).
constexpr std::uint64_t ENTRY_HEADER_BYTES = 30 + 46;
constexpr std::uint64_t DIRECTORY_END_BYTES = 22;

[[noreturn]] void refuse_bomb(const std::string& place, std::uint64_t bytes,
                              std::uint64_t compressed) {
    throw FormatError(place + " inflates to " + std::to_string(bytes) + " bytes from " +
                      std::to_string(compressed) +
                      (bytes > MAX_PART_BYTES
                           ? "; a part may take at most 2 GiB (2147483648 bytes)"
                           : "; a part larger than 32 MiB may inflate to at most 100 times its "
                             "compressed size") +
                      ", far beyond any export: the package is refused as a decompression bomb");
}

// Whether `bytes` inflated from `compressed` stay within the caps.
bool within_caps(std::uint64_t bytes, std::uint64_t compressed) {
    return bytes <= MAX_PART_BYTES &&
           (bytes <= RATIO_FROM_BYTES || bytes / MAX_RATIO <= compressed);
}

std::string archive_message(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

// Opens the archive that `source` reads (the archive takes the source over; on failure it is
// freed here). `error` comes initialised and is finished here. Failures name `path`.
zip_t* open_archive(zip_source_t* source, zip_error_t& error, const std::filesystem::path& path) {
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        const int code = zip_error_code_zip(&error);
        const int sys = zip_error_code_system(&error);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        if (code == ZIP_ER_READ || code == ZIP_ER_OPEN || code == ZIP_ER_SEEK) {
            const std::string sys_text = std::system_category().message(sys);
            throw io::IoError("Cannot read " + corvenna::path_text(path) + ": " + sys_text,
                              sys_text);
        }
        throw NotZipError(corvenna::path_text(path) + " is not a ZIP package: " + text);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZipReader

struct ZipReader::Handle {
    std::string bytes;  ///< the package, when the reader holds it in memory
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

namespace {

// The whole content of a file, read through the file-system seam's opening (so that a folder or
// FIFO is refused before it is opened); the file is closed again before this returns.
std::string read_whole_file(const std::filesystem::path& path) {
    std::FILE* file = io::open_for_reading(path);  // throws IoError
    std::string bytes;
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(path, size_error);
    if (!size_error) bytes.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        const std::string text = std::system_category().message(error);
        throw io::IoError("Cannot read " + corvenna::path_text(path) + ": " + text, text);
    }
    return bytes;
}

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path)
    : handle_(std::make_unique<Handle>()), path_(path) {
    // The file is opened here rather than by libzip so an operating-system failure keeps the
    // system's own wording, apart from content that is no ZIP package.
    std::FILE* file = io::open_for_reading(path);  // throws IoError
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        std::fclose(file);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw io::IoError("Cannot read " + corvenna::path_text(path) + ": " + text, text);
    }
    handle_->archive = open_archive(source, error, path);
    std::error_code size_error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, size_error);
    read_entry_names(size_error ? 0 : static_cast<std::uint64_t>(bytes));
}

ZipReader::ZipReader(std::string_view bytes, const std::filesystem::path& name)
    : ZipReader(std::make_unique<Handle>(), name) {
    open_in_memory(bytes);
}

ZipReader ZipReader::held_in_memory(const std::filesystem::path& path) {
    auto handle = std::make_unique<Handle>();
    handle->bytes = read_whole_file(path);
    ZipReader reader(std::move(handle), path);
    reader.open_in_memory(reader.handle_->bytes);
    return reader;
}

ZipReader::ZipReader(std::unique_ptr<Handle> handle, const std::filesystem::path& name)
    : handle_(std::move(handle)), path_(name) {}

void ZipReader::open_in_memory(std::string_view bytes) {
    zip_error_t error;
    // libzip takes no bytes at all for an archive without entries; an empty file is no package.
    if (bytes.empty()) {
        zip_error_init_with_code(&error, ZIP_ER_NOZIP);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw NotZipError(corvenna::path_text(path_) + " is not a ZIP package: " + text);
    }
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {  // only when memory runs out
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    handle_->archive = open_archive(source, error, path_);
    read_entry_names(bytes.size());
}

void ZipReader::read_entry_names(std::uint64_t archive_bytes) {
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
            zip_get_name(handle_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            throw FormatError(corvenna::path_text(path_) +
                              ": unreadable entry name: " + archive_message(handle_->archive));
        }
        // Readers would see different parts under one name; no writer produces such a package.
        if (named_.contains(name)) {
            throw FormatError(corvenna::path_text(path_) + ": the package holds the entry " + name +
                              " twice");
        }
        named_.insert(names_.emplace_back(name));
    }
    // Entries that share their bytes (an overlap bomb: many directory entries that lead to one
    // large local entry) claim, together, more bytes than the file holds; so do entries whose
    // directory lies about their sizes. No writer produces either: the file is no sound ZIP.
    if (archive_bytes == 0) return;
    std::uint64_t claimed = DIRECTORY_END_BYTES;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) !=
                0 ||
            (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
            continue;
        }
        claimed += ENTRY_HEADER_BYTES + 2 * names_[static_cast<std::size_t>(i)].size() +
                   std::min<std::uint64_t>(stat.comp_size, archive_bytes);
        if (claimed > archive_bytes) {
            throw NotZipError(corvenna::path_text(path_) +
                              " is not a sound ZIP package: its entries claim more bytes than "
                              "its " +
                              std::to_string(archive_bytes) + " (entry " +
                              names_[static_cast<std::size_t>(i)] +
                              " and those before it): entries overlap, as in a decompression "
                              "bomb, or the directory lies about their sizes");
        }
    }
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

bool ZipReader::contains(std::string_view name) const noexcept { return named_.contains(name); }

std::uint64_t ZipReader::declared_size(std::string_view name) const noexcept {
    if (!handle_ || handle_->archive == nullptr) return 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(handle_->archive, std::string(name).c_str(), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        return 0;
    }
    return stat.size;
}

bool ZipReader::copies_compressed(std::string_view name) const noexcept {
    if (!handle_ || handle_->archive == nullptr) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat(handle_->archive, std::string(name).c_str(), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & needed) != needed || stat.encryption_method != ZIP_EM_NONE) {
        return false;
    }
    return (stat.comp_method == ZIP_CM_STORE && stat.size == stat.comp_size) ||
           (stat.comp_method == ZIP_CM_DEFLATE && stat.comp_size > 0);
}

zip_t* ZipReader::archive() const noexcept { return handle_ ? handle_->archive : nullptr; }

void ZipReader::stream(std::string_view name, const std::function<void(std::string_view)>& sink,
                       std::size_t chunk_size) const {
    if (!handle_ || handle_->archive == nullptr) {
        throw FormatError(corvenna::path_text(path_) + ": the package is closed");
    }
    const std::string entry(name);
    const zip_int64_t index = zip_name_locate(handle_->archive, entry.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        throw FormatError(corvenna::path_text(path_) + ": the package has no part " + entry);
    }
    const std::string place = corvenna::path_text(path_) + ": part " + entry;
    detail::EntryInflater reader(handle_->archive, static_cast<zip_uint64_t>(index), place);
    // No larger than the part says it is: a small part must not cost a megabyte of memory. The
    // loops below read to the real end whatever the header claims.
    const std::uint64_t size = reader.declared_size();
    zip_stat_t stat;
    zip_stat_init(&stat);
    const std::uint64_t compressed =
        zip_stat_index(handle_->archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) ==
                    0 &&
                (stat.valid & ZIP_STAT_COMP_SIZE) != 0
            ? stat.comp_size
            : 0;
    // The bytes are counted as they come, whatever the part declares: a declared size that is
    // a lie is a damaged copy, found by the inflater, and a part that really inflates beyond the
    // caps is refused as soon as it has.
    std::uint64_t delivered = 0;
    bool refused = false;
    const auto deliver = [&](std::string_view piece) {
        delivered += piece.size();
        if (!within_caps(delivered, compressed)) {
            refused = true;
            refuse_bomb(place, delivered, compressed);
        }
        sink(piece);
    };
    const std::size_t buffer_size = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk_size, std::max<std::uint64_t>(size, SMALLEST_CHUNK)));
    const bool large = size > READ_AHEAD_CHUNKS * static_cast<std::uint64_t>(chunk_size);
    try {
        if (!large) {
            const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
            for (std::size_t n; (n = reader.read(buffer.get(), buffer_size)) > 0;)
                deliver({buffer.get(), n});
            return;
        }
        // A large part is inflated on a thread of its own, a few chunks ahead of the sink, so
        // that decompression and the sink's work (parsing, scanning) share the cores. Buffers go
        // round between the two sides instead of being allocated (and cleared) for every chunk.
        struct Chunk {
            std::unique_ptr<char[]> data;
            std::size_t size = 0;
        };
        corvenna::produce_ahead<Chunk>(
            READ_AHEAD_CHUNKS,
            [&] { return Chunk{std::make_unique_for_overwrite<char[]>(buffer_size)}; },
            [&](corvenna::BoundedQueue<Chunk>& filled, corvenna::BoundedQueue<Chunk>& spare) {
                Chunk chunk;
                while (spare.pop(chunk) &&
                       (chunk.size = reader.read(chunk.data.get(), buffer_size)) > 0 &&
                       filled.push(std::move(chunk))) {
                }
            },
            [&](const Chunk& chunk) {
                deliver({chunk.data.get(), chunk.size});
            });
    } catch (const FormatError&) {
        // Data that the sink cannot make sense of (malformed XML) may be a damaged copy that the
        // checks at the entry's end would name: when they fail, the damage is the failure. A bomb
        // is not inflated to its end for that.
        if (!refused) reader.verify_rest();
        throw;
    }
}

std::string ZipReader::read(std::string_view name) const {
    std::string content;
    stream(name, [&](std::string_view chunk) { content.append(chunk); });
    return content;
}

void ZipReader::close() noexcept { handle_.reset(); }

}  // namespace xlsx
