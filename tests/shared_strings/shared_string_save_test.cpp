// The one pass from a loaded workbook to the final package in shared-string form: the order of
// the table, the registration of its part, every worksheet whatever its part's name, a row
// stream's texts, and what a failure leaves at the output path.
#include "shared_strings/shared_string_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "io/file_system.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/workbook.h"
#include "xlsx/zip/zip_reader.h"
#include "xlsx/zip/zip_writer.h"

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
    for (const auto& [name, data] : entries) writer.add(name, data, xlsx::Compression::deflate);
    writer.commit();
}

Entries read_package(const std::filesystem::path& path) {
    const xlsx::ZipReader reader(path);
    Entries entries;
    for (const std::string& name : reader.entry_names())
        entries.emplace_back(name, reader.read(name));
    return entries;
}

std::string sst_relationship(const std::string& id,
                             const std::string& target = "sharedStrings.xml") {
    return R"(<Relationship Id=")" + id + R"(" Type=")" + SST_RELATIONSHIP_TYPE + R"(" Target=")" +
           target + R"("/>)";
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
    std::string part;  ///< part name, such as xl/worksheets/sheet{n}.xml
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

const std::vector<std::string> OPENING_AND_FOUND(const std::string& found) {
    return {"Converting string cells to shared-string format (required by KIRV Lorvane)...", found};
}

class SaveInSharedStringForm : public ::testing::Test {
protected:
    // Loads `in` and saves it to the output; returns the number of cells written as references.
    std::size_t save() {
        const xlsx::Workbook book = xlsx::Workbook::load(in_);
        return shared_strings::save_in_shared_string_form(
            book, out_, [this](const std::string& line) { status_.push_back(line); });
    }

    std::vector<std::string> folder_listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir_;
    std::filesystem::path in_ = dir_.file("in.xlsx");
    std::filesystem::path out_ = dir_.file("out put ü.xlsx");
    std::vector<std::string> status_;
};

TEST_F(SaveInSharedStringForm, NumbersTextsInSheetPartOrderAndRegistersThePart) {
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
    write_package(in_, input);

    EXPECT_EQ(save(), 7u);

    EXPECT_EQ(status_, OPENING_AND_FOUND("  Found 7 inline string cells in 5 unique values."));
    EXPECT_EQ(folder_listing(), (std::vector<std::string>{"in.xlsx", "out put ü.xlsx"}));
    const Entries output = read_package(out_);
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
    // Registered through the content types and the workbook's relationships, the id one more
    // than the highest.
    EXPECT_EQ(entry(output, "[Content_Types].xml"),
              with_inserted(book.content_types(), "</Types>", SST_OVERRIDE));
    EXPECT_EQ(
        entry(output, "xl/_rels/workbook.xml.rels"),
        with_inserted(book.workbook_relationships(), "</Relationships>", sst_relationship("rId4")));
    EXPECT_EQ(entry(output, "xl/workbook.xml"), entry(input, "xl/workbook.xml"));
    EXPECT_EQ(entry(output, "_rels/.rels"), entry(input, "_rels/.rels"));

    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out_));
    const checks::OpenpyxlView view = checks::read_with_openpyxl(out_);
    EXPECT_EQ(view.sheets.at("Members"), (checks::SheetValues{{"Beam", "7", "Shared"}}));
    EXPECT_EQ(view.sheets.at("Cases"), (checks::SheetValues{{"Column"}, {"Beam"}}));
    EXPECT_EQ(view.sheets.at("Results"), (checks::SheetValues{{"Shared"}, {"A & B"}, {"  lead"}}));
}

TEST_F(SaveInSharedStringForm, WorksheetsAreFoundThroughTheRelationshipsWhateverTheirNames) {
    // Parts named by another writer: the workbook's relationships lead to them, and they are
    // ordered by their names like any other (xl/worksheets/Members.xml before .../sheet1.xml).
    MinimalWorkbook book;
    book.sheets = {
        {"Cases", "xl/worksheets/sheet1.xml",
         sheet_part(R"(<row r="1">)" + inline_cell("A1", "LC1") + inline_cell("B1", "M1") +
                    "</row>")},
        {"Members", "xl/worksheets/Members.xml",
         sheet_part(
             R"(<row r="1">)" + inline_cell("A1", "M1") +
             R"(<c r="B1" s="0" t="inlineStr"><is><r><t>Ri</t></r><r><t>ch</t></r></is></c>)" +
             "</row>")},
        {"Nodes", "xl/nodes/part.xml",
         sheet_part(R"(<row r="1">)" + inline_cell("A1", "N1") + "</row>")},
    };
    write_package(in_, book.entries());

    EXPECT_EQ(save(), 5u);

    EXPECT_EQ(status_, OPENING_AND_FOUND("  Found 5 inline string cells in 4 unique values."));
    const Entries output = read_package(out_);
    EXPECT_EQ(
        entry(output, "xl/sharedStrings.xml"),
        shared_strings_part(4, new_item("N1") + new_item("M1") +
                                   "<si><r><t>Ri</t></r><r><t>ch</t></r></si>" + new_item("LC1")));
    // A rich-text inline string is a text cell like any other: it refers to an item that keeps
    // its runs.
    EXPECT_EQ(entry(output, "xl/worksheets/Members.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 1) +
                         R"(<c r="B1" s="0" t="s"><v>2</v></c></row>)"));
    EXPECT_TRUE(checks::all_text_cells_shared(out_));
    EXPECT_TRUE(checks::package_consistent(out_));
    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView view = checks::read_with_openpyxl(out_);
    EXPECT_EQ(view.sheets.at("Members"), (checks::SheetValues{{"M1", "Rich"}}));
    EXPECT_EQ(view.sheets.at("Cases"), (checks::SheetValues{{"LC1", "M1"}}));
    EXPECT_EQ(view.sheets.at("Nodes"), (checks::SheetValues{{"N1"}}));
}

TEST_F(SaveInSharedStringForm, APartHoldingTheUsualNameKeepsItAndTheTableTakesAnother) {
    // Another writer stored a worksheet as xl/sharedStrings.xml, and the workbook has no table.
    MinimalWorkbook book;
    book.sheets = {{"Members", "xl/sharedStrings.xml",
                    sheet_part(R"(<row r="1">)" + inline_cell("A1", "M1") + "</row>")}};
    write_package(in_, book.entries());

    EXPECT_EQ(save(), 1u);

    const Entries output = read_package(out_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings1.xml");
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 0) + "</row>"));
    EXPECT_EQ(entry(output, "xl/sharedStrings1.xml"), shared_strings_part(1, new_item("M1")));
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"),
              with_inserted(book.workbook_relationships(), "</Relationships>",
                            sst_relationship("rId2", "sharedStrings1.xml")));
    EXPECT_TRUE(checks::package_consistent(out_));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out_));
    EXPECT_EQ(checks::read_with_openpyxl(out_).sheets.at("Members"), (checks::SheetValues{{"M1"}}));
}

TEST_F(SaveInSharedStringForm,
       TheWorkbooksRelationshipsStoredInAnotherCaseGetThePartsRelationship) {
    // The workbook's relationships part is found whatever the case of its stored name; the
    // relationship to the new shared-string part must go into that part, or no reader finds
    // the texts.
    MinimalWorkbook book;
    book.sheets = {{"Members", "xl/worksheets/sheet1.xml",
                    sheet_part(R"(<row r="1">)" + inline_cell("A1", "M1") + "</row>")}};
    Entries entries = book.entries();
    for (auto& [name, data] : entries) {
        if (name == "xl/_rels/workbook.xml.rels") name = "xl/_rels/Workbook.xml.rels";
    }
    write_package(in_, entries);

    EXPECT_EQ(save(), 1u);

    const Entries output = read_package(out_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings.xml");
    EXPECT_EQ(entry(output, "xl/_rels/Workbook.xml.rels"),
              with_inserted(book.workbook_relationships(), "</Relationships>",
                            sst_relationship("rId2", "sharedStrings.xml")));
    EXPECT_EQ(xlsx::Workbook::load(out_).sheet("Members").value(1, 1),
              corvenna::CellValue(std::string("M1")));
}

TEST_F(SaveInSharedStringForm, WithoutTextCellsThePackageStillGetsAnEmptyPart) {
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
    const Entries input = book.entries();
    write_package(in_, input);

    EXPECT_EQ(save(), 0u);

    EXPECT_EQ(status_, OPENING_AND_FOUND("  Found 0 inline string cells in 0 unique values."));
    const Entries output = read_package(out_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings.xml");
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"), shared_strings_part(0, ""));
    EXPECT_EQ(entry(output, "[Content_Types].xml"),
              with_inserted(book.content_types(), "</Types>", SST_OVERRIDE));
    EXPECT_EQ(
        entry(output, "xl/_rels/workbook.xml.rels"),
        with_inserted(book.workbook_relationships(), "</Relationships>", sst_relationship("rId8")));
    // A sheet without text cells goes back as it was read.
    EXPECT_EQ(entry(output, "xl/worksheets/sheet1.xml"), entry(input, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(entry(output, "xl/styles.xml"), book.extra_parts[0].second);
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out_));
}

TEST_F(SaveInSharedStringForm, AnExistingTableIsNumberedAgainFromTheCells) {
    // An item in rich form and a text held twice: every cell keeps its text, each text is one
    // item, the rich one with its runs, and items follow the cells' order.
    const std::string old_items =
        "<si><t>Old</t></si><si><r><t>Ri</t></r><r><rPr><b/></rPr><t>ch</t></r></si><si><t>Old</"
        "t></si>";
    MinimalWorkbook book;
    book.sheets = {{"Mixed", "xl/worksheets/sheet1.xml",
                    sheet_part(R"(<row r="1">)" + shared_cell("A1", 1) + shared_cell("B1", 2) +
                               inline_cell("C1", "Old") + inline_cell("D1", "New") + "</row>")}};
    book.extra_overrides = SST_OVERRIDE;
    book.extra_relationships = sst_relationship("rId9");
    book.extra_parts = {{"xl/sharedStrings.xml", std::string(DECLARATION) + "\n<sst xmlns=\"" +
                                                     MAIN_NS + R"(" count="3" uniqueCount="2">)" +
                                                     old_items + "</sst>"}};
    const Entries input = book.entries();
    write_package(in_, input);

    EXPECT_EQ(save(), 4u);

    EXPECT_EQ(status_, OPENING_AND_FOUND("  Found 4 inline string cells in 3 unique values."));
    const Entries output = read_package(out_);
    EXPECT_EQ(names(output).back(), "xl/sharedStrings.xml");
    EXPECT_EQ(entry(output, "xl/sharedStrings.xml"),
              shared_strings_part(3, "<si><r><t>Ri</t></r><r><rPr><b/></rPr><t>ch</t></r></si>" +
                                         new_item("Old") + new_item("New")));
    EXPECT_EQ(entry(output, "xl/worksheets/sheet1.xml"),
              sheet_part(R"(<row r="1">)" + shared_cell("A1", 0) + shared_cell("B1", 1) +
                         shared_cell("C1", 1) + shared_cell("D1", 2) + "</row>"));
    // The old registration went with the old part; the new one follows the highest id left.
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"),
              with_inserted(MinimalWorkbook{book.sheets, {}, {}, {}}.workbook_relationships(),
                            "</Relationships>", sst_relationship("rId2")));
    EXPECT_EQ(entry(output, "[Content_Types].xml"), entry(input, "[Content_Types].xml"));

    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out_));
    EXPECT_EQ(checks::read_with_openpyxl(out_).sheets.at("Mixed"),
              (checks::SheetValues{{"Rich", "Old", "Old", "New"}}));
}

TEST_F(SaveInSharedStringForm, LargeSheetKeepsTheOrderOfFirstMeeting) {
    // About 5 MB of sheet XML, written in many chunks.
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
    write_package(in_, book.entries());

    EXPECT_EQ(save(), 80000u);

    EXPECT_EQ(status_,
              OPENING_AND_FOUND("  Found 80,000 inline string cells in 1,000 unique values."));
    EXPECT_EQ(checks::entry_text(out_, "xl/worksheets/sheet1.xml"), sheet_part(rows_out));
    const std::string sst = checks::entry_text(out_, "xl/sharedStrings.xml");
    EXPECT_TRUE(sst.starts_with(shared_strings_part(1000, "").substr(0, sst.find('>', 60) + 1)));
    EXPECT_TRUE(sst.ends_with(new_item("M0") + new_item("LC0") + "</sst>"));
}

// Rows of a stream as the result sheet writes them: row i holds "On beam", "M{i mod 3}" and a
// number.
class ResultLikeStream : public xlsx::RowStream {
public:
    explicit ResultLikeStream(std::size_t rows) : rows_(rows) {}
    std::size_t row_count() const override { return rows_; }
    std::uint32_t column_count() const override { return 3; }
    std::vector<xlsx::StreamText> texts() const override {
        std::vector<xlsx::StreamText> texts{{"On beam", rows_}};
        for (std::size_t m = 0; m < std::min<std::size_t>(rows_, 3); ++m)
            texts.push_back({"M" + std::to_string(m), (rows_ - m + 2) / 3});
        return texts;
    }
    void write_rows(std::size_t first, std::size_t last, std::uint32_t first_sheet_row,
                    const std::vector<std::string>& text_endings, std::string& out) const override {
        for (std::size_t i = first; i < last; ++i) {
            xlsx::RowXml row(out, first_sheet_row + static_cast<std::uint32_t>(i - first));
            row.text(1, text_endings[0]);
            row.text(2, text_endings[1 + i % 3]);
            row.integer(3, static_cast<std::int64_t>(i));
            row.end();
        }
    }

private:
    std::size_t rows_;
};

TEST_F(SaveInSharedStringForm, AStreamsTextsTakeTheirPlaceBetweenTheRowsAroundIt) {
    fixtures::WorkbookSpec spec;
    fixtures::SheetSpec before;
    before.name = "Before";
    before.rows = {{std::string("M2"), std::string("Header")}};
    spec.sheets = {before};
    fixtures::write_workbook(in_, spec);
    xlsx::Workbook book = xlsx::Workbook::load(in_);
    xlsx::Worksheet& sheet = book.create_sheet("Streamed");
    sheet.append_row({std::string("Result on"), std::string("Member"), std::string("Index")});
    constexpr std::size_t ROWS = 10000;  // several batches
    sheet.attach_row_stream(std::make_unique<ResultLikeStream>(ROWS));
    sheet.append_row({std::string("M9"), std::string("On beam")});
    std::vector<std::pair<std::size_t, std::size_t>> progress;

    const std::size_t cells = shared_strings::save_in_shared_string_form(
        book, out_, [this](const std::string& line) { status_.push_back(line); },
        [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });

    // 2 cells in the first sheet, 3 in the header, 2 per stream row, 2 in the last row.
    EXPECT_EQ(cells, 2 + 3 + 2 * ROWS + 2);
    EXPECT_EQ(status_, OPENING_AND_FOUND("  Found 20,007 inline string cells in 9 unique values."));
    // "M2" and "Header" from the first sheet; then the header, the stream, the row below it.
    EXPECT_EQ(
        checks::entry_text(out_, "xl/sharedStrings.xml"),
        shared_strings_part(9, new_item("M2") + new_item("Header") + new_item("Result on") +
                                   new_item("Member") + new_item("Index") + new_item("On beam") +
                                   new_item("M0") + new_item("M1") + new_item("M9")));
    const std::string xml = checks::entry_text(out_, "xl/worksheets/sheet2.xml");
    EXPECT_NE(xml.find(R"(<row r="2"><c r="A2" t="s"><v>5</v></c><c r="B2" t="s"><v>6</v></c>)"),
              std::string::npos);
    EXPECT_NE(xml.find(R"(<row r="4"><c r="A4" t="s"><v>5</v></c><c r="B4" t="s"><v>0</v></c>)"),
              std::string::npos);
    EXPECT_NE(
        xml.find(
            R"(<row r="10002"><c r="A10002" t="s"><v>8</v></c><c r="B10002" t="s"><v>5</v></c></row>)"),
        std::string::npos);
    EXPECT_TRUE(checks::all_text_cells_shared(out_));
    // The rows written anew (the first sheet's, which held shared strings, the stream's and the
    // two stored rows around it), in rising counts up to the whole.
    constexpr std::size_t ROWS_WRITTEN = 1 + ROWS + 2;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(ROWS_WRITTEN, ROWS_WRITTEN));
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].first, progress[i - 1].first);
        EXPECT_EQ(progress[i].second, ROWS_WRITTEN);
    }
}

TEST_F(SaveInSharedStringForm, WorkbookOfAnotherWriterReadsBackTheSame) {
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
    SKIP_WITHOUT_OUTSIDE_READERS();
    fixtures::write_workbook(in_, spec);
    const checks::OpenpyxlView before = checks::read_with_openpyxl(in_);

    const std::size_t cells = save();

    EXPECT_EQ(cells, 12u);
    EXPECT_TRUE(checks::all_text_cells_shared(out_));
    EXPECT_TRUE(checks::validates_against_schemas(out_));
    EXPECT_TRUE(checks::package_consistent(out_));
    const checks::OpenpyxlView after = checks::read_with_openpyxl(out_);
    EXPECT_EQ(after.sheet_names, before.sheet_names);
    EXPECT_EQ(after.sheets, before.sheets);
}

TEST_F(SaveInSharedStringForm, ALaterPlainSaveTakesTheRegistrationBackOut) {
    MinimalWorkbook book;
    book.sheets = {{"S", "xl/worksheets/sheet1.xml",
                    sheet_part(R"(<row r="1">)" + inline_cell("A1", "x") + "</row>")}};
    write_package(in_, book.entries());
    const xlsx::Workbook workbook = xlsx::Workbook::load(in_);
    shared_strings::save_in_shared_string_form(workbook, out_);
    EXPECT_EQ(names(read_package(out_)).back(), "xl/sharedStrings.xml");

    // Saved again with its texts inline: no shared-string part, and nothing that names one.
    const auto plain = dir_.file("plain.xlsx");
    workbook.save(plain);
    const Entries output = read_package(plain);
    EXPECT_EQ(names(output), names(book.entries()));
    EXPECT_EQ(entry(output, "[Content_Types].xml"), book.content_types());
    EXPECT_EQ(entry(output, "xl/_rels/workbook.xml.rels"), book.workbook_relationships());
    EXPECT_TRUE(checks::package_consistent(plain));
}

// ---------------------------------------------------------------------------------------------
// A failure leaves the output path as it was, and no file of ours beside it.

class SaveInSharedStringFormFailure : public SaveInSharedStringForm {
protected:
    void SetUp() override {
        book_.sheets = {{"S", "xl/worksheets/sheet1.xml",
                         sheet_part(R"(<row r="1">)" + inline_cell("A1", "x") + "</row>")},
                        {"T", "xl/worksheets/sheet2.xml",
                         sheet_part(R"(<row r="1">)" + inline_cell("A1", "y") + "</row>")}};
    }
    void TearDown() override { io::set_fault_hook({}); }

    // Saves, expecting a failure of type E whose message holds `fragment`; with and without an
    // earlier file at the output path.
    template <class E>
    void expect_failure(const std::string& fragment) {
        for (const bool earlier_file : {true, false}) {
            SCOPED_TRACE(earlier_file ? "over an earlier file" : "no file before");
            std::filesystem::remove(out_);
            if (earlier_file) testsupport::write_bytes(out_, "an earlier output");
            const auto listing = folder_listing();
            try {
                save();
                ADD_FAILURE() << "no failure";
            } catch (const E& e) {
                EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
            }
            EXPECT_EQ(folder_listing(), listing);
            if (earlier_file) {
                EXPECT_EQ(testsupport::read_bytes(out_), "an earlier output");
            }
        }
    }

    MinimalWorkbook book_;
};

TEST_F(SaveInSharedStringFormFailure, InvalidUtf8InASheetNamesThePart) {
    book_.sheets[1].xml = sheet_part(R"(<row r="1">)" + inline_cell("A1", "Tr\xE4ger") + "</row>");
    write_package(in_, book_.entries());
    expect_failure<xlsx::FormatError>(
        "sheet 'T' (xl/worksheets/sheet2.xml): malformed XML at byte");
}

TEST_F(SaveInSharedStringFormFailure, ARefusedReplaceLeavesTheEarlierOutput) {
    write_package(in_, book_.entries());
    io::set_fault_hook([](io::Operation op, const std::filesystem::path&) {
        if (op == io::Operation::replace_file) {
            throw io::IoError("Cannot replace the file: Permission denied", "Permission denied");
        }
    });
    expect_failure<io::IoError>("Permission denied");
}

}  // namespace
