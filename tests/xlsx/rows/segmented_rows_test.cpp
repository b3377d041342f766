// Reading a sheet with several parsers on segments split between them must give exactly what
// one parser gives: the same rows, and the same failure at the same place, with any number of
// parsers, whether the segments are split in a fixed pattern or go to whichever parser has room.
// Small segments make every fixture cross many cuts; segments of one byte cut after every row.
#include "xlsx/rows/segmented_rows.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "support/literal_package.h"
#include "support/temp_dir.h"
#include "xlsx/zip/zip_reader.h"

namespace {

constexpr xlsx::detail::SegmentTuning ONE_PARSER{std::numeric_limits<std::uint64_t>::max(), 200};
constexpr std::size_t MOST_PARSERS = 8;

// Segments of 200 bytes with the parsers of this machine, and cuts after every row with 1 to
// MOST_PARSERS parsers; each in a fixed split and balanced.
std::vector<xlsx::detail::SegmentTuning> splits() {
    std::vector<xlsx::detail::SegmentTuning> all;
    for (const bool balance : {true, false}) {
        all.push_back({1, 200, balance});
        for (std::size_t parsers = 1; parsers <= MOST_PARSERS; ++parsers)
            all.push_back({1, 1, balance, 1, parsers});
    }
    return all;
}
const std::vector<xlsx::detail::SegmentTuning> SPLITS = splits();

std::string describe(const xlsx::detail::SegmentTuning& split) {
    return std::string(split.balance ? "balanced" : "fixed split") + ", segments of " +
           std::to_string(split.segment_bytes) + " bytes, " +
           (split.parsers == 0 ? std::string("this machine's") : std::to_string(split.parsers)) +
           " parsers";
}

struct Outcome {
    std::vector<std::string> rows;  // "row: text|text|..."
    std::vector<std::string> table_part_ids;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.rows.size() << " rows";
    if (!outcome.rows.empty()) *out << ", last " << outcome.rows.back();
    *out << ", failure: \"" << outcome.failure << "\"";
}

std::string describe(std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
    std::string text = std::to_string(row) + ":";
    for (const auto& cell : cells) {
        text += " " + std::to_string(cell.column) + "=" + std::string(cell.text);
    }
    return text;
}

Outcome read_with(const std::filesystem::path& path, const xlsx::detail::SegmentTuning& tuning) {
    Outcome outcome;
    try {
        outcome.table_part_ids = xlsx::detail::read_sheet_rows_tuned(
            path, "Sections",
            [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                outcome.rows.push_back(describe(row, cells));
            },
            {}, tuning);
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
    return outcome;
}

// Rows of several kinds of cells: shared, inline and numeric values, cells without references,
// an empty row and a skipped row number.
std::string many_rows(std::uint32_t count) {
    std::string xml;
    for (std::uint32_t r = 1; r <= count; ++r) {
        const std::string n = std::to_string(r == count ? r + 5 : r);
        if (r % 17 == 0) {
            xml += "<row r=\"" + n + "\"/>";
            continue;
        }
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 3) +
               "</v></c><c t=\"inlineStr\"><is><t>member &amp; " + n + "</t></is></c><c><v>" + n +
               ".5</v></c></row>";
    }
    return xml;
}

// What follows the rows: the sheet's tables, in the order named, whatever the relationships'
// prefix (one tablePart without an id); a tablePart elsewhere names no table of the sheet.
const std::string TABLE_PARTS =
    R"(<tableParts count="3" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships"><tablePart rel:id="rId2"/><tablePart/><tablePart rel:id="rId1"/>)"
    R"(</tableParts><extLst><ext uri="{0}"><tablePart r:id="rId7"/></ext></extLst>)";

const std::string SST = "<sst><si><t>LC 1</t></si><si><t>LC 2</t></si><si><t>LC 3</t></si></sst>";

// Rows as Excel writes them, with an attribute whose prefix the root or sheetData declares.
std::string declaring_sheet(const std::string& root_declarations,
                            const std::string& sheet_data_declarations, const std::string& late) {
    std::string rows;
    for (std::uint32_t r = 1; r <= 80; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\" x14ac:dyDescent=\"0.25\"><c r=\"A" + n + "\"><v>" + n +
                "</v></c></row>";
        if (r == 70) rows += late;
    }
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")" +
           root_declarations + "><sheetData" + sheet_data_declarations + ">" + rows +
           "</sheetData></worksheet>";
}

const std::string X14AC =
    R"( xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac")";

TEST(SegmentedRows, ReadsEveryRowInSegmentsAsOneParserWould) {
    const struct {
        const char* what;
        std::string sheet_xml;
        std::size_t rows;
    } SHEETS[] = {
        {"rows of every kind", literal::worksheet(many_rows(300), TABLE_PARTS), 300u - 300u / 17},
        // Every segment knows the prefixes that the elements around the rows declare.
        {"prefixes declared by the root", declaring_sheet(X14AC, "", ""), 80},
        {"prefixes declared by sheetData", declaring_sheet("", X14AC, ""), 80},
    };
    for (const auto& sheet : SHEETS) {
        SCOPED_TRACE(sheet.what);
        const testsupport::TempDir dir;
        const auto path = dir.file("forces.xlsx");
        literal::write_one_sheet_workbook(path, "Sections", sheet.sheet_xml, SST);

        const Outcome one_parser = read_with(path, ONE_PARSER);
        ASSERT_EQ(one_parser.rows.size(), sheet.rows);
        // The tables that the sheet names after its rows, read by the parser of its end.
        EXPECT_EQ(one_parser.table_part_ids, sheet.sheet_xml.find("tableParts") == std::string::npos
                                                 ? std::vector<std::string>()
                                                 : std::vector<std::string>({"rId2", "", "rId1"}));
        const xlsx::ZipReader zip(path);
        const std::vector<std::string> shared = {"LC 1", "LC 2", "LC 3"};
        for (const auto& split : SPLITS) {
            SCOPED_TRACE(describe(split));
            EXPECT_EQ(read_with(path, split), one_parser);

            // The segments alone delivered every row: nothing was read a second time.
            std::size_t rows = 0;
            std::vector<std::string> table_part_ids;
            const auto stopped = xlsx::detail::read_rows_in_segments(
                xlsx::detail::sheet_part_xml(zip, "xl/worksheets/sheet1.xml"), "sheet", shared,
                [&](std::uint32_t, std::span<const xlsx::StreamCell>) { ++rows; }, split,
                table_part_ids);
            EXPECT_FALSE(stopped.has_value());
            EXPECT_EQ(rows, one_parser.rows.size());
            EXPECT_EQ(table_part_ids, one_parser.table_part_ids);
        }
    }
}

TEST(SegmentedRows, FailureOfTheCallbackEndsTheReadingAtOnce) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(path, "Sections", literal::worksheet(many_rows(300)), SST);
    for (const auto& split : SPLITS) {
        SCOPED_TRACE(describe(split));
        int calls = 0;
        const auto stop_at_hundredth = [&](std::uint32_t, std::span<const xlsx::StreamCell>) {
            if (++calls == 100) throw std::out_of_range("enough");
        };
        EXPECT_THROW(
            xlsx::detail::read_sheet_rows_tuned(path, "Sections", stop_at_hundredth, {}, split),
            std::out_of_range);
        EXPECT_EQ(calls, 100);
    }
}

struct Case {
    std::string name;
    std::string sheet_xml;
};

class SegmentedRowsCase : public testing::TestWithParam<Case> {};

// Places where a cut is not where it seems, or where a segment cannot be read alone: the reading
// must come out exactly as with one parser, whether that ends in rows or in a failure.
TEST_P(SegmentedRowsCase, EndsExactlyAsOneParserDoes) {
    const testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    literal::write_one_sheet_workbook(path, "Sections", GetParam().sheet_xml, SST);
    const Outcome one_parser = read_with(path, ONE_PARSER);
    ASSERT_FALSE(one_parser.rows.empty());
    for (const auto& split : SPLITS) {
        SCOPED_TRACE(describe(split));
        EXPECT_EQ(read_with(path, split), one_parser);
    }
}

std::string with_rows(const std::string& before, const std::string& middle,
                      const std::string& after) {
    return literal::worksheet(before + middle + after);
}

const std::string HEAD = many_rows(40);
std::string tail_rows(std::uint32_t from, std::uint32_t count) {
    std::string xml;
    for (std::uint32_t r = from; r < from + count; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    return xml;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SegmentedRowsCase,
    testing::Values(
        Case{"row end tags inside a comment",
             with_rows(HEAD, "<!-- <row r=\"99\"></row>" + std::string(400, ' ') + "</row> -->",
                       tail_rows(50, 30))},
        Case{"cdata section holding a row end tag",
             with_rows(HEAD,
                       "<row r=\"46\"><c r=\"A46\" t=\"inlineStr\"><is><t><![CDATA[" +
                           std::string(300, 'x') + "</row>" + std::string(300, 'y') +
                           "]]></t></is></c></row>",
                       tail_rows(50, 30))},
        Case{"rows without their numbers",
             literal::worksheet(HEAD + "<row><c><v>1</v></c></row><row><c><v>2</v></c></row>" +
                                std::string(300, ' ') +
                                "<row><c><v>3</v></c></row><row><c><v>4</v></c></row>")},
        Case{"rows out of order across a cut",
             with_rows(tail_rows(1, 40), tail_rows(30, 5), tail_rows(80, 20))},
        Case{"rows inside another element of sheetData",
             with_rows(HEAD, "<group>" + tail_rows(50, 20) + "</group>", tail_rows(80, 20))},
        Case{"markup broken far into the sheet",
             with_rows(HEAD + tail_rows(50, 30), "<row r=\"90\"><c r=\"A90\"><v>1</c></row>",
                       tail_rows(91, 5))},
        Case{"reference naming another row late in the sheet",
             with_rows(HEAD + tail_rows(50, 30), "<row r=\"90\"><c r=\"A91\"><v>1</v></c></row>",
                       tail_rows(91, 5))},
        Case{"empty sheetData element inside a value, which ends the rows",
             with_rows(HEAD, "<row r=\"45\"><c r=\"A45\"><v>1<sheetData/>2</v></c></row>",
                       tail_rows(50, 30))},
        Case{"sheetData closed and opened again",
             with_rows(HEAD, "</sheetData><sheetData>", tail_rows(50, 30))},
        Case{"prefix bound to no namespace late in the sheet",
             declaring_sheet(X14AC, "", R"(<row r="71" q:a="1"/>)")}),
    case_name);

// A row end tag inside a cell's text, in the last rows: the cut after it falls inside a row, in
// a segment that either parser may read, followed by the segments that end the document. The
// rows before it shift the cuts, so that each parser gets that segment in one of the cases.
std::vector<Case> cuts_inside_the_last_rows() {
    std::vector<Case> cases;
    for (std::uint32_t shift = 0; shift < 3; ++shift) {
        const std::string cdata_row =
            "<row r=\"200\"><c r=\"A200\" t=\"inlineStr\"><is><t><![CDATA[" +
            std::string(150, 'x') + "</row>" + std::string(150, 'y') + "]]></t></is></c></row>";
        cases.push_back(Case{"shifted by " + std::to_string(shift) + " rows",
                             with_rows(tail_rows(1, 40 + shift), cdata_row, tail_rows(201, 2))});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CutsInsideTheLastRows, SegmentedRowsCase,
                         testing::ValuesIn(cuts_inside_the_last_rows()), case_name);

}  // namespace
