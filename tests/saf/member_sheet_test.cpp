#include "saf/member_sheet.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "saf_workbooks.h"

namespace {

using fixtures::Row;
using saftest::load_sheets;

constexpr const char* MEMBERS = "StructuralCurveMember";

template <typename Error, typename Call>
void expect_error(Call&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(LcsSwitch, RewritesOnlyExactYByVectorInTheFirstLcsColumn) {
    testsupport::TempDir dir;
    xlsx::Workbook wb = load_sheets(dir, {saftest::sheet(MEMBERS,
                                                         {{"Name", "LCS", "Length [m]", "LCS"},
                                                          {"M1", "Y by vector", 4.0, "Y by vector"},
                                                          {"M2", "y by vector", 4.0},
                                                          {"M3", "Y By Vector", 4.0},
                                                          {"M4", "Y by vector ", 4.0},
                                                          {"M5", "Z by vector", 4.0},
                                                          {"M6", 5.0, 4.0},
                                                          {"M7", {}, 4.0},
                                                          {"M8", "Y by vector", 4.0}},
                                                         "tblStructuralCurveMember")});

    EXPECT_EQ(saf::update_structural_curve_member_lcs(wb), 2u);

    const std::vector<std::vector<std::string>> expected{{"Name", "LCS", "Length [m]", "LCS"},
                                                         {"M1", "Z by vector", "4", "Y by vector"},
                                                         {"M2", "y by vector", "4", ""},
                                                         {"M3", "Y By Vector", "4", ""},
                                                         {"M4", "Y by vector ", "4", ""},
                                                         {"M5", "Z by vector", "4", ""},
                                                         {"M6", "5", "4", ""},
                                                         {"M7", "", "4", ""},
                                                         {"M8", "Z by vector", "4", ""}};
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(MEMBERS)), expected);

    // A sheet switched before has nothing left to switch; the change survives a save.
    EXPECT_EQ(saf::update_structural_curve_member_lcs(wb), 0u);
    xlsx::Workbook reloaded = xlsx::Workbook::load(saftest::save(wb, dir));
    EXPECT_EQ(saftest::sheet_texts(reloaded.sheet(MEMBERS)), expected);
}

TEST(LcsSwitch, HeaderOnlySheetChangesNothing) {
    testsupport::TempDir dir;
    xlsx::Workbook wb =
        load_sheets(dir, {saftest::sheet(MEMBERS, {{"Name", "LCS", "Length [m]"}})});
    EXPECT_EQ(saf::update_structural_curve_member_lcs(wb), 0u);
    EXPECT_TRUE(saf::build_member_length_lookup(wb).empty());
}

TEST(LcsSwitch, MissingSheetOrHeaderIsMissingData) {
    testsupport::TempDir dir;
    xlsx::Workbook without_sheet = load_sheets(dir, {saftest::sheet("Other", {{"LCS"}})});
    expect_error<corvenna::MissingDataError>(
        [&] { saf::update_structural_curve_member_lcs(without_sheet); },
        "SAF file is missing the 'StructuralCurveMember' sheet.");

    testsupport::TempDir dir2;
    xlsx::Workbook without_header = load_sheets(
        dir2, {saftest::sheet(MEMBERS, {{"Name", "lcs", "LCS "}, {"M1", "Y by vector"}})});
    expect_error<corvenna::MissingDataError>(
        [&] { saf::update_structural_curve_member_lcs(without_header); },
        "Could not find 'LCS' header in row 1 of StructuralCurveMember.");
}

TEST(MemberLengths, TakesTheLastNameAndLengthColumnsAndSkipsBlankNamesAndEmptyLengths) {
    testsupport::TempDir dir;
    // Columns 3 and 4 win over the earlier "Name" and "Length [m]" columns.
    const Row header{"Name", "Length [m]", "Name", "Length [m]"};
    xlsx::Workbook wb =
        load_sheets(dir, {saftest::sheet(MEMBERS, {header,
                                                   {"X1", 99.0, "M1", 4.0},
                                                   {"X2", 99.0, {}, 5.0},
                                                   {"X3", 99.0, 0.0, 5.0},
                                                   {"X4", 99.0, false, 5.0},
                                                   {"X5", 99.0, "to be empty text", 5.0},
                                                   {"X6", 99.0, " M1", 6.0},
                                                   {"X7", 99.0, "M2", {}},
                                                   {"X8", 99.0, "M3", 0.0},
                                                   {"X9", 99.0, "M4", "12.5"},
                                                   {"X10", 99.0, "M5", " 12.5 "},
                                                   {"X11", 99.0, 12.0, 3.0},
                                                   {"X12", 99.0, "M1", 7.0},
                                                   {"X13", 99.0, "m1", true}})});
    wb.sheet(MEMBERS).set_value(6, 3, std::string());

    const saf::MemberLengths expected{{"M1", 7.0},  {" M1", 6.0}, {"M3", 0.0}, {"M4", 12.5},
                                      {"M5", 12.5}, {"12", 3.0},  {"m1", 1.0}};
    EXPECT_EQ(saf::build_member_length_lookup(wb), expected);
}

TEST(MemberLengths, LengthWithoutNumberFormNamesFileSheetCellAndValue) {
    struct Case {
        corvenna::CellValue length;
        std::string message;
    };
    const Case cases[] = {
        {"12,5",
         "RISA SAF file: the member length in cell C3 of sheet 'StructuralCurveMember' is not a "
         "number: '12,5'. Enter the length in metres."},
        {"",
         "RISA SAF file: the member length in cell C3 of sheet 'StructuralCurveMember' is not a "
         "number: ''. Enter the length in metres."},
        {"1e400",
         "RISA SAF file: the member length in cell C3 of sheet 'StructuralCurveMember' is not a "
         "number: '1e400'. Enter the length in metres."},
        // A negative length would place the sections outside the member, and the importer
        // refuses the result rows.
        {-2.5,
         "RISA SAF file: the member length in cell C3 of sheet 'StructuralCurveMember' is "
         "negative: '-2.5'. Enter the length in metres."},
        {std::string("-0.001"),
         "RISA SAF file: the member length in cell C3 of sheet 'StructuralCurveMember' is "
         "negative: '-0.001'. Enter the length in metres."},
    };
    testsupport::TempDir dir;
    xlsx::Workbook wb = load_sheets(dir, {saftest::sheet(MEMBERS, {{"Name", "LCS", "Length [m]"},
                                                                   {"M1", "Y by vector", 4.0},
                                                                   {"M2", {}, 1.0}})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        wb.sheet(MEMBERS).set_value(3, 3, c.length);
        expect_error<corvenna::UserDataError>([&] { saf::build_member_length_lookup(wb); },
                                              c.message);
    }
}

TEST(MemberLengths, MissingNameOrLengthColumnIsMissingData) {
    const std::vector<Row> headers{
        {"Name", "Length"}, {"Length [m]", "LCS"}, {"name", "Length [m]"}};
    for (const Row& header : headers) {
        testsupport::TempDir dir;
        xlsx::Workbook wb = load_sheets(dir, {saftest::sheet(MEMBERS, {header, {"M1", 4.0}})});
        expect_error<corvenna::MissingDataError>(
            [&] { saf::build_member_length_lookup(wb); },
            "StructuralCurveMember must have 'Name' and 'Length [m]' columns.");
    }
}

}  // namespace
