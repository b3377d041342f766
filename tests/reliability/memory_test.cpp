// Inputs that would take gigabytes, run with an address-space limit far under the machine's
// memory: each ends with exit 1 and a message naming the file and the reason, never with the
// process killed or a bare "std::bad_alloc". The gigabytes are made as they are deflated, never
// held: the inputs are a few megabytes on disk. (Not in the sanitizer build: AddressSanitizer
// reserves terabytes of address space, which no such limit allows.)
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "bad_inputs.h"
#include "common/format.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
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
    bool scattered_breaks = false;  ///< line breaks strewn over the fill
    std::uint64_t random = 1;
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
                if (scattered_breaks) {
                    // About one line break in 128 bytes, never at the same distance: no longer
                    // repeats for deflate to find, so the part stays within the ratio cap.
                    for (std::uint64_t i = 0; i < n; ++i) {
                        random = random * 6364136223846793005u + 1442695040888963407u;
                        if ((random >> 57) == 0) data[put + i] = '\n';
                    }
                }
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
            part->random = 1;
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
    const zip_int64_t index = source == nullptr ? -1
                                                : zip_file_add(archive, entry.c_str(), source,
                                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // Strewn line breaks deflate slowly at the usual level, and about as well at the fastest.
    if (index < 0 ||
        (part.scattered_breaks &&
         zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) !=
             0) ||
        zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + entry + " into " + path_text(xlsx));
    }
}

// `entry` of the good package at `xlsx` with `count` copies of `fill` put in after `after`.
void inflate_within(const fs::path& xlsx, const std::string& entry, const std::string& after,
                    char fill, std::uint64_t count, bool scattered_breaks = false) {
    const std::string text = checks::entry_text(xlsx, entry);
    const std::size_t at = text.find(after);
    if (at == std::string::npos) throw std::runtime_error(entry + " does not hold " + after);
    Generated part{text.substr(0, at + after.size()), fill, count, text.substr(at + after.size())};
    part.scattered_breaks = scattered_breaks;
    put_generated(xlsx, entry, std::move(part));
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
        {"a 1.5 GiB entry the run only copies",
         true,
         [](const fs::path& path) {
             put_generated(path, "xl/media/image1.bin", {"", '\0', GIB + GIB / 2, ""});
         },
         {"xl/media/image1.bin", "decompression bomb"}},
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
        const testsupport::ProcessResult run = testsupport::run_program(
            "/bin/sh",
            {"-c", std::string("ulimit -v ") + ADDRESS_SPACE_KB + " && exec \"$0\" \"$@\"",
             CORVENNA_CLI, path_text(saf), path_text(forces), path_text(out)});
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
    const testsupport::ProcessResult good = testsupport::run_program(
        "/bin/sh", {"-c", std::string("ulimit -v ") + ADDRESS_SPACE_KB + " && exec \"$0\" \"$@\"",
                    CORVENNA_CLI, path_text(saf), path_text(forces),
                    path_text(dir.file("good combined.xlsx"))});
    EXPECT_EQ(good.exit_code, 0) << good.out << good.err;
}

// The run, under the address-space limit, on a pair whose SAF file was changed by `make`: it
// saves the combined file.
void expect_run_within_limit(const testsupport::TempDir& dir, const std::string& name,
                             const std::function<void(const fs::path&)>& make) {
    const fs::path saf = dir.file(name + " SAF.xlsx");
    const fs::path forces = dir.file(name + " Forces.xlsx");
    const fs::path out = dir.file(name + " combined.xlsx");
    badinput::write_good_saf(saf);
    badinput::write_good_forces(forces);
    make(saf);
    EXPECT_LT(fs::file_size(saf), std::uintmax_t{50} << 20);
    const testsupport::ProcessResult run = testsupport::run_program(
        "/bin/sh", {"-c", std::string("ulimit -v ") + ADDRESS_SPACE_KB + " && exec \"$0\" \"$@\"",
                    CORVENNA_CLI, path_text(saf), path_text(forces), path_text(out)});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(out));
}

TEST(MemoryLimit, ATextManyCellsShowIsHeldOnce) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    // One shared string of 1 MB that 2,000 cells of the material sheet show: 2 GB if each cell
    // held its own copy.
    constexpr std::size_t TEXT_BYTES = 1 << 20;
    constexpr int CELLS = 2000;
    const testsupport::TempDir dir;
    std::string part;
    expect_run_within_limit(dir, "long text", [&](const fs::path& saf) {
        const std::string strings = checks::entry_text(saf, "xl/sharedStrings.xml");
        std::size_t items = 0;
        for (auto at = strings.find("<si>"); at != std::string::npos;
             at = strings.find("<si>", at + 1))
            ++items;
        testsupport::edit_entry_text(saf, "xl/sharedStrings.xml", "</sst>",
                                     "<si><t>" + std::string(TEXT_BYTES, 'w') + "</t></si></sst>");
        part = testsupport::sheet_part(saf, "StructuralMaterial");
        std::string row = R"(<row r="1000">)";
        for (int column = 1; column <= CELLS; ++column) {
            row += "<c t=\"s\"><v>" + std::to_string(items) + "</v></c>";
        }
        testsupport::edit_entry_text(saf, part, "</sheetData>", row + "</row></sheetData>");
    });
    // The output holds the text once, and every cell refers to it.
    const fs::path out = dir.file("long text combined.xlsx");
    const std::string strings = checks::entry_text(out, "xl/sharedStrings.xml");
    EXPECT_LT(strings.size(), 2 * TEXT_BYTES);
    const std::string sheet = checks::entry_text(out, part);
    const std::string row = sheet.substr(sheet.find(R"(<row r="1000")"));
    std::size_t references = 0;
    for (auto at = row.find(R"( t="s"><v>)"); at != std::string::npos;
         at = row.find(R"( t="s"><v>)", at + 1))
        ++references;
    EXPECT_EQ(references, static_cast<std::size_t>(CELLS));
}

TEST(MemoryLimit, ASheetsBytesOutsideItsCellsAreNotHeld) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    // 1.2 GiB of white space between the rows of the member sheet, within the caps (it deflates
    // about 50 to 1): more than the limit if the part were held whole while its rows are read.
    const testsupport::TempDir dir;
    expect_run_within_limit(dir, "white space", [](const fs::path& saf) {
        inflate_within(saf, "xl/worksheets/sheet4.xml", "<sheetData>", ' ', GIB + GIB / 5, true);
    });
    const fs::path out = dir.file("white space combined.xlsx");
    EXPECT_LT(checks::entry_text(out, "xl/worksheets/sheet4.xml").size(), std::size_t{1} << 20);
}

}  // namespace
