/*
 * Reads worksheet rows back from complete workbooks, to pin down which cells are reported and with
 * what kind and text. Each test writes literal sheet XML, and where needed a shared string table,
 * as a package in a temporary directory, then reads it through read_sheet_rows or an opened
 * WorkbookRows. The reader hands over one row at a time to a callback, which mostly copies the
 * cells into Row and Cell values or checks them on the spot. The temporary directory has to live
 * until the read is done, so it is declared ahead of the path and the reader.
 */
#include "xlsx/rows/row_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/literal_package.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"

namespace {

using xlsx::ValueKind;

// The text is an owned copy, so a cell stays usable after the callback has returned. The defaulted
// comparison covers column, kind and text, so a right text of the wrong kind still differs.
struct Cell {
    std::uint32_t column;
    ValueKind kind;
    std::string text;
    bool operator==(const Cell&) const = default;
};

struct Row {
    std::uint32_t row;
    std::vector<Cell> cells;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument lookup and uses it when a comparison fails, so the rows are
// printed readably and not as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "row " << row.row << ":";
    for (const Cell& c : row.cells) {
        *out << " [" << c.column << " " << static_cast<int>(c.kind) << " \"" << c.text << "\"]";
    }
}

std::vector<Row> read_rows(const std::filesystem::path& path,
                           const std::string& sheet = "Sections") {
    std::vector<Row> rows;
    xlsx::read_sheet_rows(path, sheet,
                          [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                              // The row is added even if its span of cells were empty, so a row
                              // reported without cells would show up in a comparison.
                              Row& out = rows.emplace_back(Row{row, {}});
                              for (const auto& c : cells)
                                  out.cells.push_back({c.column, c.kind, std::string(c.text)});
                          });
    return rows;
}

// The directory goes when this returns; the result holds its own texts and does not need the file
// any more.
std::vector<Row> read_sheet_xml(const std::string& rows_xml, const std::string& sst = {}) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(path, "Sections", literal::worksheet(rows_xml), sst);
    return read_rows(path);
}

constexpr auto N = ValueKind::number;
constexpr auto T = ValueKind::text;
constexpr auto B = ValueKind::boolean;
constexpr auto E = ValueKind::error;

// Left out are cells without a value, such as C1 with only a style and E3 with an empty v, and so
// is the empty row 2. An empty inline text (G4) is a value and does arrive. The runs of a rich
// text are joined and its phonetic part is skipped, so B4 reads "M12". A formula cell gives its
// stored result. Blanks around a number are dropped (" 7 " becomes "7"), but those of a text are
// kept (" M1 ").
TEST(RowReader, ResolvesEveryKindOfCellValue) {
    const std::string sst =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>LC</t></si><si><r><rPr><b/></rPr><t>Axial</t></r><r><t xml:space="preserve"> [k]</t></r></si>)"
        R"(<si><t xml:space="preserve"> M1 </t></si></sst>)";
    const std::vector<Row> rows = read_sheet_xml(
        R"(<row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="2"/></row>)"
        R"(<row r="2"/>)"
        R"(<row r="3"><c r="A3"><v>12</v></c><c r="B3" s="1"><v>-12.5</v></c><c r="C3"><v>1E-3</v></c>)"
        R"(<c r="D3" t="n"><v> 7 </v></c><c r="E3"><v></v></c></row>)"
        R"(<row r="4"><c r="A4" t="inlineStr"><is><t>20*</t></is></c>)"
        R"(<c r="B4" t="inlineStr"><is><r><t>M</t></r><r><rPr><i/></rPr><t>12</t></r><rPh><t>x</t></rPh></is></c>)"
        R"(<c r="C4" t="str"><f>A1&amp;"x"</f><v>LCx</v></c><c r="D4" t="b"><v>1</v></c>)"
        R"(<c r="E4" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="F4" t="s"><v>2</v></c><c r="G4" t="inlineStr"><is><t></t></is></c></row>)",
        sst);
    const std::vector<Row> expected = {
        {1, {{1, T, "LC"}, {2, T, "Axial [k]"}}},
        {3, {{1, N, "12"}, {2, N, "-12.5"}, {3, N, "1E-3"}, {4, N, "7"}}},
        {4,
         {{1, T, "20*"},
          {2, T, "M12"},
          {3, T, "LCx"},
          {4, B, "1"},
          {5, E, "#DIV/0!"},
          {6, T, " M1 "},
          {7, T, ""}}},
    };
    EXPECT_EQ(rows, expected);
}

TEST(RowReader, ReadsANumberOnceWhereItsWholeTextIsADouble) {
    // has_number: the reader gives the double itself; otherwise only the checked text, which
    // its user reads by the decimal grammar (a leading '+', a magnitude beyond a double).
    const struct {
        const char* text;
        bool has_number;
        double number;
    } CASES[] = {
        {"12", true, 12.0},    {"-12.5", true, -12.5},   {" 1E-3 ", true, 1e-3},
        {".5", true, 0.5},     {"-.25e+2", true, -25.0}, {"7.", true, 7.0},
        {"0.1", true, 0.1},    {"+5", false, 0.0},       {"+.5E1", false, 0.0},
        {"1e400", false, 0.0}, {"-1e400", false, 0.0},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.text);
        const testsupport::TempDir dir;
        const auto path = dir.file("forces.xlsx");
        literal::write_one_sheet_workbook(
            path, "Sections",
            literal::worksheet(std::string(R"(<row r="1"><c r="A1"><v>)") + c.text +
                               "</v></c></row>"));
        // The cells are copied out because the span is a parameter of the callback. Afterwards
        // only the kind and the number fields are looked at, not the text.
        std::vector<xlsx::StreamCell> seen;
        xlsx::read_sheet_rows(path, "Sections",
                              [&](std::uint32_t, std::span<const xlsx::StreamCell> cells) {
                                  seen.assign(cells.begin(), cells.end());
                              });
        ASSERT_EQ(seen.size(), 1u);
        // The kind is number in each case, even where the reader supplies no double.
        EXPECT_EQ(seen[0].kind, N);
        EXPECT_EQ(seen[0].has_number, c.has_number);
        // The comparison is exact, so 0.1 must be the very double the compiler makes of the
        // literal. Without has_number the field is expected to be 0.
        EXPECT_EQ(seen[0].number, c.number);
    }
}

// Four cells are there to mislead: B1 and C1 hold the same text as the shared string, and D1 and
// E1 the same "0" as its index. Only the cell type t="s" sets the flag.
TEST(RowReader, TellsSharedStringsFromTextsHeldInTheCell) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(
        path, "Sections",
        literal::worksheet(
            R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>LC</t></is></c>)"
            R"(<c r="C1" t="str"><f>A1</f><v>LC</v></c><c r="D1"><v>0</v></c><c r="E1" t="b"><v>0</v></c></row>)"),
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>LC</t></si></sst>)");
    std::vector<bool> shared;
    xlsx::read_sheet_rows(path, "Sections",
                          [&](std::uint32_t, std::span<const xlsx::StreamCell> cells) {
                              for (const auto& c : cells) shared.push_back(c.shared_string);
                          });
    EXPECT_EQ(shared, (std::vector<bool>{true, false, false, false, false}));
}

// The elements carry a namespace prefix and must be recognised all the same. The positions follow
// from the previous ones: the first row is 1, the cell after C2 is in column 4, B5 moves its row
// from 3 to 5, and the row after that is 6. In the row with r="9" the cell without a reference
// starts at column 1.
TEST(RowReader, PrefixedElementsAndMissingReferences) {
    // Rows and cells without "r" follow the previous ones; a row without "r" whose first cell
    // has one lies where that cell says.
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(
        path, "Sections",
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
        R"(<x:row><x:c><x:v>1</x:v></x:c><x:c><x:v>2</x:v></x:c></x:row>)"
        R"(<x:row><x:c r="C2"><x:v>3</x:v></x:c><x:c><x:v>4</x:v></x:c></x:row>)"
        R"(<x:row><x:c r="B5"><x:v>5</x:v></x:c></x:row>)"
        R"(<x:row><x:c t="inlineStr"><x:is><x:t>six</x:t></x:is></x:c></x:row>)"
        R"(<x:row r="9"><x:c><x:v>9</x:v></x:c></x:row>)"
        R"(</x:sheetData></x:worksheet>)");
    const std::vector<Row> expected = {
        {1, {{1, N, "1"}, {2, N, "2"}}},
        {2, {{3, N, "3"}, {4, N, "4"}}},
        {5, {{2, N, "5"}}},
        {6, {{1, T, "six"}}},
        {9, {{1, N, "9"}}},
    };
    EXPECT_EQ(read_rows(path), expected);
}

// The name must match in case, here with a letter outside ASCII in it: a small first "s" is enough
// to miss the sheet.
TEST(RowReader, SheetSelection) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(path, "Sectionsé 1",
                                      literal::worksheet(R"(<row r="1"><c><v>1</v></c></row>)"));
    EXPECT_EQ(read_rows(path, "Sectionsé 1").size(), 1u);
    // The exception is caught by hand because its message matters too: it must name both the file
    // and the sheet asked for.
    try {
        read_rows(path, "sectionsé 1");
        FAIL() << "no FormatError";
    } catch (const xlsx::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "forces.xlsx: the workbook has no sheet named 'sectionsé 1'"),
                  std::string::npos)
            << e.what();
    }
}

// An exception of the caller comes out with its own type and is not turned into a FormatError. No
// further row is delivered after it, so the second row of the sheet leaves the count at 1.
TEST(RowReader, FailureOfTheCallbackEndsTheReadUnchanged) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(
        path, "Sections",
        literal::worksheet(R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></row>)"));
    int calls = 0;
    const auto stop_at_first = [&](std::uint32_t, std::span<const xlsx::StreamCell>) {
        ++calls;
        throw std::out_of_range("enough");
    };
    EXPECT_THROW(xlsx::read_sheet_rows(path, "Sections", stop_at_first), std::out_of_range);
    EXPECT_EQ(calls, 1);
}

// One opened workbook serves every sheet read from it, as the import check reads them: the
// shared strings are read once for all, and a part that cannot be read fails each sheet alike.
TEST(WorkbookRows, ReadsEverySheetOfOnePackage) {
    // The indexes count from 0: M1 is 0 and LC2 is 1.
    const std::string sst =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>M1</t></si><si><t>LC2</t></si></sst>)";
    const testsupport::TempDir dir;
    const auto path = dir.file("model.xlsx");
    literal::write_package(
        path, literal::workbook(
                  {{"Members", literal::worksheet(R"(<row r="1"><c t="s"><v>0</v></c></row>)")},
                   {"Cases", literal::worksheet(R"(<row r="4"><c r="B4" t="s"><v>1</v></c>)"
                                                R"(<c r="C4" t="s"><v>0</v></c></row>)")}},
                  sst));
    // The book is const, so reading a sheet has to work on an opened package without changing what
    // its user can see.
    const xlsx::WorkbookRows book(path);
    ASSERT_EQ(book.map().sheets.size(), 2u);
    // Does the work of read_rows on the book already open, so that the package is not opened anew
    // for each sheet.
    const auto rows_of = [&](const std::string& sheet) {
        std::vector<Row> rows;
        book.read(sheet, [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
            Row& out = rows.emplace_back(Row{row, {}});
            for (const auto& c : cells)
                out.cells.push_back({c.column, c.kind, std::string(c.text)});
        });
        return rows;
    };
    const std::vector<Row> cases = {{4, {{2, T, "LC2"}, {3, T, "M1"}}}};
    // The second sheet is read first, so the result cannot depend on reading in the order of the
    // workbook.
    EXPECT_EQ(rows_of("Cases"), cases);
    const std::vector<Row> members = {{1, {{1, T, "M1"}}}};
    EXPECT_EQ(rows_of("Members"), members);
    EXPECT_EQ(rows_of("Cases"), cases);  // read again from the same package
}

// The table is broken because si is closed while t is still open. Neither sheet refers to a shared
// string, and "Two" has no rows at all, yet both reads must fail.
TEST(WorkbookRows, ABrokenSharedStringPartFailsEverySheetAlike) {
    const testsupport::TempDir dir;
    const auto path = dir.file("model.xlsx");
    literal::write_package(
        path, literal::workbook({{"One", literal::worksheet(R"(<row r="1"><c><v>1</v></c></row>)")},
                                 {"Two", literal::worksheet("")}},
                                "<sst><si><t>open</si></sst>"));
    // Opening is outside the try block and has to succeed: the broken part is reported by the
    // reads, not by the constructor.
    const xlsx::WorkbookRows book(path);
    // Turns the outcome into a text, so that failures can be compared word for word. An exception
    // of another type is not caught and fails the test.
    const auto failure_of = [&](const std::string& sheet) {
        try {
            book.read(sheet, [](std::uint32_t, std::span<const xlsx::StreamCell>) {});
        } catch (const xlsx::FormatError& e) {
            return std::string(e.what());
        }
        return std::string("no FormatError");
    };
    const std::string first = failure_of("One");
    EXPECT_NE(first.find("model.xlsx: xl/sharedStrings.xml is not well-formed XML"),
              std::string::npos)
        << first;
    // The later reads must give the same complete message. A table kept half read after the first
    // failure could otherwise let them pass or fail differently.
    EXPECT_EQ(failure_of("Two"), first);
    EXPECT_EQ(failure_of("One"), first);
    // The sheet is looked for before the shared strings are needed.
    EXPECT_NE(failure_of("Three").find("the workbook has no sheet named 'Three'"),
              std::string::npos);
}

TEST(RowReader, StreamsLargeSheetsAcrossChunkBoundaries) {
    // Several MB of sheet XML: expat is fed in chunks whose borders fall inside elements and
    // texts, so every value must still arrive whole.
    constexpr std::uint32_t ROWS = 60000;
    std::string rows_xml;
    std::string sst = "<sst>";
    for (std::uint32_t r = 1; r <= ROWS; ++r) {
        const std::string n = std::to_string(r);
        // The table counts from 0, so row 1 refers to string 0, which is "LC 1". Each row has its
        // own string, so an index off by one gives a wrong text at once.
        rows_xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) +
                    "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>member " + n +
                    " with a long label to fill the chunks</t></is></c><c r=\"C" + n + "\"><v>" +
                    n + ".25</v></c></row>";
        sst += "<si><t>LC " + n + "</t></si>";
    }
    sst += "</sst>";
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(path, "Sections", literal::worksheet(rows_xml), sst);

    // The row number due next; it also counts the rows that passed their checks.
    std::uint32_t expected_row = 1;
    xlsx::read_sheet_rows(
        path, "Sections", [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
            // A failed ASSERT leaves only this callback, not the read. The number due is then not
            // raised, so the following rows fail as well and so does the check after the read.
            ASSERT_EQ(row, expected_row);
            ASSERT_EQ(cells.size(), 3u);
            const std::string n = std::to_string(row);
            ASSERT_EQ(cells[0].text, "LC " + n);
            ASSERT_EQ(cells[1].text, "member " + n + " with a long label to fill the chunks");
            ASSERT_EQ(cells[2].text, n + ".25");
            ++expected_row;
        });
    // Needed because rows that never arrive run no check inside the callback. After 60000 good
    // rows the number due is 60001.
    EXPECT_EQ(expected_row, ROWS + 1);
}

}  // namespace
