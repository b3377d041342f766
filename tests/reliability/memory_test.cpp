// Inputs that would take gigabytes, run with an address-space limit far under the machine's
// memory: each ends with exit 1 and a message naming the file and the reason, never with the
// process killed or a bare "std::bad_alloc". The gigabytes are made as they are deflated, never
// held: the inputs are a few megabytes on disk. (Not in the sanitizer build: AddressSanitizer
// reserves terabytes of address space, which no such limit allows.)
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bad_inputs.h"
#include "common/format.h"
#include "support/package_checks.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using corvenna::path_text;

// Far under the machine's memory, and above what a run on a good pair needs.
constexpr const char* ADDRESS_SPACE_KB = "1048576";  // 1 GiB
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

// The bytes of a part made as libzip reads them: `head`, `count` copies of `fill`, `tail`.
struct Generated {
    std::string head;
    char fill = ' ';
    std::uint64_t count = 0;
    std::string tail;
    std::uint64_t at = 0;
    zip_error_t error{};  ///< never set: making the bytes cannot fail

    std::uint64_t size() const { return head.size() + count + tail.size(); }

    zip_int64_t read(char* data, std::uint64_t capacity) {
        std::uint64_t put = 0;
        while (put < capacity && at < size()) {
            const std::uint64_t left = capacity - put;
            std::uint64_t n = 0;
            if (at < head.size()) {
                n = std::min<std::uint64_t>(left, head.size() - at);
                std::memcpy(data + put, head.data() + at, n);
            } else if (at < head.size() + count) {
                n = std::min<std::uint64_t>(left, head.size() + count - at);
                std::memset(data + put, fill, n);
            } else {
                const std::uint64_t from = at - head.size() - count;
                n = std::min<std::uint64_t>(left, tail.size() - from);
                std::memcpy(data + put, tail.data() + from, n);
            }
            put += n;
            at += n;
        }
        return static_cast<zip_int64_t>(put);
    }
};

zip_int64_t generated_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* part = static_cast<Generated*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            part->at = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return part->read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = part->size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// Replaces (or adds) `entry` of the package at `xlsx` by `part`, deflated as it is made.
void put_generated(const fs::path& xlsx, const std::string& entry, Generated part) {
    int error = 0;
    zip_t* archive = zip_open(path_text(xlsx).c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + path_text(xlsx));
    zip_source_t* source = zip_source_function(archive, generated_source, &part);
    if (source == nullptr ||
        zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0 ||
        zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + entry + " into " + path_text(xlsx));
    }
}

// `entry` of the good package at `xlsx` with `count` copies of `fill` put in after `after`.
void inflate_within(const fs::path& xlsx, const std::string& entry, const std::string& after,
                    char fill, std::uint64_t count) {
    const std::string text = checks::entry_text(xlsx, entry);
    const std::size_t at = text.find(after);
    if (at == std::string::npos) throw std::runtime_error(entry + " does not hold " + after);
    put_generated(xlsx, entry,
                  {text.substr(0, at + after.size()), fill, count, text.substr(at + after.size())});
}

// The deflated form of `pieces` mebibytes of zeros, made as libzip reads it: one mebibyte
// deflated from a full flush on (so that it refers to nothing before it) over and over, then the
// stream's end. Gigabytes are a few megabytes so, made in no time.
struct DeflatedZeros {
    static constexpr std::uint64_t PIECE = std::uint64_t{1} << 20;
    std::string piece;
    std::string end;
    std::uint64_t pieces = 0;
    std::uint32_t crc = 0;
    std::uint64_t at = 0;
    zip_error_t error{};  ///< never set

    explicit DeflatedZeros(std::uint64_t mebibytes) : pieces(mebibytes) {
        z_stream z{};
        if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        std::string zeros(PIECE, '\0');
        const auto run = [&](int flush, std::string& out) {
            z.next_in = reinterpret_cast<Bytef*>(zeros.data());
            z.avail_in = flush == Z_FULL_FLUSH ? static_cast<uInt>(PIECE) : 0;
            char buffer[1 << 16];
            do {
                z.next_out = reinterpret_cast<Bytef*>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                out.append(buffer, sizeof buffer - z.avail_out);
            } while (z.avail_out == 0);
        };
        run(Z_FULL_FLUSH, piece);
        run(Z_FINISH, end);
        deflateEnd(&z);
        const uLong piece_crc =
            crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(PIECE));
        uLong total = crc32(0, nullptr, 0);
        for (std::uint64_t i = 0; i < pieces; ++i)
            total = crc32_combine(total, piece_crc, static_cast<z_off_t>(PIECE));
        crc = static_cast<std::uint32_t>(total);
    }

    std::uint64_t size() const { return pieces * PIECE; }
    std::uint64_t compressed_size() const { return pieces * piece.size() + end.size(); }

    zip_int64_t read(char* data, std::uint64_t capacity) {
        std::uint64_t put = 0;
        while (put < capacity && at < compressed_size()) {
            const std::uint64_t body = pieces * piece.size();
            const std::string& from = at < body ? piece : end;
            const std::uint64_t offset = at < body ? at % piece.size() : at - body;
            const std::uint64_t n = std::min<std::uint64_t>(capacity - put, from.size() - offset);
            std::memcpy(data + put, from.data() + offset, n);
            put += n;
            at += n;
        }
        return static_cast<zip_int64_t>(put);
    }
};

zip_int64_t deflated_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* part = static_cast<DeflatedZeros*>(state);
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
            stat->size = part->size();
            stat->comp_size = part->compressed_size();
            stat->crc = part->crc;
            stat->comp_method = ZIP_CM_DEFLATE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// Adds `entry` to the package at `xlsx`, holding `part` deflated as it stands.
void put_deflated(const fs::path& xlsx, const std::string& entry, DeflatedZeros& part) {
    int error = 0;
    zip_t* archive = zip_open(path_text(xlsx).c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + path_text(xlsx));
    zip_source_t* source = zip_source_function(archive, deflated_source, &part);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + entry + " into " + path_text(xlsx));
    }
}

// Runs corvenna-cli with `args` under the address-space limit.
testsupport::ProcessResult run_limited(const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "-c", std::string("ulimit -v ") + ADDRESS_SPACE_KB + " && exec \"$0\" \"$@\"",
        CORVENNA_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::run_program("/bin/sh", all);
}

struct MemoryCase {
    std::string what;
    bool saf;  ///< the SAF file is the bad one, else the forces file
    std::function<void(const fs::path&)> make;
    std::vector<std::string> message;  ///< besides the file's path
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif
#else
constexpr bool UNDER_ASAN = false;
#endif

TEST(MemoryLimit, GigabyteInputsEndInAClearFailureWithinTheLimit) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    const std::vector<MemoryCase> cases = {
        {"1.5 GiB of blanks inside a SAF sheet",
         true,
         [](const fs::path& path) {
             inflate_within(path, "xl/worksheets/sheet4.xml", "<sheetData>", ' ', GIB + GIB / 2);
         },
         {"xl/worksheets/sheet4.xml", "decompression bomb"}},
        {"a 1.5 GiB shared string in the forces workbook",
         false,
         [](const fs::path& path) {
             inflate_within(path, "xl/sharedStrings.xml", "<t>", 'a', GIB + GIB / 2);
         },
         {"xl/sharedStrings.xml", "decompression bomb"}},
    };
    const testsupport::TempDir dir;
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path saf = dir.file("Tower SAF.xlsx");
        const fs::path forces = dir.file("Tower Forces.xlsx");
        const fs::path out = dir.file("combined.xlsx");
        fs::remove(out);
        badinput::write_good_saf(saf);
        badinput::write_good_forces(forces);
        c.make(c.saf ? saf : forces);
        EXPECT_LT(fs::file_size(c.saf ? saf : forces), std::uintmax_t{32} << 20);
        const testsupport::ProcessResult run =
            run_limited({path_text(saf), path_text(forces), path_text(out)});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find(path_text(c.saf ? saf : forces)), std::string::npos) << said;
        for (const std::string& part : c.message)
            EXPECT_NE(said.find(part), std::string::npos) << part << " not in: " << said;
        EXPECT_EQ(said.find("bad_alloc"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(out));
    }

    // The limit leaves room for a run on a good pair.
    const fs::path saf = dir.file("good SAF.xlsx");
    const fs::path forces = dir.file("good Forces.xlsx");
    badinput::write_good_saf(saf);
    badinput::write_good_forces(forces);
    const testsupport::ProcessResult good =
        run_limited({path_text(saf), path_text(forces), path_text(dir.file("good combined.xlsx"))});
    EXPECT_EQ(good.exit_code, 0) << good.out << good.err;
}

// An entry that nothing reads, 3 GiB inflated in a SAF file of 3 MB, is no bomb to the run: it
// goes into the output as its compressed bytes, never inflated (which the limit would not allow),
// and the output passes the check, which reads it no more than the run.
TEST(MemoryLimit, AnEntryOnlyCopiedIsNeverInflated) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    const testsupport::TempDir dir;
    const fs::path saf = dir.file("Tower SAF.xlsx");
    const fs::path forces = dir.file("Tower Forces.xlsx");
    const fs::path out = dir.file("combined.xlsx");
    badinput::write_good_saf(saf);
    badinput::write_good_forces(forces);
    DeflatedZeros part(3 * 1024);  // 3 GiB
    put_deflated(saf, "customXml/item1.xml", part);
    EXPECT_LT(fs::file_size(saf), std::uintmax_t{4} << 20);

    const testsupport::ProcessResult run =
        run_limited({path_text(saf), path_text(forces), path_text(out)});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    int error = 0;
    zip_t* archive = zip_open(path_text(out).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "customXml/item1.xml", 0, &stat), 0);
    EXPECT_EQ(stat.size, part.size());
    EXPECT_EQ(stat.comp_size, part.compressed_size());
    EXPECT_EQ(stat.crc, part.crc);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_discard(archive);

    const testsupport::ProcessResult check = run_limited({"check", path_text(out)});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
