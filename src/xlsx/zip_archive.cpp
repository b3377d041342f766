#include "xlsx/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "common/bounded_queue.h"
#include "xlsx/errors.h"
#include "xlsx/file_system.h"

namespace xlsx {

namespace {

std::string libzip_message(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Reads of a part go in chunks of at least this many bytes.
constexpr zip_uint64_t SMALLEST_CHUNK = 4096;

// Chunks that a large part's reading thread inflates ahead of the sink; parts no larger than
// this many chunks are read on the calling thread.
constexpr std::size_t READ_AHEAD_CHUNKS = 3;

std::string archive_message(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

std::string utf8_path(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZipReader

struct ZipReader::Handle {
    zip_t* archive = nullptr;
    ~Handle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

ZipReader::ZipReader(const std::filesystem::path& path)
    : handle_(std::make_unique<Handle>()), path_(path) {
    // The file is opened here rather than by libzip so an operating-system failure keeps the
    // system's own wording, apart from content that is no ZIP package.
    std::FILE* file = fs::open_for_reading(path);  // throws IoError
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        std::fclose(file);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw IoError("Cannot read " + utf8_path(path) + ": " + text, text);
    }
    handle_->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (handle_->archive == nullptr) {
        const int code = zip_error_code_zip(&error);
        const int sys = zip_error_code_system(&error);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        if (code == ZIP_ER_READ || code == ZIP_ER_OPEN || code == ZIP_ER_SEEK) {
            const std::string sys_text = std::system_category().message(sys);
            throw IoError("Cannot read " + utf8_path(path) + ": " + sys_text, sys_text);
        }
        throw NotZipError(utf8_path(path) + " is not a ZIP package: " + text);
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    names_.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string_view> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
            zip_get_name(handle_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            throw FormatError(utf8_path(path) +
                              ": unreadable entry name: " + archive_message(handle_->archive));
        }
        // Readers would see different parts under one name; no writer produces such a package.
        if (!seen.insert(name).second) {
            throw FormatError(utf8_path(path) + ": the package holds the entry " + name + " twice");
        }
        names_.emplace_back(name);
    }
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

bool ZipReader::contains(std::string_view name) const noexcept {
    for (const auto& n : names_) {
        if (n == name) return true;
    }
    return false;
}

namespace {

struct EntryFile {
    zip_file_t* file = nullptr;
    ~EntryFile() {
        if (file != nullptr) zip_fclose(file);
    }
};

}  // namespace

void ZipReader::stream(std::string_view name, const std::function<void(std::string_view)>& sink,
                       std::size_t chunk_size) const {
    if (!handle_ || handle_->archive == nullptr) {
        throw FormatError(utf8_path(path_) + ": the package is closed");
    }
    const std::string entry(name);
    const zip_int64_t index = zip_name_locate(handle_->archive, entry.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        throw FormatError(utf8_path(path_) + ": the package has no part " + entry);
    }
    EntryFile ef;
    ef.file = zip_fopen_index(handle_->archive, static_cast<zip_uint64_t>(index), 0);
    if (ef.file == nullptr) {
        throw FormatError(utf8_path(path_) + ": cannot open part " + entry + ": " +
                          archive_message(handle_->archive));
    }
    // No larger than the part says it is: a small part must not cost a megabyte of zeroes. The
    // loops below read to the real end whatever the header claims.
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::size_t buffer_size = chunk_size;
    bool large = false;
    if (zip_stat_index(handle_->archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0) {
        buffer_size = static_cast<std::size_t>(
            std::min<zip_uint64_t>(chunk_size, std::max(stat.size, SMALLEST_CHUNK)));
        large = stat.size > READ_AHEAD_CHUNKS * static_cast<zip_uint64_t>(chunk_size);
    }
    // Reads up to `buffer_size` bytes into `data`; 0 at the end of the part.
    const auto read_chunk = [&](char* data) {
        const zip_int64_t n = zip_fread(ef.file, data, buffer_size);
        if (n < 0) {
            throw FormatError(utf8_path(path_) + ": part " + entry +
                              " is damaged: " + zip_error_strerror(zip_file_get_error(ef.file)));
        }
        return static_cast<std::size_t>(n);
    };
    if (!large) {
        std::string buffer(buffer_size, '\0');
        for (std::size_t n; (n = read_chunk(buffer.data())) > 0;) sink({buffer.data(), n});
        return;
    }
    // A large part is inflated on a thread of its own, a few chunks ahead of the sink, so that
    // decompression and the sink's work (parsing, scanning) share the cores. Buffers go round
    // between the two sides instead of being allocated (and cleared) for every chunk.
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    corvenna::produce_ahead<Chunk>(
        READ_AHEAD_CHUNKS,
        [&] { return Chunk{std::make_unique_for_overwrite<char[]>(buffer_size)}; },
        [&](corvenna::BoundedQueue<Chunk>& filled, corvenna::BoundedQueue<Chunk>& spare) {
            Chunk chunk;
            while (spare.pop(chunk) && (chunk.size = read_chunk(chunk.data.get())) > 0 &&
                   filled.push(std::move(chunk))) {
            }
        },
        [&](const Chunk& chunk) {
            sink({chunk.data.get(), chunk.size});
        });
}

std::string ZipReader::read(std::string_view name) const {
    std::string content;
    stream(name, [&](std::string_view chunk) { content.append(chunk); });
    return content;
}

void ZipReader::close() noexcept { handle_.reset(); }

// ---------------------------------------------------------------------------------------------
// ZipWriter

namespace {

// What compressing a block needs besides its input, kept for later blocks and later parts:
// allocating and clearing these afresh for every megabyte cost more than ISA-L's own work on
// small parts. A package's parts take turns, so a few sets serve the whole program.
struct DeflateScratch {
    static constexpr int LEVEL = 3;

    isal_zstream stream;
    std::vector<std::uint8_t> level_buffer = std::vector<std::uint8_t>(ISAL_DEF_LVL3_DEFAULT);
    std::vector<std::uint8_t> out;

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
    static constexpr std::size_t KEPT = 4;
    struct Pool {
        std::mutex mutex;
        std::vector<std::unique_ptr<DeflateScratch>> spare;
    };
    static Pool& the_pool() {
        static Pool pool;
        return pool;
    }
};

// Deflates an entry in blocks of about a megabyte, several at once, so that both cores share
// the compression of a large part. Each block is a deflate stream of its own that starts from the
// last 32 KiB of the block before as its dictionary and ends flushed to a byte boundary, so the
// blocks joined in order are one valid deflate stream, nearly as small as one made in one piece
// (a few bytes per block). ISA-L's level 3 compresses XML about as well as zlib's level 6 (3 %
// larger on our result sheets) at four to five times the speed. Its level 1 takes half that time
// but makes small workbooks up to 10 % larger.
class BlockDeflater {
public:
    explicit BlockDeflater(ZipWriter::ChunkProducer& next) : next_(next) {}

    /// Appends the next compressed bytes to `out`; false once the stream is complete.
    bool next(std::string& out) {
        while (!input_done_ && jobs_.size() < BLOCKS_IN_FLIGHT) start_block();
        if (!jobs_.empty()) {
            out += jobs_.front().get();
            jobs_.pop_front();
            return true;
        }
        if (ended_) return false;
        out += FINAL_EMPTY_BLOCK;  // ends the stream after the last flushed block
        ended_ = true;
        return true;
    }

    std::uint64_t size() const noexcept { return size_; }
    std::uint32_t crc() const noexcept { return crc_; }

private:
    static constexpr std::size_t BLOCK_BYTES = 1 << 20;
    static constexpr std::size_t BLOCKS_IN_FLIGHT = 3;
    static constexpr std::size_t WINDOW_BYTES = 32 * 1024;
    // An empty final block with fixed codes: the bits 1, 01, then the end-of-block code 0000000.
    static constexpr std::string_view FINAL_EMPTY_BLOCK{"\x03\x00", 2};

    void start_block() {
        std::string block;
        std::string chunk;
        while (block.size() < BLOCK_BYTES) {
            chunk.clear();
            const bool more = next_(chunk);
            if (block.empty()) {
                block.swap(chunk);  // a producer's large chunk becomes the block without a copy
            } else {
                block += chunk;
            }
            if (!more) {
                input_done_ = true;
                break;
            }
        }
        if (block.empty()) return;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(block.data()),
                               block.size());
        size_ += block.size();
        std::string dictionary = std::move(window_);
        window_.assign(block, block.size() - std::min(block.size(), WINDOW_BYTES));
        jobs_.push_back(std::async(std::launch::async,
                                   [block = std::move(block), dictionary = std::move(dictionary)] {
                                       return deflate_block(block, dictionary);
                                   }));
    }

    static std::string deflate_block(const std::string& block, const std::string& dictionary) {
        std::unique_ptr<DeflateScratch> scratch = DeflateScratch::take();
        isal_zstream& stream = scratch->stream;
        isal_deflate_init(&stream);
        stream.level = DeflateScratch::LEVEL;
        stream.level_buf = scratch->level_buffer.data();
        stream.level_buf_size = static_cast<std::uint32_t>(scratch->level_buffer.size());
        stream.flush = SYNC_FLUSH;
        stream.end_of_stream = 0;
        if (!dictionary.empty()) {
            isal_deflate_set_dict(
                &stream, reinterpret_cast<std::uint8_t*>(const_cast<char*>(dictionary.data())),
                static_cast<std::uint32_t>(dictionary.size()));
        }
        stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(block.data()));
        stream.avail_in = static_cast<std::uint32_t>(block.size());
        // Room for incompressible data in stored blocks; grown should a block need more.
        std::vector<std::uint8_t>& out = scratch->out;
        out.resize(std::max(out.size(), block.size() + block.size() / 8 + 4096));
        std::size_t used = 0;
        for (;;) {
            stream.next_out = out.data() + used;
            stream.avail_out = static_cast<std::uint32_t>(out.size() - used);
            const int rc = isal_deflate(&stream);
            if (rc != COMP_OK) {
                throw FormatError("Cannot compress a part: ISA-L error " + std::to_string(rc));
            }
            used = out.size() - stream.avail_out;
            if (stream.avail_in == 0 && stream.avail_out > 0) break;  // flushed completely
            out.resize(out.size() * 2);
        }
        std::string compressed(reinterpret_cast<const char*>(out.data()), used);
        DeflateScratch::give_back(std::move(scratch));
        return compressed;
    }

    ZipWriter::ChunkProducer& next_;
    std::deque<std::future<std::string>> jobs_;
    std::string window_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    bool input_done_ = false;
    bool ended_ = false;
};

// Feeds libzip an entry produced chunk by chunk while the archive is being closed. libzip calls
// back from C, so an exception is parked here and rethrown once zip_close() returns. An entry
// compressed at the normal level arrives deflated already (libzip copies it as it is).
struct StreamSource {
    ZipWriter::ChunkProducer next;
    std::unique_ptr<BlockDeflater> deflater;
    std::string buffer;
    std::size_t offset = 0;
    bool finished = false;
    std::exception_ptr failure;
    zip_error_t error;

    StreamSource() { zip_error_init(&error); }
    ~StreamSource() { zip_error_fini(&error); }

    bool pull() { return deflater ? deflater->next(buffer) : next(buffer); }
};

zip_int64_t stream_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* src = static_cast<StreamSource*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            src->buffer.clear();
            src->offset = 0;
            src->finished = false;
            return 0;
        case ZIP_SOURCE_READ: {
            auto* out = static_cast<char*>(data);
            zip_uint64_t written = 0;
            try {
                while (written < len) {
                    if (src->offset == src->buffer.size()) {
                        if (src->finished) break;
                        src->buffer.clear();
                        src->offset = 0;
                        if (!src->pull()) src->finished = true;
                        continue;
                    }
                    const std::size_t take = std::min<std::size_t>(
                        src->buffer.size() - src->offset, static_cast<std::size_t>(len - written));
                    std::memcpy(out + written, src->buffer.data() + src->offset, take);
                    src->offset += take;
                    written += take;
                }
            } catch (...) {
                src->failure = std::current_exception();
                zip_error_set(&src->error, ZIP_ER_READ, 0);
                return -1;
            }
            return static_cast<zip_int64_t>(written);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            if (src->deflater) {
                // Before the entry is written only the method is known; libzip asks again after.
                st->valid |= ZIP_STAT_COMP_METHOD;
                st->comp_method = ZIP_CM_DEFLATE;
                if (src->finished) {
                    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC;
                    st->size = src->deflater->size();
                    st->crc = src->deflater->crc();
                }
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&src->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

FormatError add_failure(const std::string& name, const std::filesystem::path& file, zip_t* za) {
    return FormatError("Cannot add " + name + " to " + utf8_path(file) + ": " +
                       archive_message(za));
}

void set_compression(zip_t* za, zip_int64_t index, Compression compression) {
    int rc = 0;
    switch (compression) {
        case Compression::store:
            rc = zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
            break;
        case Compression::fast:
            rc = zip_set_file_compression(za, index, ZIP_CM_DEFLATE, 1);
            break;
        case Compression::normal:
            rc = zip_set_file_compression(za, index, ZIP_CM_DEFLATE, 6);
            break;
    }
    if (rc != 0) throw FormatError("Cannot set compression: " + archive_message(za));
}

}  // namespace

struct ZipWriter::Handle {
    zip_t* archive = nullptr;
    std::vector<std::unique_ptr<std::string>> buffers;
    std::vector<std::unique_ptr<StreamSource>> streams;
    ~Handle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

ZipWriter::ZipWriter(std::filesystem::path target, std::filesystem::path temp_path)
    : handle_(std::make_unique<Handle>()),
      target_(std::move(target)),
      temp_path_(std::move(temp_path)) {
    if (temp_path_.empty()) temp_path_ = fs::unique_temp_path_beside(target_);
    // libzip creates its file only when the archive is closed; creating it now reports a folder
    // that cannot be written before the whole package has been assembled.
    fs::create_empty_file(temp_path_);
    int code = 0;
    handle_->archive = zip_open(utf8_path(temp_path_).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (handle_->archive == nullptr) {
        fs::remove_quietly(temp_path_);
        const std::string text = libzip_message(code);
        throw IoError("Cannot create " + utf8_path(temp_path_) + ": " + text, text);
    }
}

ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

ZipWriter::~ZipWriter() {
    if (handle_ && !committed_) {
        handle_.reset();  // discards the unwritten archive
        if (!keep_temp_) fs::remove_quietly(temp_path_);
    }
}

void ZipWriter::add(const std::string& name, std::string data, Compression compression) {
    auto& stored = handle_->buffers.emplace_back(std::make_unique<std::string>(std::move(data)));
    zip_source_t* source = zip_source_buffer(handle_->archive, stored->data(), stored->size(), 0);
    if (source == nullptr) throw add_failure(name, temp_path_, handle_->archive);
    const zip_int64_t index =
        zip_file_add(handle_->archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw add_failure(name, temp_path_, handle_->archive);
    }
    set_compression(handle_->archive, index, compression);
}

void ZipWriter::add_stream(const std::string& name, ChunkProducer next, Compression compression) {
    auto& src = handle_->streams.emplace_back(std::make_unique<StreamSource>());
    src->next = std::move(next);
    if (compression == Compression::normal)
        src->deflater = std::make_unique<BlockDeflater>(src->next);
    zip_source_t* source = zip_source_function(handle_->archive, stream_callback, src.get());
    if (source == nullptr) throw add_failure(name, temp_path_, handle_->archive);
    const zip_int64_t index =
        zip_file_add(handle_->archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw add_failure(name, temp_path_, handle_->archive);
    }
    set_compression(handle_->archive, index, compression);
}

void ZipWriter::commit() {
    // libzip writes a file of its own and renames it over the temporary file. A rename over an
    // existing file makes some file systems (ext4) write the whole new file out at once, while
    // the caller waits; the empty placeholder is therefore removed first, unless a failure is to
    // leave it behind.
    if (!keep_temp_) fs::remove_quietly(temp_path_);
    if (zip_close(handle_->archive) != 0) {
        for (const auto& src : handle_->streams) {
            if (src->failure) std::rethrow_exception(src->failure);
        }
        const std::string text = archive_message(handle_->archive);
        throw IoError("Cannot write " + utf8_path(temp_path_) + ": " + text, text);
    }
    handle_->archive = nullptr;
    fs::replace_file(temp_path_, target_);  // throws IoError; the temporary file then stays
    committed_ = true;
}

}  // namespace xlsx
