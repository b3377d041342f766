#include "shared_strings/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringTable, NumbersTextsInTheOrderTheyAreFirstMetAndCountsEveryCell) {
    std::vector<std::string> status;
    shared_strings::StringTable table([&](const std::string& line) { status.push_back(line); });
    table.worksheets_begin();
    const struct {
        std::string text;
        std::size_t cells;
        std::size_t index;
    } calls[] = {
        {"Beam", 1, 0},      {"A &amp; B", 1, 1},     {"Beam", 1, 0},
        {"", 1, 2},          {"On beam", 999'998, 3},  // a row stream's text held by many cells
        {"  lead", 1, 4},    {"a &amp; b", 1, 5},      // compared as stored: case and escapes count
        {"A &amp; B", 2, 1},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.text);
        EXPECT_EQ(table.index_of(call.text, call.cells), call.index);
    }
    table.worksheets_end();

    EXPECT_EQ(table.cell_count(), 1'000'006u);
    ASSERT_EQ(table.item_count(), 6u);
    const std::vector<std::string> items = {"Beam",    "A &amp; B", "",
                                            "On beam", "  lead",    "a &amp; b"};
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(table.item(i), items[i]);
    EXPECT_EQ(status, (std::vector<std::string>{
                          "Converting string cells to shared-string format (required by KIRV "
                          "Lorvane)...",
                          "  Found 1,000,006 inline string cells in 6 unique values."}));
}

TEST(StringTable, WithoutTextCellsReportsZeroOfZero) {
    std::vector<std::string> status;
    shared_strings::StringTable table([&](const std::string& line) { status.push_back(line); });
    table.worksheets_begin();
    table.worksheets_end();
    EXPECT_EQ(table.item_count(), 0u);
    EXPECT_EQ(status.back(), "  Found 0 inline string cells in 0 unique values.");

    shared_strings::StringTable silent;  // no sink: nothing to report to
    silent.worksheets_begin();
    EXPECT_EQ(silent.index_of("x"), 0u);
    silent.worksheets_end();
    EXPECT_EQ(silent.cell_count(), 1u);
}

}  // namespace
