// Loading and saving another writer's workbook without edits: every value, style reference,
// table and sheet setting survives, parts we did not edit byte for byte.
#include <gtest/gtest.h>
#include <zip.h>

#include <stdexcept>

#include "common/format.h"
#include "shared_strings/shared_string_save.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"
#include "xlsx/workbook.h"

namespace {

using testsupport::TempDir;

// SAF object sheets (tables, formulas, defined names, widths, styled headers) plus a forces
// sheet with a merged title row: every feature of the inputs the program meets.
fixtures::WorkbookSpec rich_workbook(bool constant_memory) {
    fixtures::WorkbookSpec spec = fixtures::saf_workbook();
    spec.defined_names = true;
    spec.constant_memory = constant_memory;
    spec.sheets.push_back(fixtures::forces_workbook().sheets.front());
    return spec;
}

// A worksheet without its cells: everything the program must carry over untouched.
std::string without_sheet_data(const std::string& xml) {
    const auto root = xml.find("<worksheet");
    const auto begin = xml.find("<sheetData");
    const auto end = xml.find("</sheetData>");
    if (root == std::string::npos || begin == std::string::npos || end == std::string::npos)
        return xml;
    return xml.substr(root, begin - root) + xml.substr(end);
}

// Each cell's reference with its style, in sheet order (the text cells change type only).
std::vector<std::string> cell_styles(const std::string& xml) {
    std::vector<std::string> cells;
    for (auto at = xml.find("<c r=\""); at != std::string::npos; at = xml.find("<c r=\"", at + 1)) {
        const auto ref_end = xml.find('"', at + 6);
        std::string cell = xml.substr(at + 6, ref_end - at - 6);
        if (xml.compare(ref_end + 1, 5, " s=\"") == 0)
            cell += xml.substr(ref_end + 1, xml.find('"', ref_end + 6) - ref_end);
        cells.push_back(cell);
    }
    return cells;
}

bool is_worksheet(const std::string& name) { return name.starts_with("xl/worksheets/sheet"); }

// An entry as the package stores it: its data still compressed, and its directory facts.
struct StoredEntry {
    std::string data;
    zip_uint16_t method = 0;
    zip_uint32_t crc = 0;
    zip_uint64_t size = 0;
    bool operator==(const StoredEntry&) const = default;
};

StoredEntry stored_entry(const std::filesystem::path& xlsx, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(corvenna::path_text(xlsx).c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + corvenna::path_text(xlsx));
    StoredEntry entry;
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 &&
        (file = zip_fopen(archive, name.c_str(), ZIP_FL_COMPRESSED)) != nullptr) {
        entry = {std::string(stat.comp_size, '\0'), stat.comp_method, stat.crc, stat.size};
        const zip_int64_t n = zip_fread(file, entry.data.data(), stat.comp_size);
        if (n != static_cast<zip_int64_t>(stat.comp_size)) entry.data.clear();
        zip_fclose(file);
    }
    zip_discard(archive);
    if (file == nullptr) throw std::runtime_error("no entry " + name);
    return entry;
}

// Adds an entry holding `bytes`, stored or deflated by zlib at level 9 (which the program's own
// deflater never matches byte for byte).
void add_entry(const std::filesystem::path& xlsx, const std::string& name, const std::string& bytes,
               zip_int32_t method) {
    int error = 0;
    zip_t* archive = zip_open(corvenna::path_text(xlsx).c_str(), 0, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open " + corvenna::path_text(xlsx));
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(archive, index, method, 9) != 0 ||
        zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot add " + name);
    }
}

TEST(RoundTrip, AnotherWritersWorkbookComesBackPartByPart) {
    TempDir dir;
    const auto in = dir.file("saf in.xlsx");
    const auto out = dir.file("saf out.xlsx");
    fixtures::write_workbook(in, rich_workbook(false));
    xlsx::Workbook::load(in).save(out);

    // Same entries in the same order, without the shared strings.
    std::vector<std::string> expected_entries;
    for (const std::string& name : checks::entry_names(in)) {
        if (name != "xl/sharedStrings.xml") expected_entries.push_back(name);
    }
    const auto entries = checks::entry_names(out);
    ASSERT_EQ(entries, expected_entries);
    for (const std::string& name : entries) {
        SCOPED_TRACE(name);
        const std::string before = checks::entry_text(in, name);
        const std::string after = checks::entry_text(out, name);
        if (is_worksheet(name)) {
            EXPECT_EQ(without_sheet_data(after), without_sheet_data(before));
            EXPECT_EQ(cell_styles(after), cell_styles(before));
            EXPECT_EQ(after.find("t=\"s\""), std::string::npos);
        } else if (name == "[Content_Types].xml" || name == "xl/_rels/workbook.xml.rels") {
            EXPECT_EQ(after.find("sharedStrings"), std::string::npos);
        } else {
            EXPECT_EQ(after, before);
        }
    }

    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view_in = checks::read_with_openpyxl(in);
    const auto view_out = checks::read_with_openpyxl(out);
    EXPECT_EQ(view_out.sheet_names, view_in.sheet_names);
    EXPECT_EQ(view_out.sheets, view_in.sheets);
    EXPECT_EQ(view_out.table_refs, view_in.table_refs);
    EXPECT_EQ(view_out.warnings, view_in.warnings);
}

TEST(RoundTrip, SheetsWithoutSharedStringsGoBackByteForByte) {
    TempDir dir;
    const auto in = dir.file("inline.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::WorkbookSpec spec = rich_workbook(true);
    for (fixtures::SheetSpec& sheet : spec.sheets) sheet.table_name.clear();  // not in this mode
    fixtures::write_workbook(in, spec);
    auto book = xlsx::Workbook::load(in);
    // Reading a sheet is no edit.
    EXPECT_FALSE(book.sheet("StructuralCurveMember").header_cells().empty());
    book.save(out);
    const auto entries = checks::entry_names(out);
    ASSERT_EQ(entries, checks::entry_names(in));
    for (const std::string& name : entries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(checks::entry_text(out, name), checks::entry_text(in, name));
    }
}

// Parts that nothing reads (an image, another program's part, the theme) and parts read but not
// changed (the relationships and the table of the edited sheet) go across as the bytes the input
// stores, never inflated or deflated again: method, checksum and sizes too. A save over the
// loaded file itself still finds them, as the workbook holds the package in memory.
TEST(RoundTrip, PartsThatGoBackAsReadKeepTheirCompressedBytes) {
    TempDir dir;
    const auto in = dir.file("saf ünread.xlsx");
    fixtures::write_workbook(in, rich_workbook(false));
    std::string image(200000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7919 % 251);
    add_entry(in, "xl/media/image1.png", image, ZIP_CM_STORE);
    testsupport::edit_entry_text(in, "[Content_Types].xml", "<Default ",
                                 "<Default Extension=\"png\" ContentType=\"image/png\"/><Default ");
    std::string custom = "<?xml version=\"1.0\"?><items>";
    for (int i = 0; i < 20000; ++i) custom += "<item n=\"" + std::to_string(i) + "\"/>";
    add_entry(in, "customXml/item1.xml", custom + "</items>", ZIP_CM_DEFLATE);
    const std::vector<std::string> unread = {"xl/media/image1.png",
                                             "customXml/item1.xml",
                                             "xl/theme/theme1.xml",
                                             "docProps/core.xml",
                                             "xl/worksheets/_rels/sheet4.xml.rels",
                                             "xl/tables/table4.xml"};
    std::vector<StoredEntry> before;
    for (const std::string& name : unread) before.push_back(stored_entry(in, name));

    for (const bool over_itself : {false, true}) {
        SCOPED_TRACE(over_itself ? "saved over the loaded file" : "saved to another file");
        const auto out = over_itself ? in : dir.file("saf out.xlsx");
        auto book = xlsx::Workbook::load(in);
        book.sheet("StructuralCurveMember").set_value(2, 1, std::string("edited"));
        book.save(out);
        for (std::size_t i = 0; i < unread.size(); ++i) {
            SCOPED_TRACE(unread[i]);
            const StoredEntry after = stored_entry(out, unread[i]);
            EXPECT_EQ(after.method, before[i].method);
            EXPECT_EQ(after.crc, before[i].crc);
            EXPECT_EQ(after.size, before[i].size);
            EXPECT_TRUE(after.data == before[i].data) << "the compressed bytes differ";
        }
        EXPECT_EQ(checks::entry_text(out, "xl/media/image1.png"), image);
        EXPECT_TRUE(checks::package_consistent(out));
    }
}

TEST(RoundTrip, ValuesReadBackWithTheirTypes) {
    TempDir dir;
    const auto in = dir.file("values.xlsx");
    fixtures::WorkbookSpec spec;
    spec.sheets.push_back({"Values",
                           {{std::string("text"), 12.0, 12.5, true, std::string(" padded "),
                             fixtures::Formula{"B1*2", 24}},
                            {std::monostate{}, -0.25, 1e20, false}},
                           "",
                           0,
                           false,
                           {},
                           false});
    fixtures::write_workbook(in, spec);
    auto book = xlsx::Workbook::load(in);
    const xlsx::Worksheet& sheet = book.sheet("Values");
    using corvenna::CellValue;
    EXPECT_EQ(sheet.value(1, 1), CellValue(std::string("text")));
    EXPECT_EQ(sheet.value(1, 2), CellValue(std::int64_t{12}));  // stored as "12"
    EXPECT_EQ(sheet.value(1, 3), CellValue(12.5));
    EXPECT_EQ(sheet.value(1, 4), CellValue(true));
    EXPECT_EQ(sheet.value(1, 5), CellValue(std::string(" padded ")));
    EXPECT_EQ(sheet.value(1, 6), CellValue(std::string("=B1*2")));
    EXPECT_EQ(sheet.value(2, 1), CellValue());
    EXPECT_EQ(sheet.value(2, 2), CellValue(-0.25));
    EXPECT_EQ(sheet.value(2, 3), CellValue(1e20));
    EXPECT_EQ(sheet.value(2, 4), CellValue(false));
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{2, 6}));

    const auto out = dir.file("values out.xlsx");
    book.save(out);
    auto again = xlsx::Workbook::load(out);
    for (std::uint32_t row = 1; row <= 2; ++row) {
        for (std::uint32_t column = 1; column <= 6; ++column) {
            SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(column));
            EXPECT_EQ(again.sheet("Values").value(row, column), sheet.value(row, column));
        }
    }
}

TEST(RoundTrip, FormattedTextsAndNumberTextsComeBackAsTheyWere) {
    // Rich-text and phonetic runs in the shared strings and in an inline string, and numbers
    // whose text a double does not give back: in a sheet the save writes anew (it refers to the
    // shared strings), in the shared-string form of the run's output.
    TempDir dir;
    const auto in = dir.file("formatted in.xlsx");
    const auto out = dir.file("formatted out.xlsx");
    fixtures::write_workbook(in, rich_workbook(false));
    const std::string rich = R"(<r><rPr><b/><color rgb="FFFF0000"/></rPr><t>Axial</t></r>)"
                             R"(<r><t xml:space="preserve"> [k]</t></r>)";
    const std::string phonetic =
        R"(<t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/>)";
    const std::string inline_rich = R"(<r><rPr><i/></rPr><t>in</t></r><r><t>line</t></r>)";
    const std::string strings = checks::entry_text(in, "xl/sharedStrings.xml");
    std::size_t items = 0;
    for (auto at = strings.find("<si>"); at != std::string::npos; at = strings.find("<si>", at + 1))
        ++items;
    testsupport::edit_entry_text(in, "xl/sharedStrings.xml", "</sst>",
                                 "<si>" + rich + "</si><si>" + phonetic + "</si></sst>");
    const std::string part = testsupport::sheet_part(in, "Sections");
    testsupport::edit_entry_text(
        in, part, "</sheetData>",
        R"(<row r="900"><c r="A900" t="s"><v>)" + std::to_string(items) +
            R"(</v></c><c r="B900" t="s"><v>)" + std::to_string(items + 1) +
            R"(</v></c><c r="C900" t="inlineStr"><is>)" + inline_rich +
            R"(</is></c><c r="D900"><v>12345678901234567890</v></c><c r="E900"><v>1.50</v></c>)"
            R"(<c r="F900" t="s"><v>)" +
            std::to_string(items) + "</v></c></row></sheetData>");

    auto book = xlsx::Workbook::load(in);
    EXPECT_EQ(book.sheet("Sections").value(900, 1), corvenna::CellValue(std::string("Axial [k]")));
    EXPECT_EQ(book.sheet("Sections").value(900, 3), corvenna::CellValue(std::string("inline")));
    shared_strings::save_in_shared_string_form(book, out);

    const std::string saved_strings = checks::entry_text(out, "xl/sharedStrings.xml");
    for (const std::string& item : {rich, phonetic, inline_rich}) {
        const std::string element = "<si>" + item + "</si>";
        const auto at = saved_strings.find(element);
        EXPECT_NE(at, std::string::npos) << item;
        EXPECT_EQ(saved_strings.find(element, at + 1), std::string::npos) << "twice: " << item;
    }
    const std::string saved_sheet = checks::entry_text(out, part);
    EXPECT_NE(saved_sheet.find(R"(<c r="D900"><v>12345678901234567890</v></c>)"),
              std::string::npos);
    EXPECT_NE(saved_sheet.find(R"(<c r="E900"><v>1.50</v></c>)"), std::string::npos);
    EXPECT_EQ(saved_sheet.find("inlineStr"), std::string::npos);

    // Loaded again, every cell shows what it showed; saved again, the parts are the same.
    auto again = xlsx::Workbook::load(out);
    for (std::uint32_t column = 1; column <= 6; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(again.sheet("Sections").value(900, column),
                  book.sheet("Sections").value(900, column));
    }
    const auto twice = dir.file("formatted twice.xlsx");
    shared_strings::save_in_shared_string_form(again, twice);
    EXPECT_EQ(checks::entry_text(twice, "xl/sharedStrings.xml"), saved_strings);
    EXPECT_EQ(checks::entry_text(twice, part), saved_sheet);

    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view = checks::read_with_openpyxl(out);
    const std::vector<std::string>& row = view.sheets.at("Sections").at(899);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 6),
              (std::vector<std::string>{"Axial [k]", "東京", "inline", "12345678901234567890",
                                        "1.5", "Axial [k]"}));
}

}  // namespace
