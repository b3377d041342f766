// A1 references: the pure helpers every reader and writer of cells relies on.
#include "xlsx/rows/cell_ref.h"

#include <gtest/gtest.h>

namespace {

// Column letters have no zero digit, so Z (26) is followed by AA (1*26 + 1 = 27) and ZZ (26*26 +
// 26 = 702) by AAA. XFD is 24*676 + 6*26 + 4 = 16384, the last column of a sheet.
TEST(CellRef, ColumnLettersAreBijectiveBase26) {
    const struct {
        std::uint32_t column;
        const char* letters;
    } cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(xlsx::column_letters(c.column), c.letters);
        // The parser refuses letters without a row, so a row digit is added to read the same
        // letters back.
        const auto parsed = xlsx::parse_cell_reference(std::string(c.letters) + "7");
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->column, c.column);
        EXPECT_EQ(parsed->row, 7u);
    }
    EXPECT_EQ(xlsx::cell_reference(1048576, 16384), "XFD1048576");
}

TEST(CellRef, ParsesOnlyReferencesInsideTheSheet) {
    // The row and column of an invalid case are fillers and are not compared.
    const struct {
        const char* text;
        bool valid;
        std::uint32_t row;
        std::uint32_t column;
    } cases[] = {
        {"B12", true, 12, 2},
        {"$B$12", true, 12, 2},
        {"b12", true, 12, 2},
        {"XFD1048576", true, 1048576, 16384},
        {"XFE1", false, 0, 0},
        {"A1048577", false, 0, 0},
        {"A0", false, 0, 0},
        {"A01", false, 0, 0},
        {"12", false, 0, 0},
        {"AB", false, 0, 0},
        {"", false, 0, 0},
        {"A1:B2", false, 0, 0},
        {"AAAAA1", false, 0, 0},
        {"A-1", false, 0, 0},
        {"A99999999999", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = xlsx::parse_cell_reference(c.text);
        // Once this holds, a valid case surely has a value, so the dereferences below cannot touch
        // an empty optional.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->row, c.row);
            EXPECT_EQ(parsed->column, c.column);
        }
    }
}

// A single cell counts as a range with equal corners. Either axis running backwards is enough for
// a refusal: B2:A3 goes back in columns only, A3:B2 in rows only.
TEST(CellRef, RangesHaveTheirFirstCornerTopLeft) {
    const struct {
        const char* text;
        const char* reference;  ///< as range_reference writes it back; nullptr: no range
    } cases[] = {
        {"A1:O121", "A1:O121"}, {"$B$2:$C$3", "B2:C3"}, {"B2", "B2:B2"},       {"C3:C3", "C3:C3"},
        {"B2:A3", nullptr},     {"A3:B2", nullptr},     {"A1:", nullptr},      {":B2", nullptr},
        {"", nullptr},          {"A1:XFE1", nullptr},   {"A1:B2:C3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto range = xlsx::parse_cell_range(c.text);
        ASSERT_EQ(range.has_value(), c.reference != nullptr);
        if (range) {
            EXPECT_EQ(xlsx::range_reference(*range), c.reference);
        }
    }
}

}  // namespace
