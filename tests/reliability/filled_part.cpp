/*
 * Adds a highly repetitive entry to an existing ZIP package without holding its full content in
 * memory. put_filled builds a DeflatedSource, which compresses three short segments and combines
 * their checksums, then hands it to libzip through the deflated_source callback. libzip pulls the
 * bytes while zip_close runs, and read() serves the middle segment as often as the count asks.
 * fill_within takes the text of an existing entry, splits it at a marker and passes both halves to
 * put_filled as head and tail.
 */
#include "filled_part.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/format.h"
#include "support/package_checks.h"

namespace badinput {

namespace {

constexpr std::uint64_t PIECE = std::uint64_t{1} << 20;

// `bytes` deflated by a stream of their own (raw deflate), ended by a full flush (the stream goes
// on) or as the stream's last block.
std::string deflated(const std::string& bytes, bool last) {
    z_stream z{};
    // Negative window bits give raw deflate with no zlib header or checksum, the form a ZIP entry
    // stores.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    char buffer[1 << 16];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        // A full flush pads to a byte boundary and clears the match history, so the result can be
        // repeated and joined. Z_FINISH marks the final block, where a decoder stops, so only the
        // last segment may use it.
        deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
        // A completely filled buffer may mean more output is pending, hence another round; spare
        // room ends the loop.
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    deflateEnd(&z);
    return out;
}

std::uint32_t crc_of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The part's deflated bytes: the head, the fill's mebibyte over and over, the rest with the tail.
// Each segment comes from a stream of its own, so none refers to bytes before it, and the
// segments before the last end on a byte: together they are one valid deflated stream.
struct DeflatedSource {
    std::vector<std::string> segments;  ///< head, piece, rest
    std::uint64_t pieces = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    // Position in the compressed stream, not in the content.
    std::uint64_t at = 0;
    zip_error_t error{};  ///< never set: making the bytes cannot fail

    explicit DeflatedSource(const FilledPart& part)
        : pieces(part.count / PIECE), size(part.size()) {
        // The remainder below one mebibyte is made from `fill`, not from the pattern, so a pattern
        // needs a count without remainder.
        if (!part.pattern.empty() && (part.pattern.size() != PIECE || part.count % PIECE != 0))
            throw std::runtime_error("a fill pattern is one mebibyte, filled in whole");
        const std::string piece =
            part.pattern.empty() ? std::string(PIECE, part.fill) : part.pattern;
        // With a count of 2.5 MiB, `pieces` is 2 and this holds 524,288 fill bytes followed by the
        // tail.
        const std::string rest = std::string(part.count % PIECE, part.fill) + part.tail;
        segments = {deflated(part.head, false), deflated(piece, false), deflated(rest, true)};
        uLong total = crc_of(part.head);
        const uLong piece_crc = crc_of(piece);
        // Combining checksums needs only the piece's CRC and length, so the repeated content is
        // never hashed again.
        for (std::uint64_t i = 0; i < pieces; ++i)
            total = crc32_combine(total, piece_crc, static_cast<z_off_t>(PIECE));
        crc = static_cast<std::uint32_t>(
            crc32_combine(total, crc_of(rest), static_cast<z_off_t>(rest.size())));
    }

    std::uint64_t compressed_size() const {
        return segments[0].size() + pieces * segments[1].size() + segments[2].size();
    }

    zip_int64_t read(char* data, std::uint64_t capacity) {
        std::uint64_t put = 0;
        const std::uint64_t body = segments[0].size() + pieces * segments[1].size();
        while (put < capacity && at < compressed_size()) {
            const std::string* from = &segments[2];
            // Wraps around while `at` is below `body`, but both branches below then replace it.
            std::uint64_t offset = at - body;
            if (at < segments[0].size()) {
                from = &segments[0];
                offset = at;
            } else if (at < body) {
                from = &segments[1];
                // With a head segment of 10 bytes and three pieces of 1,000, `at` 2,500 gives
                // offset 490 in the piece, leaving 510 bytes to copy before the next round.
                offset = (at - segments[0].size()) % segments[1].size();
            }
            const std::uint64_t n = std::min<std::uint64_t>(capacity - put, from->size() - offset);
            std::memcpy(data + put, from->data() + offset, n);
            put += n;
            at += n;
        }
        // Zero once `at` reaches the compressed size, which libzip takes as the end of the data.
        return static_cast<zip_int64_t>(put);
    }
};

zip_int64_t deflated_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* part = static_cast<DeflatedSource*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            part->at = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return part->read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // Deflated already: libzip copies the bytes as they come.
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            stat->size = part->size;
            stat->comp_size = part->compressed_size();
            stat->crc = part->crc;
            stat->comp_method = ZIP_CM_DEFLATE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->error, data, length);
        case ZIP_SOURCE_FREE:
            // Nothing to release: the state is a local of put_filled.
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

}  // namespace

std::uint32_t put_filled(const std::filesystem::path& xlsx, const std::string& entry,
                         const FilledPart& part) {
    // Must outlive zip_close, which is when libzip reads through the pointer to it.
    DeflatedSource source_state(part);
    int error = 0;
    // Without ZIP_CREATE, a package that does not exist is an error.
    zip_t* archive = zip_open(corvenna::path_text(xlsx).c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + corvenna::path_text(xlsx));
    zip_source_t* source = zip_source_function(archive, deflated_source, &source_state);
    const zip_int64_t index = source == nullptr ? -1
                                                : zip_file_add(archive, entry.c_str(), source,
                                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it is discarded here like after the
        // earlier failures.
        zip_discard(archive);
        throw std::runtime_error("cannot write " + entry + " into " + corvenna::path_text(xlsx));
    }
    return source_state.crc;
}

void fill_within(const std::filesystem::path& xlsx, const std::string& entry,
                 const std::string& after, char fill, std::uint64_t count) {
    const std::string text = checks::entry_text(xlsx, entry);
    const std::size_t at = text.find(after);
    if (at == std::string::npos) throw std::runtime_error(entry + " does not hold " + after);
    // The marker stays in the head: "abcd" with `after` "b" becomes "ab", the fill, "cd".
    put_filled(xlsx, entry,
               {text.substr(0, at + after.size()), fill, count, text.substr(at + after.size())});
}

}  // namespace badinput
