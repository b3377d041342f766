#include "package/shared_string_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/file_system.h"
#include "xlsx/zip_archive.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr const char* DECLARATION = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* SST_OVERRIDE =
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
constexpr const char* SST_RELATIONSHIP_TYPE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

void write_package(const std::filesystem::path& path, const Entries& entries) {
    xlsx::ZipWriter writer(path);
    for (const auto& [name, data] : entries) writer.add(name, data, xlsx::Compression::normal);
    writer.commit();
}

Entries read_package(const std::filesystem::path& path) {
    const xlsx::ZipReader reader(path);
    Entries entries;
    for (const std::string& name : reader.entry_names())
        entries.emplace_back(name, reader.read(name));
    return entries;
}

std::string sheet_part(const std::string& rows) {
    return std::string(DECLARATION) + "<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

std::string inline_cell(const std::string& ref, const std::string& text) {
    return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
}

std::string shared_cell(const std::string& ref, std::size_t index) {
    return R"(<c r=")" + ref + R"(" t="s"><v>)" + std::to_string(index) + "</v></c>";
}

std::string number_cell(const std::string& ref, int value) {
    return R"(<c r=")" + ref + R"("><v>)" + std::to_string(value) + "</v></c>";
}

std::string shared_strings_part(std::size_t count, const std::string& items) {
    return std::string(DECLARATION) + "<sst xmlns=\"" + MAIN_NS + "\" count=\"" +
           std::to_string(count) + "\" uniqueCount=\"" + std::to_string(count) + "\">" + items +
           "</sst>";
}

std::string new_item(const std::string& text) {
    return R"(<si><t xml:space="preserve">)" + text + "</t></si>";
}

struct Sheet {
    std::string name;  ///< sheet name in the workbook
    std::string part;  ///< part name, xl/worksheets/sheet{n}.xml
    std::string xml;
};

// A minimal valid workbook: content types, package and workbook relationships, the sheets in
// the given order, and any extra parts placed after the workbook relationships.
struct MinimalWorkbook {
    std::vector<Sheet> sheets;
    Entries extra_parts;
    std::string extra_overrides;
    std::string extra_relationships;

    std::string content_types() const {
        std::string xml =
            std::string(DECLARATION) +
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
        for (const Sheet& sheet : sheets) {
            xml +=
                R"(<Override PartName="/)" + sheet.part +
                R"(" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
        }
        return xml + extra_overrides + "</Types>";
    }

    std::string workbook_relationships() const {
        std::string xml =
            std::string(DECLARATION) +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            xml +=
                R"(<Relationship Id="rId)" + std::to_string(i + 1) +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
                sheets[i].part.substr(3) + R"("/>)";
        }
        return xml + extra_relationships + "</Relationships>";
    }

    Entries entries() const {
        std::string workbook =
            std::string(DECLARATION) + "<workbook xmlns=\"" + MAIN_NS +
            R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            workbook += R"(<sheet name=")" + sheets[i].name + R"(" sheetId=")" +
                        std::to_string(i + 1) + R"(" r:id="rId)" + std::to_string(i + 1) + R"("/>)";
        }
        workbook += "</sheets></workbook>";
        Entries entries = {
            {"[Content_Types].xml", content_types()},
            {"_rels/.rels",
             std::string(DECLARATION) +
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
                 R"(</Relationships>)"},
            {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels", workbook_relationships()},
        };
        entries.insert(entries.end(), extra_parts.begin(), extra_parts.end());
        for (const Sheet& sheet : sheets) entries.emplace_back(sheet.part, sheet.xml);
        return entries;
    }
};

std::string with_inserted(std::string text, const std::string& before,
                          const std::string& insertion) {
    text.insert(text.rfind(before), insertion);
    return text;
}

std::string entry(const Entries& entries, const std::string& name) {
    for (const auto& [n, data] : entries) {
        if (n == name) return data;
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

std::vector<std::string> names(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
}

class ConvertInlineStrings : public ::testing::Test {
protected:
    std::size_t convert() {
        return package::convert_inline_strings_to_shared(
            path_, [this](const std::string& line) { status_.push_back(line); });
    }

    testsupport::TempDir dir_;
    std::filesystem::path path_ = dir_.file("out put ü.xlsx");
    std::filesystem::path temp_path_ = dir_.file("out put ü.xlsx.tmp");
    std::vector<std::string> status_;
};

TEST_F(ConvertInlineStrings, NumbersTextsInSheetPartOrderAndRegistersThePart) {
    MinimalWorkbook book;
    book.sheets = {
        {"Members", "xl/worksheets/sheet1.xml",
         sheet_part(R"(<row r="1">)" + inline_cell("A1", "Beam") + number_cell("B1", 7) +
                    inline_cell("C1", "Shared") + "</row>")},
        {"Cases", "xl/worksheets/sheet2.xml",
         sheet_part(R"(<row r="1">)" + inline_cell("A1", "Column") + R"(</row><row r="2">)" +
                    inline_cell("A2", "Beam") + "</row>")},
        {"Results", "xl/worksheets/sheet10.xml",
         sheet_part(
             R"(<row r="1">)" + inline_cell("A1", "Shared") + R"(</row><row r="2">)" +
             inline_cell("A2", "A &amp; B") +
             R"(</row><row r="3"><c r="A3" t="inlineStr"><is><t xml:space="preserve">  lead</t></is></c></row>)")},
    };
    const Entries input = book.entries();
    write_package(path_, input);
    testsupport::write_bytes(temp_path_, "left over from an earlier run");

    EXPECT_EQ(convert(), 7u);

    EXPECT_EQ(status_,
              std::vector<std::string>{"  Found 7 inline string cells in 5 unique values."});
    EXPECT_FALSE(std::filesystem::exists(temp_path_));
    const Entries output = read_package(path_);
    // The sheets are written together in the order that numbers their texts.
    EXPECT_EQ(names(output),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/worksheets/sheet10.xml", "xl/worksheets/sheet2.xml",
                                        "xl/sharedStrings.xml"}));

    // Plain text order puts sheet10 between sheet1 and sheet2, so "Column" comes last.
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"),
              shared_strings_part(5, new_item("Beam") + new_item("Shared") + new_item("A &amp; B") +
                                         new_item("  lead") + new_item("Column")));
    EXPECT_EQ(entry(output, "xl/worksheets/sheet1.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 0) + number_cell("B1", 7) +
                         shared_cell("C1", 1) + "</row>"));
    EXPECT_EQ(entry(output, "xl/worksheets/sheet2.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 4) + R"(</row><row r="2">)" +
                         shared_cell("A2", 0) + "</row>"));
    EXPECT_EQ(entry(output, "xl/worksheets/sheet10.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 1) + R"(</row><row r="2">)" +
                         shared_cell("A2", 2) + R"(</row><row r="3">)" + shared_cell("A3", 3) +
                         "</row>"));
    EXPECT_EQ(entry(output, "[Content_Types].xml"),
              with_inserted(book.content_types(), "</Types>", SST_OVERRIDE));
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"),
              with_inserted(book.workbook_relationships(), "</Relationships>",
                            std::string(R"(<Relationship Id="rId4" Type=")") +
                                SST_RELATIONSHIP_TYPE + R"(" Target="sharedStrings.xml"/>)"));
    EXPECT_EQ(entry(output, "xl/workbook.xml"), entry(input, "xl/workbook.xml"));
    EXPECT_EQ(entry(output, "_rels/.rels"), entry(input, "_rels/.rels"));

    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(path_));
    const checks::OpenpyxlView view = checks::read_with_openpyxl(path_);
    EXPECT_EQ(view.sheets.at("Members"), (checks::SheetValues{{"Beam", "7", "Shared"}}));
    EXPECT_EQ(view.sheets.at("Cases"), (checks::SheetValues{{"Column"}, {"Beam"}}));
    EXPECT_EQ(view.sheets.at("Results"), (checks::SheetValues{{"Shared"}, {"A & B"}, {"  lead"}}));
}

TEST_F(ConvertInlineStrings, WithoutInlineCellsThePackageStillGetsAnEmptyPart) {
    MinimalWorkbook book;
    book.sheets = {{"Numbers", "xl/worksheets/sheet1.xml",
                    sheet_part(R"(<row r="1">)" + number_cell("A1", 1) + "</row>")}};
    book.extra_relationships =
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    book.extra_overrides =
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    book.extra_parts = {
        {"xl/styles.xml",
         std::string(DECLARATION) + "<styleSheet xmlns=\"" + MAIN_NS +
             R"("><fonts count="1"><font/></fonts><fills count="1"><fill/></fills>)"
             R"(<borders count="1"><border/></borders><cellXfs count="1"><xf/></cellXfs></styleSheet>)"}};
    write_package(path_, book.entries());

    EXPECT_EQ(convert(), 0u);

    EXPECT_EQ(status_,
              std::vector<std::string>{"  Found 0 inline string cells in 0 unique values."});
    const Entries output = read_package(path_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings.xml");
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"), shared_strings_part(0, ""));
    EXPECT_EQ(entry(output, "[Content_Types].xml"),
              with_inserted(book.content_types(), "</Types>", SST_OVERRIDE));
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"),
              with_inserted(book.workbook_relationships(), "</Relationships>",
                            std::string(R"(<Relationship Id="rId8" Type=")") +
                                SST_RELATIONSHIP_TYPE + R"(" Target="sharedStrings.xml"/>)"));
    EXPECT_EQ(entry(output, "xl/styles.xml"), book.extra_parts[0].second);
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(path_));
}

TEST_F(ConvertInlineStrings, ExistingItemsKeepTheirIndicesAndNewTextsFollow) {
    // An item in rich form and a text held twice: cells already referring to them keep their
    // texts; an inline text equal to a plain item reuses the first one.
    const std::string old_items =
        "<si><t>Old</t></si><si><r><t>Ri</t></r><r><rPr><b/></rPr><t>ch</t></r></si><si><t>Old</"
        "t></si>";
    MinimalWorkbook book;
    book.sheets = {{"Mixed", "xl/worksheets/sheet1.xml",
                    sheet_part(R"(<row r="1">)" + shared_cell("A1", 1) + shared_cell("B1", 2) +
                               inline_cell("C1", "Old") + inline_cell("D1", "New") + "</row>")}};
    book.extra_overrides = SST_OVERRIDE;
    book.extra_relationships = std::string(R"(<Relationship Id="rId9" Type=")") +
                               SST_RELATIONSHIP_TYPE + R"(" Target="sharedStrings.xml"/>)";
    book.extra_parts = {{"xl/sharedStrings.xml", std::string(DECLARATION) + "\n<sst xmlns=\"" +
                                                     MAIN_NS + R"(" count="3" uniqueCount="2">)" +
                                                     old_items + "</sst>"}};
    const Entries input = book.entries();
    write_package(path_, input);

    EXPECT_EQ(convert(), 2u);

    EXPECT_EQ(status_,
              std::vector<std::string>{"  Found 2 inline string cells in 4 unique values."});
    const Entries output = read_package(path_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings.xml");
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"),
              shared_strings_part(4, old_items + new_item("New")));
    EXPECT_EQ(entry(output, "xl/worksheets/sheet1.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 1) + shared_cell("B1", 2) +
                         shared_cell("C1", 0) + shared_cell("D1", 3) + "</row>"));
    EXPECT_EQ(entry(output, "[Content_Types].xml"), entry(input, "[Content_Types].xml"));
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"),
              entry(input, "xl/_rels/workbook.xml.rels"));

    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(path_));
    EXPECT_EQ(checks::read_with_openpyxl(path_).sheets.at("Mixed"),
              (checks::SheetValues{{"Rich", "Old", "Old", "New"}}));
}

TEST_F(ConvertInlineStrings, LargeSheetStreamsThroughManyChunks) {
    // About 5 MB of sheet XML: both passes and the output cross many chunk boundaries.
    constexpr int ROWS = 40000;
    std::string rows_in;
    std::string rows_out;
    for (int r = 1; r <= ROWS; ++r) {
        const std::string row = std::to_string(r);
        const int member = r % 500;
        rows_in +=
            R"(<row r=")" + row + R"(">)" + inline_cell("A" + row, "M" + std::to_string(member)) +
            number_cell("B" + row, r) + R"(<c r="C)" + row + R"(" s="0" t="inlineStr"><is><t>LC)" +
            std::to_string(member) + "</t></is></c></row>";
        // Texts are met in the order M1, LC1, M2, LC2, …, M0, LC0.
        const std::size_t first = static_cast<std::size_t>((member + 499) % 500) * 2;
        rows_out += R"(<row r=")" + row + R"(">)" + shared_cell("A" + row, first) +
                    number_cell("B" + row, r) + R"(<c r="C)" + row + R"(" s="0" t="s"><v>)" +
                    std::to_string(first + 1) + "</v></c></row>";
    }
    MinimalWorkbook book;
    book.sheets = {{"Results", "xl/worksheets/sheet1.xml", sheet_part(rows_in)}};
    write_package(path_, book.entries());

    EXPECT_EQ(convert(), 80000u);

    EXPECT_EQ(status_, std::vector<std::string>{
                           "  Found 80,000 inline string cells in 1,000 unique values."});
    EXPECT_EQ(checks::entry_text(path_, "xl/worksheets/sheet1.xml"), sheet_part(rows_out));
    const std::string sst = checks::entry_text(path_, "xl/sharedStrings.xml");
    EXPECT_TRUE(sst.starts_with(shared_strings_part(1000, "").substr(0, sst.find('>', 60) + 1)));
    EXPECT_TRUE(sst.ends_with(new_item("M0") + new_item("LC0") + "</sst>"));
}

TEST_F(ConvertInlineStrings, WorkbookOfAnotherWriterReadsBackTheSame) {
    // libxlsxwriter's constant-memory mode writes every text inline, styled ones with s="…".
    fixtures::WorkbookSpec spec;
    spec.constant_memory = true;
    fixtures::SheetSpec members;
    members.name = "Members";
    members.rows = {{std::string("Name"), std::string("Length [m]"), std::string("Note")},
                    {std::string("M1"), 4.0, std::string("A & B <top>")},
                    {std::string("M2"), 2.5, std::string("  leading blanks")},
                    {std::string("Träger ø12"), 1.0, std::string("M1")}};
    fixtures::SheetSpec cases;
    cases.name = "Cases";
    cases.rows = {{std::string("Name")}, {std::string("M1")}, {std::string("LC1")}};
    spec.sheets = {members, cases};
    fixtures::write_workbook(path_, spec);
    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView before = checks::read_with_openpyxl(path_);

    const std::size_t cells = convert();

    EXPECT_EQ(cells, 12u);
    EXPECT_TRUE(checks::all_text_cells_shared(path_));
    EXPECT_TRUE(checks::validates_against_schemas(path_));
    EXPECT_TRUE(checks::package_consistent(path_));
    const checks::OpenpyxlView after = checks::read_with_openpyxl(path_);
    EXPECT_EQ(after.sheet_names, before.sheet_names);
    EXPECT_EQ(after.sheets, before.sheets);
}

// ---------------------------------------------------------------------------------------------
// Failures leave the saved workbook as it was.

class ConvertInlineStringsFailure : public ConvertInlineStrings {
protected:
    void SetUp() override {
        book_.sheets = {{"S", "xl/worksheets/sheet1.xml",
                         sheet_part(R"(<row r="1">)" + inline_cell("A1", "x") + "</row>")},
                        {"T", "xl/worksheets/sheet2.xml",
                         sheet_part(R"(<row r="1">)" + inline_cell("A1", "y") + "</row>")}};
    }
    void TearDown() override { xlsx::fs::set_fault_hook({}); }

    // Runs the conversion, expecting a failure of type E whose message holds `fragment`.
    template <class E>
    void expect_failure(const std::string& fragment) {
        const std::string before = testsupport::read_bytes(path_);
        try {
            convert();
            ADD_FAILURE() << "no failure";
        } catch (const E& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
        EXPECT_EQ(testsupport::read_bytes(path_), before);
    }

    std::string display_path() const {
        const auto u8 = path_.u8string();
        return std::string(u8.begin(), u8.end());
    }

    MinimalWorkbook book_;
};

TEST_F(ConvertInlineStringsFailure, InvalidUtf8InASheetNamesThePart) {
    book_.sheets[1].xml = sheet_part(R"(<row r="1">)" + inline_cell("A1", "Tr\xE4ger") + "</row>");
    write_package(path_, book_.entries());
    expect_failure<xlsx::FormatError>(
        "Cannot convert the text cells of " + display_path() +
        ": the part xl/worksheets/sheet2.xml is not valid UTF-8 text (byte ");
    EXPECT_TRUE(status_.empty());
}

TEST_F(ConvertInlineStringsFailure, InvalidUtf8InTheContentTypesNamesThePart) {
    Entries entries = book_.entries();
    entries[0].second.insert(entries[0].second.find("<Types"), "<!-- \xFF -->");
    write_package(path_, entries);
    expect_failure<xlsx::FormatError>("the part [Content_Types].xml is not valid UTF-8 text");
}

TEST_F(ConvertInlineStringsFailure, FailedReplaceKeepsTheTemporaryFile) {
    write_package(path_, book_.entries());
    xlsx::fs::set_fault_hook([](xlsx::fs::Operation op, const std::filesystem::path&) {
        if (op == xlsx::fs::Operation::replace_file) {
            throw xlsx::IoError("Cannot replace the file: Permission denied", "Permission denied");
        }
    });
    expect_failure<xlsx::IoError>("Permission denied");
    ASSERT_TRUE(std::filesystem::exists(temp_path_));
    EXPECT_EQ(names(read_package(temp_path_)).back(), "xl/sharedStrings.xml");
}

TEST_F(ConvertInlineStringsFailure, NotAZipPackage) {
    testsupport::write_bytes(path_, "plain text, no ZIP package");
    expect_failure<xlsx::NotZipError>("is not a ZIP package");
}

}  // namespace
