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
#include "filled_part.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "under_sanitizer.h"

namespace {

namespace fs = std::filesystem;
using badinput::UNDER_ASAN;
using corvenna::path_text;

// Far under the machine's memory, and above what a run on a good pair needs.
constexpr const char* ADDRESS_SPACE_KB = "1048576";  // 1 GiB
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

// Runs corvenna-cli with `args` under the address-space limit. glibc reserves 64 MiB of address
// space for each thread's malloc arena, used or not: on a machine of many cores the workers' arenas
// alone would take most of the limit, which is meant for the memory a run uses. Two arenas keep
// the reserve small.
testsupport::ProcessResult run_limited(const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "-c",
        std::string("ulimit -v ") + ADDRESS_SPACE_KB + " && MALLOC_ARENA_MAX=2 exec \"$0\" \"$@\"",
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

TEST(MemoryLimit, GigabyteInputsEndInAClearFailureWithinTheLimit) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    const std::vector<MemoryCase> cases = {
        {"1.5 GiB of blanks inside a SAF sheet",
         true,
         [](const fs::path& path) {
             badinput::fill_within(path, "xl/worksheets/sheet4.xml", "<sheetData>", ' ',
                                   GIB + GIB / 2);
         },
         {"xl/worksheets/sheet4.xml", "decompression bomb"}},
        {"a 1.5 GiB shared string in the forces workbook",
         false,
         [](const fs::path& path) {
             badinput::fill_within(path, "xl/sharedStrings.xml", "<t>", 'a', GIB + GIB / 2);
         },
         {"xl/sharedStrings.xml", "decompression bomb"}},
        // Within the caps on parts: the cap on one token stops it.
        {"1.5 GiB of sparse letters in a comment of a SAF sheet",
         true,
         [](const fs::path& path) {
             for (const badinput::BadInput& input : badinput::sweep_catalogue())
                 if (input.name == "1.5 GiB of sparse letters in a comment of a SAF sheet")
                     return input.write(path);
             FAIL() << "no such sweep case";
         },
         {"xl/worksheets/sheet4.xml", "longer than 16 MiB"}},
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
    const badinput::FilledPart part{"", '\0', 3 * GIB, ""};
    const std::uint32_t crc = badinput::put_filled(saf, "customXml/item1.xml", part);
    const std::uintmax_t compressed = fs::file_size(saf);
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
    EXPECT_LT(stat.comp_size, compressed);
    EXPECT_EQ(stat.crc, crc);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_discard(archive);

    const testsupport::ProcessResult check = run_limited({"check", path_text(out)});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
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
    const testsupport::ProcessResult run =
        run_limited({path_text(saf), path_text(forces), path_text(out)});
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
    // 1.25 GiB of white space between the rows of the member sheet, within the caps (it deflates
    // about 50 to 1): more than the limit if the part were held whole while its rows are read.
    const testsupport::TempDir dir;
    expect_run_within_limit(dir, "white space", [](const fs::path& saf) {
        // About one line break in 128 bytes, never at the same distance within a mebibyte: no
        // repeats near enough for deflate to find, so the part stays within the ratio cap.
        std::string breaks(std::size_t{1} << 20, ' ');
        std::uint64_t random = 1;
        for (char& c : breaks) {
            random = random * 6364136223846793005u + 1442695040888963407u;
            if ((random >> 57) == 0) c = '\n';
        }
        const std::string sheet = checks::entry_text(saf, "xl/worksheets/sheet4.xml");
        const std::size_t at = sheet.find("<sheetData>") + std::string_view("<sheetData>").size();
        badinput::put_filled(saf, "xl/worksheets/sheet4.xml",
                             {sheet.substr(0, at), ' ', GIB + GIB / 4, sheet.substr(at), breaks});
    });
    const fs::path out = dir.file("white space combined.xlsx");
    EXPECT_LT(checks::entry_text(out, "xl/worksheets/sheet4.xml").size(), std::size_t{1} << 20);
}

TEST(MemoryLimit, ManySheetsThatTheRunOnlyReadsKeepNoDocumentEach) {
    if (UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    // 20,000 sheets with a table each, 21 MB on disk: read by the input check and copied, they
    // took more than 2 GB while each kept its worksheet, table and relationships as documents.
    const testsupport::TempDir dir;
    expect_run_within_limit(dir, "many sheets", [](const fs::path& saf) {
        badinput::write_saf_with_many_sheets(saf, 20000);
    });
    const fs::path out = dir.file("many sheets combined.xlsx");
    EXPECT_EQ(
        checks::entry_text(out, "xl/tables/extratable20000.xml"),
        checks::entry_text(dir.file("many sheets SAF.xlsx"), "xl/tables/extratable20000.xml"));
    const testsupport::ProcessResult check = run_limited({"check", path_text(out)});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
