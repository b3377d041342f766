#include "xlsx/zip/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "common/format.h"
#include "io/file_system.h"
#include "io/save_file.h"
#include "xlsx/errors.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

namespace {

// Feeds libzip an entry produced chunk by chunk while the archive is being closed. libzip calls
// back from C, so an exception is parked here and rethrown once zip_close() returns. A deflated
// entry arrives deflated already (libzip copies it as it is).
struct StreamSource {
    ZipWriter::ChunkProducer next;
    std::unique_ptr<BlockDeflater> deflater;  ///< set for a deflated entry; it pulls `next`
    bool deflated = false;
    std::uint64_t size = 0;  ///< of a deflated entry, once finished
    std::uint32_t crc = 0;
    std::string buffer;
    std::size_t offset = 0;
    bool finished = false;
    std::exception_ptr failure;
    zip_error_t error;

    StreamSource() { zip_error_init(&error); }
    ~StreamSource() { zip_error_fini(&error); }

    bool pull() {
        if (!deflater) return next(buffer);
        if (deflater->next(buffer)) return true;
        // A finished entry keeps only its size and checksum: the deflater's buffers would stay
        // until the archive is closed, for every one of many thousands of entries.
        size = deflater->size();
        crc = deflater->crc();
        deflater.reset();
        next = nullptr;
        return false;
    }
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
            if (src->deflated) {
                // Before the entry is written only the method is known; libzip asks again after.
                st->valid |= ZIP_STAT_COMP_METHOD;
                st->comp_method = ZIP_CM_DEFLATE;
                if (src->finished) {
                    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC;
                    st->size = src->size;
                    st->crc = src->crc;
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
    return FormatError("Cannot add " + name + " to " + corvenna::path_text(file) + ": " +
                       zip_error_strerror(zip_get_error(za)));
}

// Adds an entry whose data `source` gives (freed here when libzip does not take it); its index.
zip_int64_t add_entry(zip_t* za, const std::string& name, zip_source_t* source,
                      const std::filesystem::path& file) {
    if (source == nullptr) throw add_failure(name, file, za);
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw add_failure(name, file, za);
    }
    return index;
}

// A deflated entry reaches libzip deflated already; libzip is told only the method, so that it
// copies the bytes as they come.
void set_compression(zip_t* za, zip_int64_t index, Compression compression) {
    const zip_int32_t method = compression == Compression::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, index, method, 0) != 0)
        throw FormatError(std::string("Cannot set compression: ") +
                          zip_error_strerror(zip_get_error(za)));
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

// The file libzip writes the archive into: ours, the SaveFile that replaces the target (made
// with the writer, so that a folder that cannot be written fails before any work, written
// through its large buffer and finished at the commit). libzip's own file target would write a
// file of its own in pieces of a few kilobytes, each a system call, and rename it over ours.
struct FileTarget {
    io::SaveFile save;
    zip_error_t error;

    FileTarget(const std::filesystem::path& target, bool make_folders)
        : save(target, io::SaveFile::DEFAULT_BUFFER_BYTES, make_folders) {
        zip_error_init(&error);
    }
    ~FileTarget() { zip_error_fini(&error); }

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
            if (target->save.file() == nullptr || !io::seek(target->save.file(), 0, SEEK_SET))
                return target->failed(ZIP_ER_OPEN);
            return 0;
        case ZIP_SOURCE_WRITE:
            if (std::fwrite(data, 1, static_cast<std::size_t>(len), target->save.file()) != len)
                return target->failed(ZIP_ER_WRITE);
            return static_cast<zip_int64_t>(len);
        case ZIP_SOURCE_SEEK_WRITE: {
            const auto* args =
                ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &target->error);
            if (args == nullptr) return -1;
            if (!io::seek(target->save.file(), args->offset, args->whence))
                return target->failed(ZIP_ER_SEEK);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const std::int64_t at = io::tell(target->save.file());
            return at < 0 ? target->failed(ZIP_ER_TELL) : at;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            // Data still in the buffer reaches the disk here: a full disk shows now.
            return target->save.finish() ? 0 : target->failed(ZIP_ER_WRITE);
        case ZIP_SOURCE_ROLLBACK_WRITE:
            target->save.discard();
            return 0;
        case ZIP_SOURCE_REMOVE:
            // libzip removes an archive without entries instead of writing it; there would be
            // no package to put in the target's place.
            target->save.discard();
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

ZipWriter::ZipWriter(std::filesystem::path target, bool make_folders)
    : handle_(std::make_unique<Handle>()), target_(std::move(target)) {
    handle_->target =
        std::make_unique<FileTarget>(target_, make_folders);  // throws IoError naming the target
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
        handle_.reset();  // removes the temporary file
        throw io::IoError("Cannot write " + corvenna::path_text(target_) + ": " + text, text);
    }
    zip_error_fini(&error);
}

ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

// Uncommitted, the archive is discarded first and then its file removed (Handle's order).
ZipWriter::~ZipWriter() = default;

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
    if (compression == Compression::deflate) {
        src->deflater = std::make_unique<BlockDeflater>(std::ref(src->next));
        src->deflated = true;
    }
    const zip_int64_t index =
        add_entry(handle_->archive, name,
                  zip_source_function(handle_->archive, stream_callback, src.get()), target_);
    set_compression(handle_->archive, index, compression);
}

void ZipWriter::add_copy(const std::string& name, const ZipReader& from, std::string_view entry) {
    zip_t* source_archive = from.archive();
    const zip_int64_t index =
        source_archive == nullptr
            ? -1
            : zip_name_locate(source_archive, std::string(entry).c_str(), ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 ||
        zip_stat_index(source_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) !=
            0 ||
        (stat.valid & ZIP_STAT_COMP_METHOD) == 0) {
        throw FormatError("Cannot add " + name + " to " + corvenna::path_text(target_) + ": " +
                          corvenna::path_text(from.path()) + " has no readable entry " +
                          std::string(entry));
    }
    // The whole entry from its start: libzip hands its data over as stored, and the new entry
    // takes the method, checksum and sizes of the old one.
    const zip_int64_t added = add_entry(handle_->archive, name,
                                        zip_source_zip(handle_->archive, source_archive,
                                                       static_cast<zip_uint64_t>(index), 0, 0, -1),
                                        target_);
    // The same method as the data: libzip then copies it as it is (with its default it would
    // deflate a stored entry).
    if (zip_set_file_compression(handle_->archive, added, stat.comp_method, 0) != 0)
        throw add_failure(name, target_, handle_->archive);
}

void ZipWriter::commit(const std::function<void(const std::filesystem::path&)>& check_written) {
    if (zip_close(handle_->archive) != 0) {
        for (const auto& src : handle_->streams) {
            if (src->failure) std::rethrow_exception(src->failure);
        }
        const std::string text = zip_error_strerror(zip_get_error(handle_->archive));
        throw io::IoError("Cannot write " + corvenna::path_text(target_) + ": " + text, text);
    }
    handle_->archive = nullptr;
    // Throws IoError or what the check throws; the destructor removes the file then.
    handle_->target->save.commit(check_written);
}

}  // namespace xlsx
