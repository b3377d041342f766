#include "saf/sheet_conventions.h"

#include <gtest/gtest.h>

#include "saf_workbooks.h"

namespace {

using fixtures::Row;

class SheetConventions : public ::testing::Test {
protected:
    void SetUp() override {
        // Column:        1       2      3       4     5      6       7        8
        const Row header{"Name", 12.0, "Name", "12", false, "name", "Name ", 0.0};
        wb_ = std::make_unique<xlsx::Workbook>(
            saftest::load_sheets(dir_, {saftest::sheet("Sheet", {header, {"x"}})}));
    }
    const xlsx::Worksheet& sheet() { return wb_->sheet("Sheet"); }

    testsupport::TempDir dir_;
    std::unique_ptr<xlsx::Workbook> wb_;
};

TEST_F(SheetConventions, FindColumnComparesTextsExactlyAndPicksFirstOrLast) {
    struct Case {
        std::string header;
        saf::Match match;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"Name", saf::Match::first, 1u},
        {"Name", saf::Match::last, 3u},
        {"12", saf::Match::first, 4u},  // the number 12 in column 2 is no text
        {"name", saf::Match::first, 6u},
        {"Name ", saf::Match::last, 7u},
        {"0", saf::Match::first, std::nullopt},
        {"False", saf::Match::first, std::nullopt},
        {"Length [m]", saf::Match::last, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(saf::find_column(sheet(), c.header, c.match), c.expected);
    }
}

TEST_F(SheetConventions, HeaderMapSkipsBlanksAndLetTheLastColumnWin) {
    const std::map<std::string, std::uint32_t> expected{
        {"Name", 3}, {"12", 4}, {"name", 6}, {"Name ", 7}};
    EXPECT_EQ(saf::header_map(sheet()), expected);
}

}  // namespace
