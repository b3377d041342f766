#include "xlsx/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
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
#include "xlsx/errors.h"
#include "xlsx/file_system.h"

namespace xlsx {

namespace {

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
            throw IoError("Cannot read " + utf8_path(path) + ": " + sys_text, sys_text);
        }
        throw NotZipError(utf8_path(path) + " is not a ZIP package: " + text);
    }
    zip_error_fini(&error);
    return archive;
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
    handle_->archive = open_archive(source, error, path);
    read_entry_names();
}

ZipReader::ZipReader(std::string_view bytes, const std::filesystem::path& name)
    : handle_(std::make_unique<Handle>()), path_(name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {  // only when memory runs out
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    handle_->archive = open_archive(source, error, name);
    read_entry_names();
}

void ZipReader::read_entry_names() {
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    names_.reserve(static_cast<std::size_t>(count));
    std::unordered_set<std::string_view> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
            zip_get_name(handle_->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            throw FormatError(utf8_path(path_) +
                              ": unreadable entry name: " + archive_message(handle_->archive));
        }
        // Readers would see different parts under one name; no writer produces such a package.
        if (!seen.insert(name).second) {
            throw FormatError(utf8_path(path_) + ": the package holds the entry " + name +
                              " twice");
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

namespace {

struct EntryFile {
    zip_file_t* file = nullptr;
    ~EntryFile() {
        if (file != nullptr) zip_fclose(file);
    }
};

// Reads one entry's uncompressed bytes a chunk at a time. A deflated entry is inflated here with
// ISA-L, at about twice zlib's speed, from the raw bytes that libzip hands over; its size and
// checksum are then checked here, as libzip checks them. Entries in any other form (stored,
// other methods, encrypted) go through libzip.
class EntryReader {
public:
    EntryReader(zip_t* archive, zip_uint64_t index, std::string place) : place_(std::move(place)) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool known = zip_stat_index(archive, index, 0, &stat) == 0;
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        size_known_ = known && (stat.valid & ZIP_STAT_SIZE) != 0;
        if (size_known_) declared_size_ = stat.size;
        raw_ = known && (stat.valid & needed) == needed && stat.comp_method == ZIP_CM_DEFLATE &&
               stat.encryption_method == ZIP_EM_NONE && stat.comp_size > 0;
        // A stored entry holds its bytes as they are: sizes that differ cannot both be right.
        if (known && (stat.valid & needed) == needed && stat.comp_method == ZIP_CM_STORE &&
            stat.encryption_method == ZIP_EM_NONE && stat.size != stat.comp_size) {
            damaged("its directory entry declares " + std::to_string(stat.size) +
                    " bytes, but it stores " + std::to_string(stat.comp_size));
        }
        file_.file = zip_fopen_index(archive, index, raw_ ? ZIP_FL_COMPRESSED : 0);
        if (file_.file == nullptr) failed(zip_get_error(archive));
        if (!raw_) return;
        declared_crc_ = stat.crc;
        input_size_ = static_cast<std::size_t>(std::min<zip_uint64_t>(stat.comp_size, INPUT_BYTES));
        input_ = std::make_unique_for_overwrite<std::uint8_t[]>(input_size_);
        state_ = std::make_unique<inflate_state>();
        isal_inflate_init(state_.get());
    }

    /// The entry's size as its directory entry declares it; 0 when unknown.
    std::uint64_t declared_size() const noexcept { return declared_size_; }

    /// Reads what is left of the entry, so that its size and checksum are checked: throws
    /// DamagedPartError when the entry is damaged (also when the damage was met before).
    void verify_rest() {
        if (!damage_.empty()) throw DamagedPartError(damage_);
        if (unreadable_) return;
        char scratch[16384];
        while (read(scratch, sizeof scratch) > 0) {
        }
    }

    /// Fills up to `capacity` bytes of `data`; 0 once the entry is complete.
    std::size_t read(char* data, std::size_t capacity) {
        if (!raw_) {
            const zip_int64_t n = zip_fread(file_.file, data, capacity);
            if (n < 0) failed(zip_file_get_error(file_.file));
            produced_ += static_cast<std::uint64_t>(n);
            // libzip does not check the size of every entry (a deflated one that declares no
            // compressed bytes reads as empty): checked here as for the entries inflated here.
            if (size_known_) check_size(n == 0);
            return static_cast<std::size_t>(n);
        }
        if (finished_) return 0;
        inflate_state& state = *state_;
        state.next_out = reinterpret_cast<std::uint8_t*>(data);
        state.avail_out = static_cast<std::uint32_t>(capacity);
        while (state.avail_out > 0 && !finished_) {
            if (state.avail_in == 0 && !input_done_) fill_input();
            if (isal_inflate(&state) < 0) damaged("its compressed data is invalid");
            finished_ = state.block_state == ISAL_BLOCK_FINISH;
            if (!finished_ && state.avail_in == 0 && input_done_ && state.avail_out > 0)
                damaged("its compressed data ends early");
        }
        const std::size_t produced = capacity - state.avail_out;
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(data), produced);
        produced_ += produced;
        check_size(finished_);
        if (finished_ && crc_ != declared_crc_) damaged("CRC error");
        return produced;
    }

private:
    static constexpr std::size_t INPUT_BYTES = 256 * 1024;

    // Checked as the bytes come, so that a part far larger than it claims stops early.
    void check_size(bool finished) {
        if (produced_ > declared_size_ || (finished && produced_ != declared_size_)) {
            damaged("it holds " + std::string(finished ? "" : "more than ") +
                    std::to_string(produced_) + " bytes where its directory entry declares " +
                    std::to_string(declared_size_));
        }
    }

    void fill_input() {
        const zip_int64_t n = zip_fread(file_.file, input_.get(), input_size_);
        if (n < 0) failed(zip_file_get_error(file_.file));
        input_done_ = n == 0;
        state_->next_in = input_.get();
        state_->avail_in = static_cast<std::uint32_t>(n);
    }

    [[noreturn]] void damaged(const std::string& problem) {
        damage_ = place_ + " is damaged: " + problem;
        throw DamagedPartError(damage_);
    }

    // A failure that libzip reports: damaged data, or another reason (a password, a compression
    // method it does not know) that is no damage of the copy.
    [[noreturn]] void failed(zip_error_t* error) {
        switch (zip_error_code_zip(error)) {
            case ZIP_ER_CRC:
            case ZIP_ER_EOF:
            case ZIP_ER_INCONS:
            case ZIP_ER_ZLIB:
            case ZIP_ER_COMPRESSED_DATA:
                damaged(zip_error_strerror(error));
            default:
                unreadable_ = true;
                throw FormatError(place_ + " cannot be read: " + zip_error_strerror(error));
        }
    }

    std::string place_;
    std::string damage_;       ///< the damage met, for a later verify_rest()
    bool unreadable_ = false;  ///< libzip refused the entry for a reason that is no damage
    EntryFile file_;
    bool raw_ = false;
    bool size_known_ = false;
    std::uint64_t declared_size_ = 0;
    std::uint32_t declared_crc_ = 0;
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t input_size_ = 0;
    bool input_done_ = false;
    bool finished_ = false;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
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
    EntryReader reader(handle_->archive, static_cast<zip_uint64_t>(index),
                       utf8_path(path_) + ": part " + entry);
    // No larger than the part says it is: a small part must not cost a megabyte of memory. The
    // loops below read to the real end whatever the header claims.
    const std::uint64_t size = reader.declared_size();
    const std::size_t buffer_size = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk_size, std::max<std::uint64_t>(size, SMALLEST_CHUNK)));
    const bool large = size > READ_AHEAD_CHUNKS * static_cast<std::uint64_t>(chunk_size);
    try {
        if (!large) {
            const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
            for (std::size_t n; (n = reader.read(buffer.get(), buffer_size)) > 0;)
                sink({buffer.get(), n});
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
                sink({chunk.data.get(), chunk.size});
            });
    } catch (const FormatError&) {
        // Data that the sink cannot make sense of (malformed XML) may be a damaged copy that the
        // checks at the entry's end would name: when they fail, the damage is the failure.
        reader.verify_rest();
        throw;
    }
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

// Feeds libzip an entry produced chunk by chunk while the archive is being closed. libzip calls
// back from C, so an exception is parked here and rethrown once zip_close() returns. A deflated
// entry arrives deflated already (libzip copies it as it is).
struct StreamSource {
    ZipWriter::ChunkProducer next;
    std::unique_ptr<BlockDeflater> deflater;  ///< set for a deflated entry; it pulls `next`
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

// A deflated entry reaches libzip deflated already; libzip is told only the method, so that it
// copies the bytes as they come.
void set_compression(zip_t* za, zip_int64_t index, Compression compression) {
    const zip_int32_t method = compression == Compression::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, index, method, 0) != 0)
        throw FormatError("Cannot set compression: " + archive_message(za));
}

constexpr std::size_t PIECE_BYTES = 1 << 20;

// Bytes held in memory, handed on a megabyte at a time without a copy of the whole.
ZipWriter::ChunkProducer bytes_producer(std::string_view bytes) {
    return [bytes, offset = std::size_t{0}](std::string& buffer) mutable {
        const std::size_t take = std::min(PIECE_BYTES, bytes.size() - offset);
        buffer.append(bytes.substr(offset, take));
        offset += take;
        return offset < bytes.size();
    };
}

}  // namespace

// The file libzip writes the archive into: ours, opened when the writer is made (so that a folder
// that cannot be written fails before any work), written through a large buffer and closed at
// the commit. libzip's own file target would write a file of its own in pieces of a few
// kilobytes, each a system call, and rename it over ours.
struct FileTarget {
    static constexpr std::size_t BUFFER_BYTES = 1 << 20;

    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES);
    std::FILE* file = nullptr;
    zip_error_t error;

    // One system call per megabyte instead of one per few kilobytes: a third of the time on a
    // large package.
    FileTarget(const std::filesystem::path& path, const std::filesystem::path& target)
        : file(fs::open_replacement(path, target)) {
        zip_error_init(&error);
        std::setvbuf(file, buffer.get(), _IOFBF, BUFFER_BYTES);
    }
    ~FileTarget() {
        close();
        zip_error_fini(&error);
    }

    bool close() noexcept {
        if (file == nullptr) return true;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return closed;
    }

    zip_int64_t failed(int code) {
        zip_error_set(&error, code, errno);
        return -1;
    }
};

zip_int64_t target_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* target = static_cast<FileTarget*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_STAT:
            // A new archive: nothing to read from an earlier one.
            zip_error_set(&target->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_BEGIN_WRITE:
            if (target->file == nullptr || !fs::seek(target->file, 0, SEEK_SET))
                return target->failed(ZIP_ER_OPEN);
            return 0;
        case ZIP_SOURCE_WRITE:
            if (std::fwrite(data, 1, static_cast<std::size_t>(len), target->file) != len)
                return target->failed(ZIP_ER_WRITE);
            return static_cast<zip_int64_t>(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* args =
                ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &target->error);
            if (args == nullptr) return -1;
            if (!fs::seek(target->file, args->offset, args->whence))
                return target->failed(ZIP_ER_SEEK);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const std::int64_t at = fs::tell(target->file);
            return at < 0 ? target->failed(ZIP_ER_TELL) : at;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            // Data still in the buffer reaches the disk here: a full disk shows now. The file is
            // on the disk before it takes the target's name, so that even a power cut leaves
            // the target's old content or the new one, never a file whose data never arrived.
            if (!fs::flush_to_disk(target->file)) {
                const zip_int64_t failure = target->failed(ZIP_ER_WRITE);
                target->close();
                return failure;
            }
            return target->close() ? 0 : target->failed(ZIP_ER_CLOSE);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            target->close();
            return 0;
        case ZIP_SOURCE_REMOVE:
            // libzip removes an archive without entries instead of writing it; there would be
            // no package to put in the target's place.
            target->close();
            zip_error_set(&target->error, ZIP_ER_INVAL, 0);
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&target->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:  // reading an earlier archive, which a new one does not have
            zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

struct ZipWriter::Handle {
    std::unique_ptr<FileTarget> target;  // outlives the archive, whose source it is
    zip_t* archive = nullptr;
    std::vector<std::unique_ptr<std::string>> buffers;
    std::vector<std::unique_ptr<StreamSource>> streams;
    ~Handle() {
        if (archive != nullptr) zip_discard(archive);
    }
};

ZipWriter::ZipWriter(std::filesystem::path target)
    : handle_(std::make_unique<Handle>()),
      target_(std::move(target)),
      temp_path_(fs::unique_temp_path_beside(target_)) {
    // A failure to create the temporary file names the target, the file the user chose.
    handle_->target = std::make_unique<FileTarget>(temp_path_, target_);  // throws IoError
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_function_create(target_callback, handle_->target.get(), &error);
    if (source != nullptr) {
        handle_->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (handle_->archive == nullptr) zip_source_free(source);
    }
    if (handle_->archive == nullptr) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        handle_.reset();
        fs::remove_quietly(temp_path_);
        throw IoError("Cannot write " + utf8_path(target_) + ": " + text, text);
    }
    zip_error_fini(&error);
}

ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

ZipWriter::~ZipWriter() {
    if (handle_ && !committed_) {
        handle_.reset();  // discards the unwritten archive
        fs::remove_quietly(temp_path_);
    }
}

void ZipWriter::add(const std::string& name, std::string data, Compression compression) {
    const std::string& stored =
        *handle_->buffers.emplace_back(std::make_unique<std::string>(std::move(data)));
    add_view(name, stored, compression);
}

void ZipWriter::add_view(const std::string& name, std::string_view bytes, Compression compression) {
    add_stream(name, bytes_producer(bytes), compression);
}

void ZipWriter::add_stream(const std::string& name, ChunkProducer next, Compression compression) {
    auto& src = handle_->streams.emplace_back(std::make_unique<StreamSource>());
    src->next = std::move(next);
    if (compression == Compression::deflate)
        src->deflater = std::make_unique<BlockDeflater>(std::ref(src->next));
    zip_source_t* source = zip_source_function(handle_->archive, stream_callback, src.get());
    if (source == nullptr) throw add_failure(name, target_, handle_->archive);
    const zip_int64_t index =
        zip_file_add(handle_->archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw add_failure(name, target_, handle_->archive);
    }
    set_compression(handle_->archive, index, compression);
}

void ZipWriter::commit() {
    if (zip_close(handle_->archive) != 0) {
        for (const auto& src : handle_->streams) {
            if (src->failure) std::rethrow_exception(src->failure);
        }
        const std::string text = archive_message(handle_->archive);
        throw IoError("Cannot write " + utf8_path(target_) + ": " + text, text);
    }
    handle_->archive = nullptr;
    fs::replace_file(temp_path_, target_);  // throws IoError; the destructor removes the file
    committed_ = true;
}

}  // namespace xlsx
