#include "forces/member_forces_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <stop_token>

#include "common/errors.h"
#include "support/fixtures.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"

namespace {

using fixtures::Cell;
using fixtures::Row;
using forces::MemberForceTable;

const Row KN_HEADERS = {
    std::string("LC"),           std::string("Member Label"),     std::string("Sec"),
    std::string("Axial[kN]"),    std::string("y Shear[kN]"),      std::string("z Shear[kN]"),
    std::string("Torque[kN-m]"), std::string("y-y Moment[kN-m]"), std::string("z-z Moment[kN-m]")};

Cell text(const char* t) { return std::string(t); }

// Reads a "Sections" sheet holding a title row, `headers` in row 2 and `data` from row 3.
MemberForceTable read_sections(const Row& headers, const std::vector<Row>& data) {
    fixtures::SheetSpec sheet;
    sheet.name = "Sections";
    sheet.rows.push_back({text("Member Section Forces")});
    if (!headers.empty()) sheet.rows.push_back(headers);
    sheet.rows.insert(sheet.rows.end(), data.begin(), data.end());
    const testsupport::TempDir dir;
    const auto path = dir.file("member forces.xlsx");
    fixtures::write_workbook(path, fixtures::WorkbookSpec{{sheet}});
    return forces::load_and_transform_member_forces(path);
}

// Reads a "Sections" sheet of KN_HEADERS and one data row in row 3 whose Axial cell D3 is
// replaced by the XML `axial_cell` (an empty text: no cell at all).
MemberForceTable read_row_with_axial_cell(const std::string& axial_cell) {
    fixtures::SheetSpec sheet;
    sheet.name = "Sections";
    sheet.rows = {{text("Member Section Forces")},
                  KN_HEADERS,
                  {1.0, text("M1"), 1.0, 111.0, 2.0, 3.0, 4.0, 5.0, 6.0}};
    const testsupport::TempDir dir;
    const auto path = dir.file("member forces.xlsx");
    fixtures::write_workbook(path, fixtures::WorkbookSpec{{sheet}});
    testsupport::replace_cell(path, "xl/worksheets/sheet1.xml", "D3", axial_cell);
    return forces::load_and_transform_member_forces(path);
}

std::string missing_columns_message(const Row& headers) {
    try {
        read_sections(headers, {});
    } catch (const corvenna::MissingDataError& e) {
        return e.what();
    }
    return "(no MissingDataError)";
}

struct Expected {
    std::int64_t lc;
    std::string member;
    std::int64_t sec;
    std::array<double, 6> forces;  // N, Vy, Vz, Mx, My, Mz
};

void expect_rows(const MemberForceTable& table, const std::vector<Expected>& expected) {
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const forces::ForceRow& row = table.rows[i];
        EXPECT_EQ(row.LC, expected[i].lc);
        EXPECT_EQ(table.member_of(row), expected[i].member);
        EXPECT_EQ(row.Sec, expected[i].sec);
        const std::array<double, 6> got = {row.N_kN,   row.Vy_kN,  row.Vz_kN,
                                           row.Mx_kNm, row.My_kNm, row.Mz_kNm};
        for (std::size_t f = 0; f < 6; ++f)
            EXPECT_DOUBLE_EQ(got[f], expected[i].forces[f]) << "force " << f;
    }
}

TEST(UnitFactors, ForceAndMomentTables) {
    const struct {
        const char* unit;
        double force;
        double moment;
    } CASES[] = {
        {"k", 4.4482216, 0.112984829},
        {"kip", 4.4482216, 0.112984829},
        {"kips", 4.4482216, 0.112984829},
        {"kn", 1.0, 0.112984829},
        {"lb", 0.0044482216, 0.112984829},
        {"lbf", 0.0044482216, 0.112984829},
        {"pound", 0.0044482216, 0.112984829},
        {"pounds", 0.0044482216, 0.112984829},
        {"k-in", 4.4482216, 0.112984829},
        {"kip-in", 4.4482216, 0.112984829},
        {"kip.in", 4.4482216, 0.112984829},
        {"kipin", 4.4482216, 0.112984829},
        {"kin", 4.4482216, 0.112984829},
        {"k-ft", 4.4482216, 1.35581795},
        {"kip-ft", 4.4482216, 1.35581795},
        {"kip.ft", 4.4482216, 1.35581795},
        {"kipft", 4.4482216, 1.35581795},
        {"kft", 4.4482216, 1.35581795},
        {"kn-m", 4.4482216, 1.0},
        {"knm", 4.4482216, 1.0},
        {"kn.m", 4.4482216, 1.0},
        {"lb-in", 4.4482216, 0.000112984829},
        {"lbin", 4.4482216, 0.000112984829},
        {"lb-ft", 4.4482216, 0.001355817},
        {"lbft", 4.4482216, 0.001355817},
        {"kN", 4.4482216, 0.112984829},  // not normalized
        {"", 4.4482216, 0.112984829},
        {"tonne", 4.4482216, 0.112984829},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(forces::detail::force_factor(c.unit), c.force);
        EXPECT_EQ(forces::detail::moment_factor(c.unit), c.moment);
    }
}

TEST(KeyCells, IsFlagged) {
    const struct {
        corvenna::CellValue value;
        bool expected;
    } CASES[] = {
        {std::string("20*"), true},
        {std::string("*20"), true},
        {std::string("20 *"), true},
        {std::string("LC20"), true},
        {std::string("20†"), true},
        {std::string("20.0"), false},
        {std::string(" 20 "), false},
        {std::string("20\t"), false},
        {std::string("1.2.3"), false},
        {std::string("*"), false},
        {std::string(""), false},
        {std::int64_t{20}, false},
        {20.5, false},
        {true, false},
        {std::monostate{}, false},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(forces::detail::is_flagged(c.value), c.expected);
    }
}

TEST(Headers, DetectUnits) {
    using forces::HeaderUnits;
    const struct {
        const char* what;
        std::vector<std::string> headers;
        HeaderUnits expected;
    } CASES[] = {
        {"no brackets", {"LC", "Axial", "Torque", "y-y Moment"}, {}},
        {"kN and kN-m",
         {"LC", "Axial[kN]", "y Shear[kN]", "z Shear[kN]", "Torque[kN-m]", "y-y Moment[kN-m]",
          "z-z Moment[kN-m]"},
         {"kn", "kn-m", "kn-m"}},
        {"spaces removed, trimmed first",
         {"  Axial [ kN m ]", " Torque[K IP- FT] "},
         {"knm", "kip-ft", "k-in"}},
        {"torque and bending independent",
         {"Torque[k-ft]", "y-y Moment[k-in]", "z-z Moment[k-in]"},
         {"k", "k-ft", "k-in"}},
        {"rightmost force header wins",
         {"Axial[k]", "y Shear[lb]", "z Shear[kN]"},
         {"kn", "k-in", "k-in"}},
        {"rightmost bending header wins",
         {"y-y Moment[k-ft]", "z-z Moment[lb-in]"},
         {"k", "k-in", "lb-in"}},
        {"unmapped header with shear sets the force unit",
         {"Axial[k]", "Max shear[kN]"},
         {"kn", "k-in", "k-in"}},
        {"shear header ending in its unit", {"yShear[lb]"}, {"lb", "k-in", "k-in"}},
        {"shear with a blank before its bracket sets nothing",
         {"Axial[kN]", "Y Shear [lb]"},
         {"kn", "k-in", "k-in"}},
        {"empty brackets pass", {"Axial[]", "Torque[k-ft"}, {}},
        {"first closing bracket after one character", {"Axial[]k]x]"}, {"]k", "k-in", "k-in"}},
        {"unknown unit reported as found", {"Axial[tonne]"}, {"tonne", "k-in", "k-in"}},
        {"other headers set nothing", {"Member Label[kN]", "Sec[kN]", "Moment[kN-m]"}, {}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        const HeaderUnits got = forces::detail::detect_units(c.headers);
        EXPECT_EQ(got.force, c.expected.force);
        EXPECT_EQ(got.torque, c.expected.torque);
        EXPECT_EQ(got.bending, c.expected.bending);
    }
}

TEST(MemberForcesReader, ReadsAnExportWithFlaggedBlocks) {
    const fixtures::ForcesModel model{
        .members = 3, .combinations = 4, .sections = 3, .flagged = {2, 4}};
    const testsupport::TempDir dir;
    const auto path = dir.file("member forces.xlsx");
    fixtures::write_workbook(path, fixtures::forces_workbook(model));
    const MemberForceTable table = forces::load_and_transform_member_forces(path);

    EXPECT_EQ(table.force_unit, "k");
    EXPECT_EQ(table.torque_unit, "k-in");
    EXPECT_EQ(table.bending_unit, "k-in");
    EXPECT_EQ(table.flagged_lcs, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(table.member_labels, (std::vector<std::string>{"M1", "M2", "M3"}));
    ASSERT_EQ(table.size(), 4u * 3u * 3u);
    std::size_t i = 0;
    for (std::int64_t lc = 1; lc <= 4; ++lc) {
        for (int m = 1; m <= 3; ++m) {
            for (std::int64_t sec = 1; sec <= 3; ++sec, ++i) {
                SCOPED_TRACE("LC " + std::to_string(lc) + " M" + std::to_string(m) + " sec " +
                             std::to_string(sec));
                const forces::ForceRow& row = table.rows[i];
                const auto raw = [&](fixtures::Force f) {
                    return fixtures::section_force(lc, m, sec, f);
                };
                EXPECT_EQ(row.LC, lc);
                EXPECT_EQ(table.member_of(row), "M" + std::to_string(m));
                EXPECT_EQ(row.Sec, sec);
                EXPECT_DOUBLE_EQ(row.N_kN, -raw(fixtures::Force::axial) * forces::KIP_TO_KN);
                EXPECT_DOUBLE_EQ(row.Vy_kN, -raw(fixtures::Force::z_shear) * forces::KIP_TO_KN);
                EXPECT_DOUBLE_EQ(row.Vz_kN, raw(fixtures::Force::y_shear) * forces::KIP_TO_KN);
                EXPECT_DOUBLE_EQ(row.Mx_kNm, raw(fixtures::Force::torque) * forces::KIP_IN_TO_KNM);
                EXPECT_DOUBLE_EQ(row.My_kNm,
                                 -raw(fixtures::Force::zz_moment) * forces::KIP_IN_TO_KNM);
                EXPECT_DOUBLE_EQ(row.Mz_kNm,
                                 -raw(fixtures::Force::yy_moment) * forces::KIP_IN_TO_KNM);
            }
        }
    }
}

TEST(MemberForcesReader, StopsWhenAsked) {
    const testsupport::TempDir dir;
    const auto path = dir.file("member forces.xlsx");
    fixtures::write_workbook(path, fixtures::forces_workbook({}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(forces::load_and_transform_member_forces(path, stop.get_token()),
                 forces::ReadStopped);
}

TEST(MemberForcesReader, FillsBlocksAndDropsIncompleteRows) {
    // kN headers: factors 1.0, so only the axis and sign transform shows.
    const Cell _;
    const MemberForceTable table = read_sections(
        KN_HEADERS,
        {
            {text("  "), text("M0"), 1.0, 9.0},  // above the first LC: dropped
            {text("20*"), text("M1"), 1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0},
            {_, _, 2.0, text("abc"), text(" -2.5e1 "), _, true, 5.0},  // block continues
            {text("20.0"), text("M2 "), text("1"), 1.0},               // trailing blank kept
            {_, text("   "), _, 1.0},                                  // no section: dropped
            {_, _, text("x"), 1.0},                                    // section without digit
            {7.0, 12.0, 3.0, 1.0},                                     // numeric label: "12"
            {text("LC 8"), _, text("4"), 1.0},                         // flagged; label from above
            {_, _, _, _, _, _, _, _, _, text("note")},                 // only an unmapped column
            {text(" 9 "), 12.5, text("5 ")},
            {_, _, 6.5},          // real section: 6
            {text("*"), _, 7.0},  // LC without digit
            {_, _, 8.0},          // filled with it: dropped
        });
    expect_rows(table, {
                           {20, "M1", 1, {-1, -3, 2, 4, -6, -5}},
                           {20, "M1", 2, {0, 0, -25, 0, 0, -5}},
                           {20, "M2 ", 1, {-1, 0, 0, 0, 0, 0}},
                           {7, "12", 3, {-1, 0, 0, 0, 0, 0}},
                           {8, "12", 4, {-1, 0, 0, 0, 0, 0}},
                           {9, "12.5", 5, {0, 0, 0, 0, 0, 0}},
                           {9, "12.5", 6, {0, 0, 0, 0, 0, 0}},
                       });
    EXPECT_EQ(table.flagged_lcs, (std::vector<std::int64_t>{8, 20}));
    EXPECT_EQ(table.member_labels, (std::vector<std::string>{"M1", "M2 ", "12", "12.5"}));
    EXPECT_EQ(table.force_unit, "kn");
    EXPECT_EQ(table.torque_unit, "kn-m");
    EXPECT_EQ(table.bending_unit, "kn-m");
    EXPECT_FALSE(std::signbit(table.rows[1].N_kN));  // no negative zero
}

TEST(MemberForcesReader, FlagsCountOnlyForCompleteRows) {
    const Cell _;
    const MemberForceTable table =
        read_sections(KN_HEADERS, {
                                      {text("2*"), _, 1.0},                 // above the first label
                                      {text("3*"), text("M1")},             // no section
                                      {text("4*"), text("M1"), text("s")},  // kept until the digits
                                      {text("5*"), _, 1.0},
                                  });
    EXPECT_EQ(table.flagged_lcs, (std::vector<std::int64_t>{4, 5}));
    expect_rows(table, {{5, "M1", 1, {0, 0, 0, 0, 0, 0}}});
}

TEST(MemberForcesReader, EachForceColumnConvertsByTheUnitOfItsOwnHeader) {
    constexpr double K = forces::KIP_TO_KN;
    constexpr double KI = forces::KIP_IN_TO_KNM;
    constexpr double KFT = 1.35581795;
    constexpr double LB = 0.0044482216;
    const Row KIP_HEADERS = {
        text("LC"),           text("Member Label"),     text("Sec"),
        text("Axial[k]"),     text("y Shear[k]"),       text("z Shear[k]"),
        text("Torque[k-in]"), text("y-y Moment[k-in]"), text("z-z Moment[k-in]")};
    const auto with = [&](std::vector<std::pair<std::size_t, const char*>> changes) {
        Row headers = KIP_HEADERS;
        for (const auto& [column, header] : changes) {
            if (column >= headers.size()) headers.resize(column + 1);
            headers[column] = text(header);
        }
        return headers;
    };
    const struct {
        const char* what;
        Row headers;
        std::array<double, 6> factors;     // of the Axial, yShear, zShear, Torque, Myy, Mzz columns
        std::array<const char*, 3> units;  // forces, torque, bending as the units line shows them
    } CASES[] = {
        {"kips and kip-inches", KIP_HEADERS, {K, K, K, KI, KI, KI}, {"k", "k-in", "k-in"}},
        {"kip-feet torque with kip-inch bending",
         with({{6, "Torque[k-ft]"}}),
         {K, K, K, KFT, KI, KI},
         {"k", "k-ft", "k-in"}},
        {"a second Axial[kN] after the kip columns converts nothing",
         with({{9, "Axial[kN]"}}),
         {K, K, K, KI, KI, KI},
         {"k", "k-in", "k-in"}},
        {"axial and shear in different units",
         with({{5, "z Shear[kN]"}}),
         {K, K, 1.0, KI, KI, KI},
         {"k (Axial, yShear), kn (zShear)", "k-in", "k-in"}},
        {"bending about the two axes in different units",
         with({{7, "y-y Moment[k-ft]"}}),
         {K, K, K, KI, KFT, KI},
         {"k", "k-in", "k-ft (Myy), k-in (Mzz)"}},
        {"a shear header with a blank before its bracket",
         with({{3, "Axial[kN]"}, {4, "y Shear [lb]"}, {5, "z Shear[kN]"}}),
         {1.0, LB, 1.0, KI, KI, KI},
         {"kn (Axial, zShear), lb (yShear)", "k-in", "k-in"}},
        {"a header without unit takes the unit its class's headers give",
         with({{3, "Axial[kN]"}, {4, "yShear"}, {5, "z Shear[kN]"}}),
         {1.0, 1.0, 1.0, KI, KI, KI},
         {"kn", "k-in", "k-in"}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        const MemberForceTable table =
            read_sections(c.headers, {{1.0, text("M1"), 1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 100.0}});
        EXPECT_EQ(table.force_unit, c.units[0]);
        EXPECT_EQ(table.torque_unit, c.units[1]);
        EXPECT_EQ(table.bending_unit, c.units[2]);
        const auto& [axial, y_shear, z_shear, torque, yy, zz] = c.factors;
        expect_rows(
            table,
            {{1, "M1", 1, {-1 * axial, -3 * z_shear, 2 * y_shear, 4 * torque, -6 * zz, -5 * yy}}});
    }
}

TEST(MemberForcesReader, ExactFieldNamesAndFirstOfTwoHeaders) {
    const Row headers = {text("LC"),     text("Member"),      text("Sec"),    text("Axial"),
                         text("yShear"), text("zShear"),      text("Torque"), text("Myy"),
                         text("Mzz"),    text("axial (copy)")};
    const MemberForceTable table =
        read_sections(headers, {{1.0, text("M1"), 1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 100.0}});
    constexpr double K = forces::KIP_TO_KN;
    constexpr double KI = forces::KIP_IN_TO_KNM;
    expect_rows(table, {{1, "M1", 1, {-1 * K, -3 * K, 2 * K, 4 * KI, -6 * KI, -5 * KI}}});
}

TEST(MemberForcesReader, HeaderRowWithoutData) {
    const MemberForceTable table = read_sections(KN_HEADERS, {});
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.flagged_lcs.empty());
    EXPECT_EQ(table.force_unit, "kn");
    EXPECT_EQ(table.torque_unit, "kn-m");
    EXPECT_EQ(table.bending_unit, "kn-m");
}

TEST(MemberForcesReader, MissingColumnsAreNamedSorted) {
    const std::string ALL_NINE =
        "Member Forces file is missing expected columns: ['Axial', 'LC', 'Member', 'Myy', 'Mzz', "
        "'Sec', 'Torque', 'yShear', 'zShear']";
    Row lower_case_label = KN_HEADERS;
    lower_case_label[1] = text("Member label");
    Row padded = {text(" Member"), text("lc"), text("Sec "), text("Axial"), 12.0};
    const struct {
        const char* what;
        Row headers;
        std::string message;
    } CASES[] = {
        {"title row only", {}, ALL_NINE},
        {"Member label with a lower-case l", lower_case_label,
         "Member Forces file is missing expected columns: ['Member']"},
        {"case-sensitive LC, untrimmed exact names", padded,
         "Member Forces file is missing expected columns: ['LC', 'Member', 'Myy', 'Mzz', 'Torque', "
         "'yShear', 'zShear']"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(missing_columns_message(c.headers), c.message);
    }
    const testsupport::TempDir dir;
    const auto empty_sheet = dir.file("empty.xlsx");
    fixtures::SheetSpec sheet;
    sheet.name = "Sections";
    fixtures::write_workbook(empty_sheet, fixtures::WorkbookSpec{{sheet}});
    EXPECT_THROW(
        try {
            forces::load_and_transform_member_forces(empty_sheet);
        } catch (const corvenna::MissingDataError& e) {
            EXPECT_EQ(e.what(), ALL_NINE);
            throw;
        },
        corvenna::MissingDataError);
    // Data below an empty header row cannot stand for headers.
    try {
        read_sections({}, {{}, {text("LC"), text("Member Label")}, {1.0, text("M1"), 1.0}});
        ADD_FAILURE() << "no MissingDataError";
    } catch (const corvenna::MissingDataError& e) {
        EXPECT_EQ(e.what(), ALL_NINE);
    }
}

TEST(MemberForcesReader, ForceTooLargeToConvertNamesItsCell) {
    Row headers = KN_HEADERS;
    headers[7] = text("y-y Moment[k-ft]");
    headers[8] = text("z-z Moment[k-ft]");
    try {
        read_sections(headers,
                      {{1.0, text("M1"), 1.0, 1e308, 0.0, 0.0, 0.0, text("1.5e308"), 0.0}});
        FAIL() << "no error";
    } catch (const corvenna::UserDataError& e) {
        EXPECT_STREQ(
            e.what(),
            "Member Forces file: the force 1.5e308 in cell H3 of sheet 'Sections' is too large "
            "to convert to kNm. Check that cell in the export.");
    }
}

TEST(MemberForceTable, InternsEachLabelOnce) {
    MemberForceTable table;
    std::vector<std::uint32_t> first(5000);
    for (std::uint32_t i = 0; i < first.size(); ++i)
        first[i] = table.intern_member("M" + std::to_string(i));
    for (std::uint32_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], i);
        ASSERT_EQ(table.intern_member("M" + std::to_string(i)), i);
    }
    EXPECT_EQ(table.intern_member("M1 "), 5000u);
    EXPECT_EQ(table.intern_member(""), 5001u);
    EXPECT_EQ(table.member_labels.size(), 5002u);
    EXPECT_EQ(table.member_labels[4999], "M4999");
}

}  // namespace

namespace {

TEST(UnreadForces, EachKindOfCellWithoutANumberIsCountedWithItsPlace) {
    const struct {
        const char* name;
        std::string axial_cell;
        std::string found;
        bool empty;
    } CASES[] = {
        {"error #DIV/0!", R"(<c r="D3" t="e"><v>#DIV/0!</v></c>)", "#DIV/0!", false},
        {"error #VALUE!", R"(<c r="D3" t="e"><v>#VALUE!</v></c>)", "#VALUE!", false},
        {"decimal comma", R"(<c r="D3" t="inlineStr"><is><t>147,09</t></is></c>)", "147,09", false},
        {"a word", R"(<c r="D3" t="inlineStr"><is><t>n/a</t></is></c>)", "n/a", false},
        {"boolean", R"(<c r="D3" t="b"><v>1</v></c>)", "TRUE", false},
        {"empty cell", "", "", true},
        {"formula without its result", R"(<c r="D3"><f>E3*2</f></c>)", "", true},
        {"empty text", R"(<c r="D3" t="inlineStr"><is><t></t></is></c>)", "", false},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        const MemberForceTable table = read_row_with_axial_cell(c.axial_cell);
        // The value stays what it always was: 0 in N, the other forces as read.
        expect_rows(table, {{1, "M1", 1, {0, -3, 2, 4, -6, -5}}});
        EXPECT_EQ(table.unread.force_count, 1u);
        EXPECT_EQ(table.unread.forces,
                  (std::vector<forces::UnreadForce>{{3, 4, "Axial[kN]", c.found, c.empty}}));
        EXPECT_EQ(table.unread.dropped_rows(), 0u);
    }
}

TEST(UnreadForces, NumbersAndNumberTextsAreNotCounted) {
    for (const std::string& cell :
         {std::string(R"(<c r="D3"><v>-2.5</v></c>)"),
          std::string(R"(<c r="D3" t="str"><f>1+1</f><v>2</v></c>)"),
          std::string(R"(<c r="D3" t="inlineStr"><is><t> 12.5 </t></is></c>)")}) {
        SCOPED_TRACE(cell);
        const MemberForceTable table = read_row_with_axial_cell(cell);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_NE(table.rows[0].N_kN, 0.0);
        EXPECT_EQ(table.unread, forces::UnreadCells{});
    }
}

TEST(UnreadForces, EmptyRowsOfForcesAreCountedAndListedUpToTen) {
    // Twelve rows without any force: each is placed as zeros, and each of its six cells counts.
    std::vector<Row> rows;
    for (int sec = 1; sec <= 12; ++sec) rows.push_back({1.0, text("M1"), double(sec)});
    const MemberForceTable table = read_sections(KN_HEADERS, rows);
    ASSERT_EQ(table.size(), 12u);
    for (const forces::ForceRow& row : table.rows) EXPECT_EQ(row.N_kN, 0.0);
    EXPECT_EQ(table.unread.force_count, 72u);
    ASSERT_EQ(table.unread.forces.size(), forces::LISTED_PLACES);
    // In sheet order: row 3 columns D to I, then row 4 columns D to G.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {4, 4}, {4, 5}, {4, 6}, {4, 7}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.unread.forces[i].row, expected[i].first);
        EXPECT_EQ(table.unread.forces[i].column, expected[i].second);
        EXPECT_TRUE(table.unread.forces[i].empty);
    }
    EXPECT_EQ(table.unread.forces[1].header, "y Shear[kN]");
}

TEST(DroppedRows, EachKindIsCountedWithItsRows) {
    const Cell _;
    const MemberForceTable table = read_sections(
        KN_HEADERS,
        {
            {_, _, 1.0, 9.0},                           // row 3: above the first LC and member
            {1.0, _, 1.0, 9.0},                         // row 4: above the first member
            {_, text("M1"), 1.0, 1.0},                  // row 5: kept
            {_, _, text("x"), 1.0},                     // row 6: section without digit
            {_, _, _, 1.0},                             // row 7: no section
            {_, _, _, _, _, _, _, _, _, text("note")},  // row 8: a value outside the fields
            {text("   "), text(" "), _},                // row 9: no value at all: not counted
            {text("abc"), text("M2"), 1.0, 1.0},        // row 10: a combination without digit
            {_, _, 2.0, 1.0},                           // row 11: its block
            {text("#N/A"), _, 3.0, 1.0},                // row 12: an error as combination
            {2.0, text("M2"), 1.0},                     // row 13: kept
        });
    ASSERT_EQ(table.size(), 2u);
    const forces::UnreadCells& unread = table.unread;
    EXPECT_EQ(unread.without_combination, (forces::DroppedRows{4, {3, 10, 11, 12}}));
    EXPECT_EQ(unread.without_member, (forces::DroppedRows{1, {4}}));
    EXPECT_EQ(unread.without_section, (forces::DroppedRows{3, {6, 7, 8}}));
    EXPECT_EQ(unread.dropped_rows(), 8u);
}

TEST(DroppedRows, MoreThanTenAreCountedAndTheFirstTenListed) {
    std::vector<Row> rows = {{1.0, text("M1"), 1.0}};
    for (int i = 0; i < 15; ++i) rows.push_back({Cell{}, Cell{}, text("end"), 1.0});
    const MemberForceTable table = read_sections(KN_HEADERS, rows);
    EXPECT_EQ(table.unread.without_section.count, 15u);
    EXPECT_EQ(table.unread.without_section.first_rows,
              (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

}  // namespace
