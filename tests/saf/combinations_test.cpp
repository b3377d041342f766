#include "saf/combinations.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "saf_workbooks.h"

namespace {

using fixtures::Row;
using fixtures::SheetSpec;
using saftest::load_sheets;
using Texts = std::vector<std::vector<std::string>>;

constexpr const char* COMBINATIONS = "StructuralLoadCombination";
constexpr const char* LOAD_CASES = "StructuralLoadCase";
constexpr const char* LOAD_GROUPS = "StructuralLoadGroup";

// The message of the user-data error that `call` throws.
std::string error_message(const std::function<void()>& call) {
    try {
        call();
    } catch (const corvenna::UserDataError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("(not a user-data error) ") + error.what();
    }
    return "(no exception)";
}

TEST(FormatFactor, WholeNumbersAsIntegersOthersInSixSignificantDigits) {
    struct Case {
        double magnitude;
        std::string expected;
    };
    const Case cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {2000000.0, "2000000"},
        {1e20, "100000000000000000000"},
        {0.25, "0.25"},
        {2.0999999999999996, "2.1"},
        {0.333333333, "0.333333"},
        {0.00001, "1e-05"},
        {0.0001, "0.0001"},
        {1234567.5, "1.23457e+06"},
        {999999.5, "1e+06"},
        {123456.5, "123456"},
        {1.5, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(saf::detail::format_factor(c.magnitude), c.expected);
    }
}

/// Header map of a combination sheet: Name, then per term i factor, multiplier, load case name,
/// and a seventh term that never counts.
std::map<std::string, std::uint32_t> full_header_map() {
    std::map<std::string, std::uint32_t> columns{{"Name", 1}};
    for (std::uint32_t i = 1; i <= 7; ++i) {
        const std::string n = std::to_string(i);
        columns["Load Factor " + n] = 3 * i - 1;
        columns["Multiplier " + n] = 3 * i;
        columns["Load Case name " + n] = 3 * i + 1;
    }
    return columns;
}

using Term = std::array<corvenna::CellValue, 3>;  // factor, multiplier, load case name

std::vector<corvenna::CellValue> combination_row(const std::vector<Term>& terms) {
    std::vector<corvenna::CellValue> row{std::string("LComb1")};
    for (const Term& term : terms) row.insert(row.end(), term.begin(), term.end());
    return row;
}

TEST(BuildCombinationKey, FormulaOfTheTermsPresent) {
    const corvenna::CellValue none;
    const auto text = [](const char* s) { return corvenna::CellValue(std::string(s)); };
    struct Case {
        std::string label;
        std::vector<Term> terms;
        std::string expected;
    };
    const Case cases[] = {
        {"two terms", {{1.2, none, text("LC1")}, {1.6, none, text("LC2")}}, "1.2*LC1+1.6*LC2"},
        {"negative first", {{-0.9, none, text("LC3")}}, "-0.9*LC3"},
        {"negative later", {{1.0, none, text("LC1")}, {0.9, -1.0, text("LC4")}}, "1*LC1-0.9*LC4"},
        {"multiplied", {{0.7, 3.0, text("LC2")}}, "2.1*LC2"},
        {"empty factor, zero", {{none, 2.0, text("LC5")}, {0.0, none, text("LC6")}}, "2*LC5+0*LC6"},
        {"no load case", {{1.5, none, none}}, ""},
        {"empty text load case", {{1.5, none, text("")}}, ""},
        {"zero and blank names",
         {{1.0, none, std::int64_t{0}}, {2.0, none, text("  ")}},
         "1*0+2*  "},
        {"gap between terms", {{none, none, none}, {1.5, none, text("LC2")}}, "1.5*LC2"},
        {"empty text factor", {{text(""), 5.0, text("LC1")}}, "1*LC1"},
        {"comma factor", {{text("0,5"), none, text("LC1")}}, "1*LC1"},
        {"text numbers", {{text(" 0.5 "), text("-2"), text("LC1")}}, "-1*LC1"},
        {"empty text multiplier", {{0.5, text(""), text("LC1")}}, "0.5*LC1"},
        {"boolean multiplier", {{0.5, false, text("LC1")}}, "0*LC1"},
        {"negative zero",
         {{1.0, none, text("LC1")}, {-0.0, none, text("LC2")}, {0.0, -1.0, text("LC3")}},
         "1*LC1+0*LC2+0*LC3"},
        {"negative zero first", {{0.0, -1.0, text("LC3")}}, "0*LC3"},
        {"seventh term ignored",
         {{1.0, none, text("A")},
          {none, none, none},
          {none, none, none},
          {none, none, none},
          {none, none, none},
          {none, none, none},
          {2.0, none, text("G")}},
         "1*A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(saf::detail::build_combination_key(combination_row(c.terms), full_header_map()),
                  c.expected);
    }
}

TEST(BuildCombinationKey, TermWithoutFactorOrLoadCaseColumnIsSkippedAndMultiplierDefaultsToOne) {
    const std::map<std::string, std::uint32_t> columns{
        {"Name", 1},         {"Load Factor 1", 2},    {"Load Case name 1", 3},
        {"Multiplier 2", 4}, {"Load Case name 2", 5}, {"Load Factor 3", 6},
        {"Multiplier 3", 7}};
    const std::vector<corvenna::CellValue> row{
        std::string("C1"), 0.5, std::string("LC1"), 2.0, std::string("LC2"), 3.0, 4.0};
    EXPECT_EQ(saf::detail::build_combination_key(row, columns), "0.5*LC1");
}

TEST(BuildCombinationKey, ProductThatIsNotFiniteNamesTheFileCombinationAndTerm) {
    const std::vector<Term> terms{{1.0, {}, std::string("LC1")},
                                  {std::string("1e300"), 1e300, std::string("LC2")}};
    EXPECT_EQ(error_message([&] {
                  saf::detail::build_combination_key(combination_row(terms), full_header_map());
              }),
              "RISA SAF file: load combination 'LComb1', term 2: Load Factor 2 '1e300' times "
              "Multiplier 2 '1e+300' is not a finite number. Correct the term in sheet "
              "StructuralLoadCombination.");
}

// --- the conversion on whole workbooks ---

const Row COMBINATION_HEADER{
    "Name",          "Load Factor 1", "Multiplier 1",    "Load Case name 1",
    "Load Factor 2", "Multiplier 2",  "Load Case name 2"};
const Row LOAD_CASE_HEADER{"Name", "Description", "Action type", "Load group", "Load type", "Id"};
const Row LOAD_GROUP_HEADER{"Name", "Load group type", "Relation"};

SheetSpec combination_sheet(std::vector<Row> rows) {
    rows.insert(rows.begin(), COMBINATION_HEADER);
    return saftest::sheet(COMBINATIONS, rows, "tblStructuralLoadCombination");
}

/// A load case sheet with one load case, its values cut to the width of the header.
SheetSpec load_case_sheet(Row header = LOAD_CASE_HEADER) {
    Row load_case{"LC1", "Dead", "Permanent", "LG1", "Standard", "id-1"};
    load_case.resize(std::min(load_case.size(), header.size()));
    return saftest::sheet(LOAD_CASES, {header, load_case}, "tblStructuralLoadCase");
}

SheetSpec load_group_sheet(std::vector<Row> rows, Row header = LOAD_GROUP_HEADER) {
    rows.insert(rows.begin(), header);
    return saftest::sheet(LOAD_GROUPS, rows, "tblStructuralLoadGroup");
}

struct Conversion {
    saf::CombinationLookup lookup;
    std::vector<std::string> status;
};

Conversion convert(xlsx::Workbook& wb) {
    Conversion result;
    result.lookup = saf::extract_and_convert_combinations(
        wb, [&](const std::string& line) { result.status.push_back(line); });
    return result;
}

TEST(ExtractAndConvertCombinations, AppendsOneLoadCasePerNamedRowAndDeletesTheSheet) {
    testsupport::TempDir dir;
    xlsx::Workbook wb = load_sheets(
        dir, {load_case_sheet(),
              combination_sheet({{"LComb1", 1.2, {}, "LC1", 1.6, {}, "LC2"},
                                 {{}, 1.0, {}, "LC1"},
                                 {0.0, 1.0, {}, "LC1"},
                                 {"Wind", 1.0, {}, "LC2"},
                                 {"LComb10", 0.9, -1.0, "LC1"},
                                 {"Comb10b", 1.0, {}, "LC2"},
                                 {7.0, 2.0, {}, "LC1"},
                                 {"C007", 1.0, {}, {}},
                                 {"LComb1", 1.35, {}, "LC1"}}),
              load_group_sheet({{"G1", "Variable", "Standard"}, {"G2", "Permanent", "Standard"}}),
              saftest::sheet("After", {{"x"}})});

    const Conversion result = convert(wb);

    const saf::CombinationLookup expected_lookup{{1, "LComb1"}, {7, "C007"}, {10, "Comb10b"}};
    EXPECT_EQ(result.lookup, expected_lookup);
    const Texts expected_cases{
        {"Name", "Description", "Action type", "Load group", "Load type", "Id"},
        {"LC1", "Dead", "Permanent", "LG1", "Standard", "id-1"},
        {"LComb1", "1.35*LC1", "Permanent", "G2", "Others", ""},
        {"Wind", "1*LC2", "Permanent", "G2", "Others", ""},
        {"LComb10", "-0.9*LC1", "Permanent", "G2", "Others", ""},
        {"Comb10b", "1*LC2", "Permanent", "G2", "Others", ""},
        {"7", "2*LC1", "Permanent", "G2", "Others", ""},
        {"C007", "", "Permanent", "G2", "Others", ""},
        {"LComb1", "1.35*LC1", "Permanent", "G2", "Others", ""}};
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_CASES)), expected_cases);
    EXPECT_EQ(wb.sheet_names(), (std::vector<std::string>{LOAD_CASES, LOAD_GROUPS, "After"}));
    EXPECT_EQ(result.status,
              (std::vector<std::string>{
                  "  Converted 7 combination(s) into StructuralLoadCase entries (with formula in "
                  "Description, Action type='Permanent', Load group='G2', Load type='Others').",
                  "  Deleted StructuralLoadCombination sheet (its contents are now load cases)."}));

    // The appended rows and the missing sheet survive the save; the load case table is resynced
    // separately, so only the cell values are checked here.
    xlsx::Workbook reloaded = xlsx::Workbook::load(saftest::save(wb, dir));
    EXPECT_EQ(saftest::sheet_texts(reloaded.sheet(LOAD_CASES)), expected_cases);
    EXPECT_FALSE(reloaded.has_sheet(COMBINATIONS));
}

TEST(ExtractAndConvertCombinations, WritesOnlyTheColumnsTheLoadCaseSheetHasFirstMatchWinning) {
    testsupport::TempDir dir;
    xlsx::Workbook wb =
        load_sheets(dir, {load_case_sheet({"Load type", "Name", "Name", "Load group", "Other"}),
                          combination_sheet({{"LComb1", 1.2, {}, "LC1"}})});
    const Conversion result = convert(wb);
    const Texts expected{{"Load type", "Name", "Name", "Load group", "Other"},
                         {"LC1", "Dead", "Permanent", "LG1", "Standard"},
                         {"Others", "LComb1", "", "LG1", ""}};
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_CASES)), expected);
    EXPECT_EQ(result.lookup, (saf::CombinationLookup{{1, "LComb1"}}));
}

TEST(ExtractAndConvertCombinations, NumbersAreTakenAsTheForcesReaderTakesThem) {
    // The number of a name is the one the member forces reader reads from the same cell: a digit
    // run or a number too large for 64 bits gives none, and a real in exponent form is not read
    // by the digits of its text ("1.5e+19" is no combination 1).
    const std::vector<fixtures::Cell> names = {std::string("LComb99999999999999999999"),
                                               std::string("LComb9223372036854775808"),
                                               std::string("LComb9223372036854775807"),
                                               std::string("C00000000000000000000000042"),
                                               1.5e19,
                                               12.5,
                                               std::string("LComb3")};
    std::vector<Row> rows;
    for (const fixtures::Cell& name : names) rows.push_back({name, 1.0, {}, "LC1"});
    testsupport::TempDir dir;
    xlsx::Workbook wb = load_sheets(dir, {load_case_sheet(), combination_sheet(rows)});
    const Conversion result = convert(wb);
    EXPECT_EQ(result.lookup,
              (saf::CombinationLookup{{3, "LComb3"},
                                      {12, "12.5"},
                                      {42, "C00000000000000000000000042"},
                                      {9223372036854775807, "LComb9223372036854775807"}}));
    // Every named row still becomes a load case.
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_CASES)).size(), 2 + names.size());
}

TEST(ExtractAndConvertCombinations, HeaderOnlySheetStillChoosesTheGroupAndDeletesTheSheet) {
    testsupport::TempDir dir;
    xlsx::Workbook wb =
        load_sheets(dir, {load_case_sheet(), combination_sheet({}), load_group_sheet({})});
    const Conversion result = convert(wb);
    EXPECT_TRUE(result.lookup.empty());
    EXPECT_FALSE(wb.has_sheet(COMBINATIONS));
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_CASES)).size(), 2u);
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_GROUPS)),
              (Texts{{"Name", "Load group type", "Relation"}, {"LG1", "Permanent", "Standard"}}));
    ASSERT_EQ(result.status.size(), 2u);
    EXPECT_EQ(result.status[0],
              "  Converted 0 combination(s) into StructuralLoadCase entries (with formula in "
              "Description, Action type='Permanent', Load group='LG1', Load type='Others').");
}

TEST(ExtractAndConvertCombinations, WithoutStatusSinkReportsNothing) {
    testsupport::TempDir dir;
    xlsx::Workbook wb =
        load_sheets(dir, {load_case_sheet(), combination_sheet({{"C1", 1.0, {}, "LC1"}})});
    EXPECT_EQ(saf::extract_and_convert_combinations(wb, {}), (saf::CombinationLookup{{1, "C1"}}));
}

TEST(ExtractAndConvertCombinations, MissingSheetOrNameColumnLeavesTheWorkbookUntouched) {
    struct Case {
        std::string label;
        std::vector<SheetSpec> sheets;
        std::string message;
    };
    const SheetSpec combinations = combination_sheet({{"LComb1", 1.0, {}, "LC1"}});
    const Case cases[] = {
        {"no combination sheet",
         {load_case_sheet()},
         "SAF file is missing the 'StructuralLoadCombination' sheet."},
        {"no sheet at all",
         {saftest::sheet("Other", {{"x"}})},
         "SAF file is missing the 'StructuralLoadCombination' sheet."},
        {"no load case sheet",
         {combinations},
         "SAF file is missing the 'StructuralLoadCase' sheet."},
        {"no combination name",
         {load_case_sheet(),
          saftest::sheet(COMBINATIONS, {{"name", "Load Factor 1"}, {"C1", 1.0}})},
         "StructuralLoadCombination must have a 'Name' column."},
        {"no load case name",
         {load_case_sheet({"Description", "Name "}), combinations, load_group_sheet({})},
         "StructuralLoadCase must have a 'Name' column."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempDir dir;
        xlsx::Workbook wb = load_sheets(dir, c.sheets);
        std::map<std::string, Texts> before;
        for (xlsx::Worksheet* sheet : wb.worksheets())
            before[sheet->name()] = saftest::sheet_texts(*sheet);

        try {
            convert(wb);
            ADD_FAILURE() << "no exception";
        } catch (const corvenna::MissingDataError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        std::map<std::string, Texts> after;
        for (xlsx::Worksheet* sheet : wb.worksheets())
            after[sheet->name()] = saftest::sheet_texts(*sheet);
        EXPECT_EQ(after, before);
    }
}

TEST(ExtractAndConvertCombinations, ProductThatIsNotFiniteFailsBeforeAnyChange) {
    testsupport::TempDir dir;
    xlsx::Workbook wb = load_sheets(
        dir, {load_case_sheet(),
              combination_sheet({{"LComb1", 1.0, {}, "LC1"}, {"LComb2", "1e400", {}, "LC1"}}),
              load_group_sheet({})});
    EXPECT_EQ(error_message([&] { convert(wb); }),
              "RISA SAF file: load combination 'LComb2', term 1: Load Factor 1 '1e400' times "
              "Multiplier 1 '1' is not a finite number. Correct the term in sheet "
              "StructuralLoadCombination.");
    EXPECT_TRUE(wb.has_sheet(COMBINATIONS));
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_CASES)).size(), 2u);
    EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_GROUPS)).size(), 1u);
}

TEST(FindPermanentLoadGroup, ChoosesAPermanentGroupElseTheFirstNamedElseLG1) {
    struct Case {
        std::string label;
        std::vector<SheetSpec> sheets;  // besides nothing else: the choice reads one sheet
        std::string expected;
        Texts groups_after;  // empty: no group sheet expected
    };
    const Case cases[] = {
        {"no group sheet", {saftest::sheet("Other", {{"x"}})}, "LG1", {}},
        {"permanent wins over an earlier variable",
         {load_group_sheet({{"G1", "Variable"}, {"G2", "Permanent"}, {"G3", "Permanent"}})},
         "G2",
         {{"Name", "Load group type", "Relation"},
          {"G1", "Variable", ""},
          {"G2", "Permanent", ""},
          {"G3", "Permanent", ""}}},
        {"only variable",
         {load_group_sheet({{"G1", "Variable"}, {"G2", "permanent"}})},
         "G1",
         {{"Name", "Load group type", "Relation"},
          {"G1", "Variable", ""},
          {"G2", "permanent", ""}}},
        {"blank names skipped",
         {load_group_sheet(
             {{{}, "Permanent"}, {0.0, "Permanent"}, {"G5", {}}, {"G6", "Permanent "}})},
         "G5",
         {{"Name", "Load group type", "Relation"},
          {"", "Permanent", ""},
          {"0", "Permanent", ""},
          {"G5", "", ""},
          {"G6", "Permanent ", ""}}},
        {"numeric name",
         {load_group_sheet({{3.0, "Permanent"}})},
         "3",
         {{"Name", "Load group type", "Relation"}, {"3", "Permanent", ""}}},
        {"no type header", {load_group_sheet({}, {"Name", "Type"})}, "LG1", {{"Name", "Type"}}},
        {"no name header",
         {load_group_sheet({}, {"name", "Load group type"})},
         "LG1",
         {{"name", "Load group type"}}},
        {"no named group: fallback row",
         {load_group_sheet({{{}, "Variable"}})},
         "LG1",
         {{"Name", "Load group type", "Relation"},
          {"", "Variable", ""},
          {"LG1", "Permanent", "Standard"}}},
        {"fallback under the headers where they stand",
         {load_group_sheet({}, {"Load group type", "Id", "Name", "Relation"})},
         "LG1",
         {{"Load group type", "Id", "Name", "Relation"}, {"Permanent", "", "LG1", "Standard"}}},
        {"fallback without a relation column keeps column 3 for Standard",
         {load_group_sheet({}, {"Name", "Load group type", "Description", "Id"})},
         "LG1",
         {{"Name", "Load group type", "Description", "Id"}, {"LG1", "Permanent", "Standard", ""}}},
        {"fallback never overwrites the name with Standard",
         {load_group_sheet({}, {"Load group type", "Id", "Name"})},
         "LG1",
         {{"Load group type", "Id", "Name"}, {"Permanent", "", "LG1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempDir dir;
        xlsx::Workbook wb = load_sheets(dir, c.sheets);
        EXPECT_EQ(saf::detail::find_permanent_load_group(wb), c.expected);
        if (c.groups_after.empty()) {
            EXPECT_FALSE(wb.has_sheet(LOAD_GROUPS));
        } else {
            EXPECT_EQ(saftest::sheet_texts(wb.sheet(LOAD_GROUPS)), c.groups_after);
        }
    }
}

}  // namespace
