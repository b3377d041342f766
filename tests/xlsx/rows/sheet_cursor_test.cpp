// The two readers of a worksheet's rows, the workbook loader and the streaming row reader, read
// every sheet alike: the same values where the rows are sound, the same message where they are
// not. Each case is one workbook read by both.
#include "xlsx/rows/sheet_cursor.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "common/format.h"
#include "support/literal_package.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/rows/segmented_rows.h"
#include "xlsx/workbook.h"

namespace {

using corvenna::CellValue;
using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, CellValue>;  // (row, column)

// Two entries, so index 0 is "LC" and index 1 is " M1 ", whose blanks a reader must keep. The
// count matters as much as the texts: index 2 is the first one beyond the table, and the case with
// shared string 2 expects the message "but the workbook has 2". The test that feeds a part in
// pieces passes the same two strings by hand, so a change here has to be made there too.
const std::string SHARED_STRINGS =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<si><t>LC</t></si><si><t xml:space="preserve"> M1 </t></si></sst>)";

// What a reader made of a sheet: its values, or its failure's message.
struct Reading {
    // Rows and columns count from 1, and a cell without a value has no entry at all. The expected
    // maps follow the same rule: in "every type", K1 holds an empty value and column 11 is simply
    // absent.
    Cells cells;
    // Stays empty when the reading succeeds, so the tests compare it with "" to see that nothing
    // was refused. After a failure, `cells` may still hold the rows that came before the fault.
    std::string failure;
};

// Reads the sheet through the workbook loader: the whole workbook is loaded first, then the grid
// of "Sections" is turned into the sparse map that the streaming reader's result is also put into.
// Both readings then have one form, and one expected map serves for the two.
Reading load(const std::filesystem::path& path) {
    Reading reading;
    try {
        xlsx::Workbook book = xlsx::Workbook::load(path);
        // Asked to start at row 1, so index 0 stands for row 1, and both indices get 1 added for
        // the key. The value 13 that a case expects at {2, 1} is found at rows[1][0].
        const std::vector<std::vector<CellValue>> rows = book.sheet("Sections").rows_from(1);
        for (std::uint32_t r = 0; r < rows.size(); ++r) {
            for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
                // The grid has places for cells that hold nothing, while the expected maps list
                // values only. Without this test a gap would become an entry of its own: the case
                // that expects just {1, 2} and {3, 1} would also get one for A1.
                if (!corvenna::is_empty(rows[r][c])) reading.cells[{r + 1, c + 1}] = rows[r][c];
            }
        }
    } catch (const xlsx::FormatError& error) {
        // Only a FormatError counts as a refusal of the sheet. Any other exception leaves this
        // function and fails the test, so an unexpected kind of error cannot pass for a message to
        // compare.
        reading.failure = error.what();
    }
    return reading;
}

// Reads the same sheet through the streaming reader, which hands over one row at a time. The
// callback rebuilds typed values from each cell's text and kind and writes straight into
// `reading`, so rows delivered before a fault remain there when the exception arrives.
Reading stream(const std::filesystem::path& path) {
    Reading reading;
    try {
        xlsx::read_sheet_rows(path, "Sections",
                              [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                                  for (const xlsx::StreamCell& cell : cells) {
                                      // Starts as a copy of the text, because the map outlives the
                                      // callback that lends the cells. Kinds other than number and
                                      // boolean keep this form: shared, inline and formula
                                      // strings, and also errors and dates, as "#N/A" and
                                      // "2024-01-31" show in the expected values.
                                      CellValue value = std::string(cell.text);
                                      if (cell.kind == xlsx::ValueKind::number) {
                                          // The text has to become the same kind of number that
                                          // the loader stores, since the expected values tell
                                          // whole numbers from fractional ones: " 7 " is expected
                                          // as the integer 7, but "-1.5E+3" as the double -1500.0.
                                          value = xlsx::detail::number_value(cell.text);
                                      } else if (cell.kind == xlsx::ValueKind::boolean) {
                                          // This relies on the row reader handing on a true
                                          // boolean as "1", however the sheet spells it. E1 in
                                          // "every type" is written as "true" and must come out
                                          // true here; a text passed on unchanged would compare as
                                          // false.
                                          value = cell.text == "1";
                                      }
                                      // Each delivered cell is stored, with no test for emptiness
                                      // as in `load`. A cell without a value must therefore not be
                                      // delivered by the row reader, or it would show up as an
                                      // extra entry and the maps would differ.
                                      reading.cells[{row, cell.column}] = value;
                                  }
                              });
    } catch (const xlsx::FormatError& error) {
        // The message is kept whole, with file, sheet and part in front, because the tests compare
        // it to the last character with what the loader says.
        reading.failure = error.what();
    }
    return reading;
}

// Reads the worksheet part `sheet_xml` with both readers.
std::pair<Reading, Reading> read_both(const std::string& sheet_xml, testsupport::TempDir& dir) {
    // The messages quote this path, and the tests build the expected text from the same name in
    // the same directory. Renaming the file here alone would break each comparison of a message.
    const auto path = dir.file("forces.xlsx");
    // The sheet has to be called "Sections", since both readers ask for that name and the expected
    // messages quote it. The package holds one sheet, which the messages place at
    // xl/worksheets/sheet1.xml.
    literal::write_one_sheet_workbook(path, "Sections", sheet_xml, SHARED_STRINGS);
    // The loader's reading comes first and the streaming reader's second; callers unpack the pair,
    // or take `first`, by that order. Both readings are complete before the caller's temporary
    // directory goes away.
    return {load(path), stream(path)};
}

// Both readers are held to values written out by hand, not merely to each other, so a mistake that
// they share is still found.
TEST(SheetReaders, ReadTheSameValues) {
    // Longer than the stretch that a reader holds back while it waits for a '>'.
    const std::string LONG_TEXT(3 << 20, 'x');
    const struct {
        const char* what;
        // The content of sheetData alone; the loop wraps it in a worksheet. Where a row has no
        // number, the count goes on from the row before or from its first cell: in the third case
        // the rows come out as 1, 3 (from C3), 4 (empty), 5 and 7.
        std::string rows;
        // Keys are {row, column}. In the first case the cell without a reference follows the
        // second A1, so it is B1 and holds 4, although C1 came earlier. Where other elements are
        // mixed in, only the value's own text counts: 1<x>2</x>3 gives 13, and the inline string
        // made of a, x, rPr and d gives "ad".
        Cells expected;
    } CASES[] = {
        {"cells out of order and twice in a row: in column order, the later one winning",
         R"(<row r="1"><c r="C1"><v>3</v></c><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c>)"
         R"(<c><v>4</v></c></row>)",
         {{{1, 1}, std::int64_t{2}}, {{1, 2}, std::int64_t{4}}, {{1, 3}, std::int64_t{3}}}},
        {"a later cell that holds nothing wins too, and may leave its row with no cell",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1" s="1"/></row>)"
         R"(<row r="2"><c r="B2"><v>3</v></c><c r="B2"><v/></c></row>)"
         R"(<row r="3"><c r="A3"><v>4</v></c></row>)",
         {{{1, 2}, std::int64_t{2}}, {{3, 1}, std::int64_t{4}}}},
        {"rows and cells without numbers follow the ones before; a row may take its first "
         "cell's; a row number may have blanks around it",
         R"(<row><c><v>1</v></c></row><row><c r="C3"><v>2</v></c><c><v>3</v></c></row><row/>)"
         R"(<row><c><v>5</v></c></row><row r=" 7 "><c><v>7</v></c></row>)",
         {{{1, 1}, std::int64_t{1}},
          {{3, 3}, std::int64_t{2}},
          {{3, 4}, std::int64_t{3}},
          {{5, 1}, std::int64_t{5}},
          {{7, 1}, std::int64_t{7}}}},
        {"every type",
         R"(<row r="1"><c r="A1" t="s"><v> 1 </v></c><c r="B1" t="inlineStr"><v>from v</v></c>)"
         R"(<c r="C1" t="inlineStr"><v>not this</v><is><r><t>in</t></r><r><t>line</t></r>)"
         R"(<rPh><t>x</t></rPh></is></c><c r="D1" t="str"><v>formula text</v></c>)"
         R"(<c r="E1" t="b"><v>true</v></c><c r="F1" t="b"><v> 0 </v></c>)"
         R"(<c r="G1" t="e"><v> #N/A </v></c><c r="H1" t="d"><v>2024-01-31</v></c>)"
         R"(<c r="I1" t="n"><v> 7 </v></c><c r="J1"><v>-1.5E+3</v></c><c r="K1"><v/></c>)"
         R"(<c r="L1" t="e"><v></v></c><c r="M1" t="d"><v> </v></c><c r="N1"><v>1</v><v>2</v></c>)"
         R"(</row>)",
         {{{1, 1}, std::string(" M1 ")},
          {{1, 2}, std::string("from v")},
          {{1, 3}, std::string("inline")},
          {{1, 4}, std::string("formula text")},
          {{1, 5}, true},
          {{1, 6}, false},
          {{1, 7}, std::string("#N/A")},
          {{1, 8}, std::string("2024-01-31")},
          {{1, 9}, std::int64_t{7}},
          {{1, 10}, -1500.0},
          {{1, 14}, std::int64_t{2}}}},
        {"rows, cells and values only where they belong; a value's text its own",
         R"(<group><row r="1"><c r="A1"><v>9</v></c></row></group><row r="2"><x><c r="B2"><v>8)"
         R"(</v></c></x><c r="A2"><v>1<x>2</x>3</v></c><c r="C2" t="inlineStr"><is><t>a</t>)"
         R"(<x><t>b</t></x><r><rPr><t>c</t></rPr><t>d</t></r></is></c></row>)",
         {{{2, 1}, std::int64_t{13}}, {{2, 3}, std::string("ad")}}},
        {"a repeated inline string replaces the earlier one, as a repeated value does",
         R"(<row r="1"><c r="A1" t="inlineStr"><is><t>old</t></is><is><t>new</t></is></c></row>)",
         {{{1, 1}, std::string("new")}}},
        {"qualified names whose local names begin with letters beyond ASCII (U+2126, U+00E9)",
         "<row r=\"1\" r:\xE2\x84\xA6"
         "d=\"1\"><c r=\"A1\" r:\xC3\xA9=\"1\"><v>1</v></c></row>",
         {{{1, 1}, std::int64_t{1}}}},
        {"a text of three megabytes without a '>'",
         R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + LONG_TEXT + "</t></is></c></row>",
         {{{1, 1}, LONG_TEXT}}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because each one writes a workbook under the same file name.
        testsupport::TempDir dir;
        const auto [loaded, streamed] = read_both(literal::worksheet(c.rows), dir);
        // Checking the failures as well as the cells makes a refused sheet show its message, where
        // the maps alone would only show that values are absent.
        EXPECT_EQ(loaded.failure, "");
        EXPECT_EQ(streamed.failure, "");
        EXPECT_EQ(loaded.cells, c.expected);
        EXPECT_EQ(streamed.cells, c.expected);
    }
}

// Each case names one exact message and asks it of both readers. Where a sheet has two faults, the
// one that comes first in the part must be named, even if the later one is malformed XML.
TEST(SheetReaders, RefuseTheSameFaultsInTheSameWords) {
    // The value is never closed, so the end tag of the cell is the one that does not match. The
    // expected byte is the place of "</c>" plus 2, which skips "</" and lands on the name.
    const std::string BROKEN = R"(<row r="1"><c r="A1"><v>1</c></row>)";
    // Nothing here declares the prefix r. The fault is expected at the start of the tag that uses
    // it, and the search for "<tablePart " needs its closing blank: without it, the enclosing
    // tableParts would be found first.
    const std::string UNBOUND_AFTER =
        R"(<worksheet><sheetData/><tableParts count="1"><tablePart r:id="rId1"/></tableParts>)"
        R"(</worksheet>)";
    // The prefix x is declared on an element that closes before sheetData, so it is out of scope
    // again when x:b opens. A reader that forgot to drop declarations at the end tag would accept
    // this part.
    const std::string GONE = R"(<worksheet><a xmlns:x="urn:x"/><sheetData/><x:b/></worksheet>)";
    // The outer element binds x and the inner one tries to take the binding back with an empty
    // value, which namespaces in XML 1.0 do not allow for a prefix. The fault is placed at the
    // start of the inner element's tag.
    const std::string UNBINDING =
        R"(<worksheet xmlns:x="urn:x"><x:a xmlns:x=""/><sheetData/></worksheet>)";
    // The row is sound and the mismatched end tag stands after the rows, so a reader that stopped
    // at the end of sheetData would miss the fault.
    const std::string BROKEN_AFTER = literal::worksheet(
        R"(<row r="1"><c r="A1"><v>1</v></c></row>)", "<pageMargins></pageMargin>");
    const struct {
        const char* what;
        // Ignored as soon as `part` is given; the case with a fault both in and after the rows
        // fills in the two, but only its `part` is read.
        std::string rows;
        // Bytes count from 0 at the start of the part: "<worksheet>" takes 11 bytes, so the
        // element after it stands at byte 11. For a fault in the tag of the first row, the
        // expected byte is where "</sheetData>" stands in a worksheet without rows, since that is
        // where the row would begin.
        std::string message;    ///< what follows "{file}: sheet 'Sections' ({part}): "
        std::string part = {};  ///< the whole worksheet part, where the rows are not enough
    } CASES[] = {
        {"row out of order", R"(<row r="5"/><row r="3"/>)",
         "row 3 follows row 5 (rows out of order or repeated)"},
        {"row repeated", R"(<row r="2"><c><v>1</v></c></row><row r="2"/>)",
         "row 2 follows row 2 (rows out of order or repeated)"},
        {"row numbered by its first cell, out of order", R"(<row r="4"/><row><c r="A2"/></row>)",
         "row 2 follows row 4 (rows out of order or repeated)"},
        {"row beyond the last sheet row", R"(<row r="1048577"/>)",
         "row number '1048577' is not a row of a sheet (1 to 1048576)"},
        {"row zero", R"(<row r="0"/>)", "row number '0' is not a row of a sheet (1 to 1048576)"},
        {"row number that is no number", R"(<row r="x1"/>)",
         "row number 'x1' is not a row of a sheet (1 to 1048576)"},
        {"implicit row beyond the last sheet row",
         R"(<row r="1048576"/><row><c><v>1</v></c></row>)", "the sheet has more than 1048576 rows"},
        {"a row inside a row", R"(<row r="1"><row r="2"/></row>)", "a row opens inside row 1"},
        {"cell beyond column XFD", R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)",
         "cell reference 'XFE1' in row 1 is not a cell of a sheet (A1 to XFD1048576)"},
        {"implicit column beyond XFD",
         R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)",
         "row 1 has more than 16384 cells"},
        {"cell in another row", R"(<row r="2"><c r="A3"><v>1</v></c></row>)",
         "cell A3 stands in row 2"},
        {"cell outside a row", R"(<c r="A1"><v>1</v></c>)", "a cell stands outside any row"},
        {"shared string beyond the table", R"(<row r="4"><c r="B4" t="s"><v>2</v></c></row>)",
         "cell B4 refers to shared string 2, but the workbook has 2"},
        {"shared-string index that is no number",
         R"(<row r="4"><c r="B4" t="s"><v>x</v></c></row>)",
         "cell B4 holds no valid shared-string index: 'x'"},
        {"number with a decimal comma", R"(<row r="2"><c r="B2"><v>12,5</v></c></row>)",
         "cell B2 holds no valid number: '12,5'"},
        {"number that is a word", R"(<row r="2"><c r="B2"><v>INF</v></c></row>)",
         "cell B2 holds no valid number: 'INF'"},
        {"number whose exponent has no digits", R"(<row r="2"><c r="B2"><v>-1.5e</v></c></row>)",
         "cell B2 holds no valid number: '-1.5e'"},
        {"number in hexadecimal", R"(<row r="2"><c r="B2"><v>0x1p3</v></c></row>)",
         "cell B2 holds no valid number: '0x1p3'"},
        {"number that is a point", R"(<row r="2"><c r="B2"><v>-.</v></c></row>)",
         "cell B2 holds no valid number: '-.'"},
        {"number that is a signed word", R"(<row r="2"><c r="B2"><v>-nan</v></c></row>)",
         "cell B2 holds no valid number: '-nan'"},
        {"boolean that is a word", R"(<row r="2"><c r="B2" t="b"><v>yes</v></c></row>)",
         "cell B2 holds no valid boolean: 'yes'"},
        {"unknown type", R"(<row r="2"><c r="B2" t="x"><v>1</v></c></row>)",
         "cell B2 has the unknown type 'x'"},
        {"malformed XML", BROKEN,
         // expat points at the name of the end tag that does not match.
         "malformed XML at byte " + std::to_string(literal::worksheet(BROKEN).find("</c>") + 2) +
             ": mismatched tag"},
        // The byte is the part's, after the rows as before them.
        {"malformed XML after the rows", "",
         "malformed XML at byte " + std::to_string(BROKEN_AFTER.find("</pageMargin>") + 2) +
             ": mismatched tag",
         BROKEN_AFTER},
        {"a fault in the rows before malformed XML after them: the first one",
         R"(<row r="2"><c r="B2"><v>x</v></c></row>)", "cell B2 holds no valid number: 'x'",
         literal::worksheet(R"(<row r="2"><c r="B2"><v>x</v></c></row>)", "<a></b>")},
        {"part of blanks alone: the fault at its end", "",
         "malformed XML at byte 2: no element found", "\n "},
        {"part that is no worksheet", "", "not a worksheet part",
         "<chartsheet><sheetData/></chartsheet>"},
        {"worksheet without sheetData", "", "the worksheet has no sheetData element",
         R"(<worksheet><dimension ref="A1"/></worksheet>)"},
        {"sheetData only inside another element", "", "the worksheet has no sheetData element",
         "<worksheet><x><sheetData/></x></worksheet>"},
        {"two sheetData elements", "", "the worksheet has more than one sheetData element",
         "<worksheet><sheetData/><sheetData/></worksheet>"},
        {"sheetData inside a value", R"(<row r="1"><c r="A1"><v>1<sheetData/></v></c></row>)",
         "the worksheet has more than one sheetData element"},
        // Outside the rows, names are checked as a reader that knows namespaces checks them.
        {"attribute prefix bound to no namespace after the rows", "",
         "malformed XML at byte " + std::to_string(UNBOUND_AFTER.find("<tablePart ")) +
             ": unbound prefix",
         UNBOUND_AFTER},
        {"element prefix bound to no namespace before the rows", "",
         "malformed XML at byte 11: unbound prefix",
         R"(<worksheet><x:dimension ref="A1"/><sheetData/></worksheet>)"},
        {"prefix declared on an element that has gone", "",
         "malformed XML at byte " + std::to_string(GONE.find("<x:b")) + ": unbound prefix", GONE},
        {"declaration that unbinds a prefix", "",
         "malformed XML at byte " + std::to_string(UNBINDING.find("<x:a")) +
             ": must not undeclare prefix",
         UNBINDING},
        // A name with a colon must be a qualified name, among the rows as well.
        {"attribute named ':' on a cell", R"(<row r="2"><c :="B2"><v>1</v></c></row>)",
         "malformed XML at byte " +
             std::to_string(
                 literal::worksheet(R"(<row r="2"><c :="B2"><v>1</v></c></row>)").find("<c ")) +
             ": the name ':' is not a qualified name"},
        {"attribute prefix bound to no namespace on a cell",
         R"(<row r="2"><c rns:r="B2"><v>1</v></c></row>)",
         "malformed XML at byte " +
             std::to_string(
                 literal::worksheet(R"(<row r="2"><c rns:r="B2"><v>1</v></c></row>)").find("<c ")) +
             ": unbound prefix"},
        {"row attribute with two colons", R"(<row r="2" x14ac:dy:Descent="1"/>)",
         "malformed XML at byte " + std::to_string(literal::worksheet("").find("</sheetData>")) +
             ": the name 'x14ac:dy:Descent' is not a qualified name"},
        {"local name that begins with a digit", R"(<row r="2" r:0d="rId4"/>)",
         "malformed XML at byte " + std::to_string(literal::worksheet("").find("</sheetData>")) +
             ": the name 'r:0d' is not a qualified name"},
        {"local name that begins with a combining accent",
         "<row r=\"2\" r:\xCC\x81"
         "d=\"1\"/>",
         "malformed XML at byte " + std::to_string(literal::worksheet("").find("</sheetData>")) +
             ": the name 'r:\xCC\x81"
             "d' is not a qualified name"},
        {"local name that begins with a middle dot",
         "<row r=\"2\" r:\xC2\xB7"
         "d=\"1\"/>",
         "malformed XML at byte " + std::to_string(literal::worksheet("").find("</sheetData>")) +
             ": the name 'r:\xC2\xB7"
             "d' is not a qualified name"},
        {"local name that begins with a combining double tilde",
         "<row r=\"2\" r:\xCD\xA0"
         "d=\"1\"/>",
         "malformed XML at byte " + std::to_string(literal::worksheet("").find("</sheetData>")) +
             ": the name 'r:\xCD\xA0"
             "d' is not a qualified name"},
        {"element with an empty local name before the rows", "",
         "malformed XML at byte 11: the name 'x:' is not a qualified name",
         R"(<worksheet><x: xmlns:x="urn:x"/><sheetData/></worksheet>)"},
        // expat names the byte where the declaration's internal subset begins.
        {"document type declaration", "", "malformed XML at byte 41: a document type declaration",
         R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY e "1">]><worksheet><sheetData/>)"
         R"(</worksheet>)"},
        {"encoding other than UTF-8", "",
         "the XML declaration names the encoding 'ISO-8859-1', where UTF-8 text is expected",
         R"(<?xml version="1.0" encoding="ISO-8859-1"?><worksheet><sheetData/></worksheet>)"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // An empty `part` means that the rows are wrapped in a plain worksheet. A case cannot ask
        // for a part of no bytes this way; the nearest one is the part of two blanks, whose fault
        // is at byte 2.
        const auto [loaded, streamed] =
            read_both(c.part.empty() ? literal::worksheet(c.rows) : c.part, dir);
        // Built inside the loop because the directory differs from case to case. The full text
        // then reads, after the path, ": sheet 'Sections' (xl/worksheets/sheet1.xml): row 3
        // follows row 5 (rows out of order or repeated)".
        const std::string place = corvenna::path_text(dir.file("forces.xlsx")) +
                                  ": sheet 'Sections' (xl/worksheets/sheet1.xml): ";
        // Only the messages are compared. The cells are left out because the streaming reader may
        // have handed over sound rows before it met the fault, while the loader gives none when
        // loading fails.
        EXPECT_EQ(loaded.failure, place + c.message);
        EXPECT_EQ(streamed.failure, place + c.message);
    }
}

// The row reader gets a part in whatever pieces the package's inflation yields; expat, left to
// itself, names some faults by where its pieces end.
TEST(SheetReaders, NameAFaultAtTheSameByteHoweverThePartArrives) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        // The bytes as they are, a zero byte included. The first case needs the s suffix on its
        // literal: without it the string would end at the zero byte and hold nothing but "7".
        std::string part;
    } CASES[] = {
        {"garbage where the declaration should start", "7\0xml version=\"1.0\"?><worksheet/>"s},
        {"a name cut by an invalid byte after the root element",
         "<worksheet><sheetData/></worksheet>l\xfem"},
        {"a mismatched end tag", literal::worksheet(R"(<row r="1"><c r="A1"><v>1</c></row>)")},
        {"a byte that is no UTF-8 in a value",
         literal::worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\xff</v></c></row>")},
        {"a part that ends inside a tag", literal::worksheet(R"(<row r="1"><c r="A1")")},
        // Cut anywhere inside the text, which is longer than the stretch held back for a '>'.
        {"a byte that is no UTF-8 after a text of 1.5 MB",
         literal::worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + std::string(3 << 19, 'x') +
                            "\xff</v></c></row>")},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // The loader's message is the measure for all the piece sizes below. The streaming reading
        // of the file is dropped, since the loop reads the part again in pieces of known size.
        const Reading loaded = read_both(c.part, dir).first;
        // Asserted, not just expected, because the next line cuts this message apart. It also
        // makes sure that the case really fails on malformed XML and not for some other reason.
        ASSERT_NE(loaded.failure.find("malformed XML at byte "), std::string::npos);
        // Keeps the text up to and including the bracket after the part's name, without the colon
        // and blank that follow. The row reader is given this as the place and must add the rest
        // itself for the messages to be equal.
        const std::string place = loaded.failure.substr(0, loaded.failure.find("): ") + 1);
        // With pieces of one byte each tag, name and multi-byte character is cut at each possible
        // point; the other sizes move the cuts to different places. At 64 the first case, 33 bytes
        // long, arrives whole.
        for (const std::size_t piece : {1, 2, 3, 5, 8, 64}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
            // Stands in for the package: the size of the whole part, and a function that passes
            // its bytes to a sink. The function refers to the case and to the piece size, which
            // both outlive it within this pass of the loop.
            const xlsx::detail::SheetPartXml xml{
                c.part.size(), [&](const std::function<void(std::string_view)>& sink) {
                    // The pieces follow one another without gap or overlap, and `substr` shortens
                    // the last one: 33 bytes in pieces of 5 make six full pieces and one of 3.
                    for (std::size_t at = 0; at < c.part.size(); at += piece)
                        sink(std::string_view(c.part).substr(at, piece));
                }};
            // Begins empty for each piece size. If no exception comes, it stays empty and the
            // comparison below fails, because the loader's message is known to hold text.
            std::string failure;
            try {
                // One parser: on a failure, a reading in segments reads again in one pass.
                xlsx::detail::read_part_rows(
                    xml, place, {"LC", " M1 "},
                    [](std::uint32_t, std::span<const xlsx::StreamCell>) {},
                    xlsx::detail::SegmentTuning{.split_from_bytes = UINT64_MAX});
            } catch (const xlsx::FormatError& error) {
                failure = error.what();
            }
            // The whole message must match, so the byte it names may depend neither on the size of
            // the pieces nor on which of the two readers met the fault.
            EXPECT_EQ(failure, loaded.failure);
        }
    }
}

}  // namespace
