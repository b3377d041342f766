#include "saf/result_sheet.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>

#include "common/cell_forms.h"
#include "common/errors.h"
#include "saf_workbooks.h"
#include "support/package_checks.h"
#include "xlsx/rows/cell_ref.h"

namespace {

using saftest::force_table;
using saftest::ForceSpec;
using Progress = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr const char* RESULT = "ResultInternalForce1D";

TEST(BuildSectionFractions, EvenlySpacedWithBothEnds) {
    struct Case {
        std::int64_t count;
        std::map<std::int64_t, double> expected;
    };
    const Case cases[] = {
        {-3, {{1, 0.0}}},
        {0, {{1, 0.0}}},
        {1, {{1, 0.0}}},
        {2, {{1, 0.0}, {2, 1.0}}},
        {3, {{1, 0.0}, {2, 0.5}, {3, 1.0}}},
        {5, {{1, 0.0}, {2, 0.25}, {3, 0.5}, {4, 0.75}, {5, 1.0}}},
        {7,
         {{1, 0.0},
          {2, 1.0 / 6},
          {3, 2.0 / 6},
          {4, 3.0 / 6},
          {5, 4.0 / 6},
          {6, 5.0 / 6},
          {7, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(saf::build_section_fractions(c.count), c.expected);
    }
}

/// A workbook to write the result sheet into: a member sheet and a sheet after it.
class ResultSheet : public ::testing::Test {
protected:
    void SetUp() override {
        wb_ = std::make_unique<xlsx::Workbook>(saftest::load_sheets(
            dir_, {saftest::sheet("StructuralCurveMember", {{"Name", "Length [m]"}, {"M1", 4.0}},
                                  "tblStructuralCurveMember"),
                   saftest::sheet("After", {{"x"}})}));
    }

    /// Writes the sheet from `table`, which is kept until the end of the test: the save reads it.
    saf::ResultSheetOutcome write(forces::MemberForceTable table, const saf::MemberLengths& lengths,
                                  const saf::CombinationLookup& lookup) {
        return saf::append_result_internal_force_sheet(
            *wb_, tables_.emplace_back(std::move(table)), lengths, lookup,
            [this](std::size_t cur, std::size_t tot) { progress_.emplace_back(cur, tot); });
    }

    /// The saved result sheet as openpyxl reads it, and the table's ref.
    checks::OpenpyxlView saved_view() {
        return checks::read_with_openpyxl(saftest::save(*wb_, dir_));
    }

    testsupport::TempDir dir_;
    std::unique_ptr<xlsx::Workbook> wb_;
    std::list<forces::MemberForceTable> tables_;
    Progress progress_;
};

const std::vector<std::string> HEADER_TEXTS = saf::result_headers();

// A real as openpyxl shows it: a whole number keeps ".0" (the sheet stores every real so).
std::string real_text(double value) {
    std::ostringstream number;
    number << value;
    std::string text = number.str();
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// A data row as openpyxl reads it, laid out by the column table; the forces are n, n + 1, ...
std::vector<std::string> data_row(const std::string& member, const std::string& load_case,
                                  double position, const std::string& index, double n) {
    std::vector<std::string> row;
    for (const saf::ResultColumn& column : saf::RESULT_COLUMNS) {
        switch (column.source) {
            case saf::ResultSource::none:
                row.emplace_back();
                break;
            case saf::ResultSource::fixed_text:
                row.emplace_back(column.text);
                break;
            case saf::ResultSource::member_label:
                row.push_back(member);
                break;
            case saf::ResultSource::load_case_name:
                row.push_back(load_case);
                break;
            case saf::ResultSource::section_position:
                row.push_back(real_text(position));
                break;
            case saf::ResultSource::row_index:
                row.push_back(index);
                break;
            case saf::ResultSource::force:
                row.push_back(real_text(n + static_cast<int>(column.force)));
                break;
        }
    }
    return row;
}

TEST_F(ResultSheet, SortsByMemberTextThenNumbersAndSkipsRowsThatCannotBePlaced) {
    const forces::MemberForceTable table = force_table({
        {"M2", 1, 1, 10.5},
        {"M10", 2, 2, 20.5},
        {"M10", 2, 1, 30.5},
        {"M10", 10, 1, 40.5},
        {"M1", 1, 5, 50.5},
        {"M1", 1, 1, 60.5},
        {"M10", 2, 1, 35.5},  // same keys as 30.5: stays after it
        {"X9", 99, 1, 70.5},  // member and combination missing: counts as a missing member
        {"M1", 99, 1, 71.5},
        {"M1", 1, 0, 72.5},  // section 0 has no fraction; the index goes on without a gap
        {"M1", 1, 3, 80.5},
        {"12", 1, 2, 90.5},
        {"M1", 2, 1, 95.5},
    });
    const saf::MemberLengths lengths{{"M1", 4.0}, {"M2", 0.0}, {"M10", 2.0}, {"12", 8.0}};
    const saf::CombinationLookup lookup{{1, "LComb1"}, {2, "LComb2"}, {10, "LComb10"}};

    const saf::ResultSheetOutcome outcome = write(table, lengths, lookup);

    EXPECT_EQ(outcome.rows_written, 10u);
    EXPECT_EQ(outcome.missing_members, (std::set<std::string>{"X9"}));
    EXPECT_EQ(outcome.missing_lcs, (std::set<std::int64_t>{99}));
    EXPECT_EQ(outcome.missing_secs, (std::set<std::int64_t>{0}));
    EXPECT_EQ(outcome.detected_max_sec, 5);

    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView view = saved_view();
    const checks::SheetValues expected{
        HEADER_TEXTS,
        data_row("12", "LComb1", 2, "1", 90.5),
        data_row("M1", "LComb1", 0, "1", 60.5),
        data_row("M1", "LComb1", 2, "2", 80.5),
        data_row("M1", "LComb1", 4, "3", 50.5),
        data_row("M1", "LComb2", 0, "1", 95.5),
        data_row("M10", "LComb2", 0, "1", 30.5),
        data_row("M10", "LComb2", 0, "2", 35.5),
        data_row("M10", "LComb2", 0.5, "3", 20.5),
        data_row("M10", "LComb10", 0, "1", 40.5),
        data_row("M2", "LComb1", 0, "1", 10.5),
    };
    EXPECT_EQ(view.sheets.at(RESULT), expected);
    EXPECT_EQ(view.sheet_names,
              (std::vector<std::string>{"StructuralCurveMember", "After", RESULT}));
    EXPECT_EQ(view.table_refs.at("tblResultInternalForce1D"), "A1:O11");
}

// Rows in the order an export lists them (combination, then member, then section) come out
// grouped by member as a sort would put them, equal keys in table order.
TEST_F(ResultSheet, RowsInExportOrderComeOutSortedByMember) {
    const forces::MemberForceTable table = force_table({
        {"M2", 1, 1, 10.5},
        {"M2", 1, 2, 11.5},
        {"M1", 1, 1, 20.5},
        {"M1", 1, 2, 21.5},
        {"M2", 2, 1, 30.5},
        {"M2", 2, 2, 31.5},
        {"M1", 2, 1, 40.5},
        {"M1", 2, 1, 41.5},  // same keys as 40.5: stays after it
        {"M1", 2, 2, 42.5},
    });
    const saf::MemberLengths lengths{{"M1", 4.0}, {"M2", 2.0}};
    const saf::CombinationLookup lookup{{1, "LComb1"}, {2, "LComb2"}};

    EXPECT_EQ(write(table, lengths, lookup).rows_written, 9u);
    const checks::SheetValues expected{
        HEADER_TEXTS,
        data_row("M1", "LComb1", 0, "1", 20.5),
        data_row("M1", "LComb1", 4, "2", 21.5),
        data_row("M1", "LComb2", 0, "1", 40.5),
        data_row("M1", "LComb2", 0, "2", 41.5),
        data_row("M1", "LComb2", 4, "3", 42.5),
        data_row("M2", "LComb1", 0, "1", 10.5),
        data_row("M2", "LComb1", 2, "2", 11.5),
        data_row("M2", "LComb2", 0, "1", 30.5),
        data_row("M2", "LComb2", 2, "2", 31.5),
    };
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_EQ(saved_view().sheets.at(RESULT), expected);
}

TEST_F(ResultSheet, MemberLabelsCompareByCharacterCodeBeyondAscii) {
    write(force_table({{"\xC3\x84"
                        "1",
                        1, 1, 0},
                       {"a1", 1, 1, 0},
                       {"Z1", 1, 1, 0}}),
          {{"\xC3\x84"
            "1",
            1.0},
           {"a1", 1.0},
           {"Z1", 1.0}},
          {{1, "C1"}});
    xlsx::Workbook reloaded = xlsx::Workbook::load(saftest::save(*wb_, dir_));
    const xlsx::Worksheet& sheet = reloaded.sheet(RESULT);
    std::vector<std::string> members;
    for (std::uint32_t row = 2; row <= sheet.extent().last_row; ++row) {
        members.push_back(corvenna::text_form(sheet.value(row, 2)));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"Z1", "a1",
                                                 "\xC3\x84"
                                                 "1"}));
}

TEST_F(ResultSheet, WritesTextCellsInlineAndEscapedAndLeavesEmptyCellsOut) {
    forces::MemberForceTable table = force_table({{"12", 1, 1, -0.125}, {" A&B<", 1, 2, 0}});
    table.rows[1] = {.LC = 1,
                     .member = 1,
                     .Sec = 2,
                     .N_kN = 1e-7,
                     .Vy_kN = 1e16,
                     .Vz_kN = -0.0,
                     .Mx_kNm = 123456789.125,
                     .My_kNm = 2.5,
                     .Mz_kNm = -3};
    write(table, {{"12", 3.0}, {" A&B<", 1.0}}, {{1, "Comb \"1\""}});

    const std::filesystem::path saved = saftest::save(*wb_, dir_);
    std::string sheet_xml;
    for (const std::string& entry : checks::entry_names(saved)) {
        const std::string text = checks::entry_text(saved, entry);
        if (entry.starts_with("xl/worksheets/") && text.find("On beam") != std::string::npos) {
            sheet_xml = text;
        }
    }
    const auto row_xml = [&](const std::string& row) {
        const auto begin = sheet_xml.find("<row r=\"" + row + "\"");
        const auto end = sheet_xml.find("</row>", begin);
        return begin == std::string::npos ? std::string()
                                          : sheet_xml.substr(begin, end + 6 - begin);
    };
    // Positions and forces in the cell format of three decimals that the save added after the
    // workbook's two.
    EXPECT_EQ(row_xml("2"),
              "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>On beam</t></is></c>"
              "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> A&amp;B&lt;</t></is></c>"
              "<c r=\"D2\" t=\"inlineStr\"><is><t>Load case</t></is></c>"
              "<c r=\"E2\" t=\"inlineStr\"><is><t>Comb &quot;1&quot;</t></is></c>"
              "<c r=\"H2\" s=\"2\"><v>1.0</v></c><c r=\"I2\"><v>1</v></c><c r=\"J2\" "
              "s=\"2\"><v>1e-07</v></c>"
              "<c r=\"K2\" s=\"2\"><v>1e+16</v></c><c r=\"L2\" s=\"2\"><v>-0.0</v></c>"
              "<c r=\"M2\" s=\"2\"><v>123456789.125</v></c><c r=\"N2\" s=\"2\"><v>2.5</v></c>"
              "<c r=\"O2\" s=\"2\"><v>-3.0</v></c></row>");
    EXPECT_EQ(row_xml("3"),
              "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>On beam</t></is></c>"
              "<c r=\"B3\" t=\"inlineStr\"><is><t>12</t></is></c>"
              "<c r=\"D3\" t=\"inlineStr\"><is><t>Load case</t></is></c>"
              "<c r=\"E3\" t=\"inlineStr\"><is><t>Comb &quot;1&quot;</t></is></c>"
              "<c r=\"H3\" s=\"2\"><v>0.0</v></c><c r=\"I3\"><v>1</v></c><c r=\"J3\" "
              "s=\"2\"><v>-0.125</v></c>"
              "<c r=\"K3\" s=\"2\"><v>0.875</v></c><c r=\"L3\" s=\"2\"><v>1.875</v></c>"
              "<c r=\"M3\" s=\"2\"><v>2.875</v></c><c r=\"N3\" s=\"2\"><v>3.875</v></c>"
              "<c r=\"O3\" s=\"2\"><v>4.875</v></c></row>");

    // The label "12" stays text for an independent reader too.
    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView view = checks::read_with_openpyxl(saved);
    EXPECT_EQ(view.sheets.at(RESULT).at(2).at(1), "12");
    EXPECT_TRUE(checks::package_consistent(saved));
}

TEST_F(ResultSheet, PositionIsTheFractionOfTheLargestSectionTimesTheLength) {
    // Largest section 7, while M1 reports only sections 1 to 5: no section at its far end.
    std::vector<ForceSpec> rows;
    for (std::int64_t sec = 1; sec <= 5; ++sec) rows.push_back({"M1", 1, sec, 0});
    for (std::int64_t sec = 1; sec <= 7; ++sec) rows.push_back({"M2", 1, sec, 0});
    const double m1 = 0.3, m2 = 0.7;
    const saf::ResultSheetOutcome outcome =
        write(force_table(rows), {{"M1", m1}, {"M2", m2}}, {{1, "C1"}});
    EXPECT_EQ(outcome.detected_max_sec, 7);

    xlsx::Workbook reloaded = xlsx::Workbook::load(saftest::save(*wb_, dir_));
    const xlsx::Worksheet& sheet = reloaded.sheet(RESULT);
    ASSERT_EQ(sheet.extent(), (xlsx::Extent{13, 15}));
    std::uint32_t sheet_row = 2;
    for (const auto& [length, count] : {std::pair{m1, 5}, std::pair{m2, 7}}) {
        for (std::int64_t sec = 1; sec <= count; ++sec, ++sheet_row) {
            SCOPED_TRACE(sheet_row);
            const double fraction = static_cast<double>(sec - 1) / 6.0;
            EXPECT_EQ(corvenna::number_form(sheet.value(sheet_row, 8)), fraction * length);
        }
    }
}

TEST_F(ResultSheet, LargestSectionZeroOrOnePlacesOnlySectionOne) {
    struct Case {
        std::vector<ForceSpec> rows;
        std::size_t written;
        std::set<std::int64_t> missing_secs;
    };
    const Case cases[] = {
        {{{"M1", 1, 0, 0}, {"M1", 1, 1, 0}}, 1, {0}},
        {{{"M1", 1, 0, 0}, {"M1", 1, -2, 0}}, 0, {-2, 0}},
        {{{"M9", 1, 0, 0}}, 0, {}},  // an unknown member is not looked at further
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        const forces::MemberForceTable table = force_table(c.rows);
        const saf::ResultSheetOutcome outcome =
            saf::append_result_internal_force_sheet(*wb_, table, {{"M1", 2.0}}, {{1, "C1"}});
        EXPECT_EQ(outcome.rows_written, c.written);
        EXPECT_EQ(outcome.missing_secs, c.missing_secs);
    }
}

TEST_F(ResultSheet, ReportsProgressAtMultiplesOfTheStepAndOnceAtTheEnd) {
    std::vector<ForceSpec> rows;
    for (std::int64_t sec = 1; sec <= 250; ++sec) rows.push_back({"M1", 1, sec, 0});
    write(force_table(rows), {{"M1", 1.0}}, {{1, "C1"}});
    Progress expected;
    for (std::size_t i = 0; i < 250; i += 2) expected.emplace_back(i, 250);
    expected.emplace_back(250, 250);
    EXPECT_EQ(progress_, expected);
}

TEST_F(ResultSheet, SkippedRowsReportNoProgress) {
    // Sorted: A (missing member) at 0, M1 sections 1..3 at 1..3, M1 LC 7 (missing) at 4.
    write(force_table(
              {{"M1", 1, 3, 0}, {"A", 1, 1, 0}, {"M1", 7, 1, 0}, {"M1", 1, 1, 0}, {"M1", 1, 2, 0}}),
          {{"M1", 1.0}}, {{1, "C1"}});
    EXPECT_EQ(progress_, (Progress{{1, 5}, {2, 5}, {3, 5}, {5, 5}}));
}

TEST_F(ResultSheet, EmptyTableGivesTheHeaderRowInATableWithOneEmptyDataRow) {
    const saf::ResultSheetOutcome outcome =
        write(forces::MemberForceTable{}, {{"M1", 1.0}}, {{1, "C1"}});
    EXPECT_EQ(outcome.rows_written, 0u);
    EXPECT_TRUE(outcome.missing_members.empty() && outcome.missing_lcs.empty() &&
                outcome.missing_secs.empty());
    EXPECT_EQ(outcome.detected_max_sec, saf::DEFAULT_SECTION_COUNT);
    EXPECT_EQ(progress_, (Progress{{0, 0}}));

    const std::filesystem::path saved = saftest::save(*wb_, dir_);
    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView view = checks::read_with_openpyxl(saved);
    EXPECT_EQ(view.sheets.at(RESULT), checks::SheetValues{HEADER_TEXTS});
    // Excel refuses a table without a data row, so the table reaches one row below the header.
    EXPECT_EQ(view.table_refs.at("tblResultInternalForce1D"), "A1:O2");
    EXPECT_TRUE(checks::package_consistent(saved));
}

TEST_F(ResultSheet, NoPlaceableRowGivesTheHeaderRowAlone) {
    const saf::ResultSheetOutcome outcome =
        write(force_table({{"M7", 1, 1, 0}, {"M1", 3, 1, 0}, {"M1", 3, 9, 0}}), {{"M1", 1.0}},
              {{1, "C1"}});
    EXPECT_EQ(outcome.rows_written, 0u);
    EXPECT_EQ(outcome.missing_members, (std::set<std::string>{"M7"}));
    EXPECT_EQ(outcome.missing_lcs, (std::set<std::int64_t>{3}));
    EXPECT_EQ(outcome.missing_secs, (std::set<std::int64_t>{}));
    EXPECT_EQ(outcome.detected_max_sec, 9);
    EXPECT_EQ(progress_, (Progress{{3, 3}}));
    EXPECT_EQ(saftest::sheet_texts(wb_->sheet(RESULT)),
              std::vector<std::vector<std::string>>{HEADER_TEXTS});
    EXPECT_EQ(wb_->sheet(RESULT).tables().at(0)->ref(), "A1:O2");
}

TEST(ResultSheetReplace, AnExistingResultSheetIsReplacedAndTheNewOneStandsLast) {
    // Excel compares sheet names without regard to case, so a sheet of an earlier run in another
    // case is the same sheet.
    for (const char* old_name : {RESULT, "resultinternalforce1d", "RESULTinternalFORCE1d"}) {
        SCOPED_TRACE(old_name);
        testsupport::TempDir dir;
        xlsx::Workbook wb = saftest::load_sheets(
            dir, {saftest::sheet(old_name, {{"Old", "Header"}, {"old", 1.0}, {"old", 2.0}},
                                 "tblResultInternalForce1D"),
                  saftest::sheet("StructuralCurveMember", {{"Name", "Length [m]"}, {"M1", 4.0}})});
        const forces::MemberForceTable table = force_table({{"M1", 1, 2, 1.0}});
        saf::append_result_internal_force_sheet(wb, table, {{"M1", 4.0}}, {{1, "C1"}});

        const std::filesystem::path saved = saftest::save(wb, dir);
        SKIP_WITHOUT_OUTSIDE_READERS();
        const checks::OpenpyxlView view = checks::read_with_openpyxl(saved);
        EXPECT_EQ(view.sheet_names, (std::vector<std::string>{"StructuralCurveMember", RESULT}));
        EXPECT_EQ(view.sheets.at(RESULT),
                  (checks::SheetValues{HEADER_TEXTS, data_row("M1", "C1", 4, "1", 1.0)}));
        EXPECT_EQ(view.table_refs,
                  (std::map<std::string, std::string>{{"tblResultInternalForce1D", "A1:O2"}}));
        EXPECT_TRUE(checks::package_consistent(saved));
    }
}

// The rows handed out are those of the sheet, and they keep their table alive on their own.
TEST_F(ResultSheet, SharedRowsAreTheSheetRowsAndOutliveTheWorkbook) {
    auto table = std::make_shared<forces::MemberForceTable>(force_table({{"M2", 1, 2, 10.5},
                                                                         {"M1", 2, 1, 20.5},
                                                                         {"M1", 1, 5, 30.5},
                                                                         {"X", 1, 1, 0},
                                                                         {"M1", 1, 1, 40.5}}));
    const saf::ResultSheetOutcome outcome = saf::append_result_internal_force_sheet(
        *wb_, table, {{"M1", 4.0}, {"M2", 2.0}}, {{1, "LComb1"}, {2, "LComb & 2"}});
    xlsx::Workbook reloaded = xlsx::Workbook::load(saftest::save(*wb_, dir_));
    const std::shared_ptr<const saf::ResultRows> rows = outcome.rows;
    wb_.reset();
    table.reset();

    ASSERT_TRUE(rows);
    const xlsx::Worksheet& sheet = reloaded.sheet(RESULT);
    ASSERT_EQ(rows->rows.size(), 4u);
    ASSERT_EQ(sheet.extent().last_row, rows->rows.size() + 1);
    for (std::uint32_t k = 0; k < rows->rows.size(); ++k) {
        SCOPED_TRACE(k);
        const std::uint32_t r = k + 2;
        const saf::WrittenRow& row = rows->rows[k];
        const forces::ForceRow& force = rows->forces->rows.at(row.force_row);
        EXPECT_EQ(corvenna::text_form(sheet.value(r, 2)), rows->forces->member_of(force));
        EXPECT_EQ(corvenna::text_form(sheet.value(r, 5)), rows->load_cases.at(row.load_case));
        EXPECT_EQ(corvenna::number_form(sheet.value(r, 8)), row.position);
        EXPECT_EQ(corvenna::number_form(sheet.value(r, 9)), row.index);
        const double values[] = {force.N_kN,   force.Vy_kN,  force.Vz_kN,
                                 force.Mx_kNm, force.My_kNm, force.Mz_kNm};
        for (std::uint32_t f = 0; f < 6; ++f) {
            EXPECT_EQ(corvenna::number_form(sheet.value(r, 10 + f)), values[f]);
        }
    }
}

TEST_F(ResultSheet, RowsBeyondTheSheetLimitFailWithoutChangingTheWorkbook) {
    forces::MemberForceTable table = force_table({{"M1", 1, 1, 0}});
    table.rows.resize(xlsx::MAX_ROWS, table.rows.front());
    try {
        write(table, {{"M1", 1.0}}, {{1, "C1"}});
        ADD_FAILURE() << "no exception";
    } catch (const corvenna::UserDataError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The sheet ResultInternalForce1D would need 1,048,577 rows, more than the "
                  "1,048,576 an xlsx sheet can hold. Export fewer load combinations, members or "
                  "sections from RISA-3D.");
    }
    EXPECT_FALSE(wb_->has_sheet(RESULT));
}

}  // namespace
