// Finding a part by its name: the exact name first, else the first equal without regard to case.
#include "xlsx/package/part_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PartIndex, FindsTheExactNameElseTheFirstEqualButForCase) {
    const std::vector<std::string> names = {"XL/Workbook.xml", "xl/workbook.xml", "xl/Styles.xml",
                                            "XL/STYLES.XML", "xl/\xC3\x84pfel.xml"};
    xlsx::PartIndex index;
    for (std::size_t i = 0; i < names.size(); ++i) index.add(names[i], i);
    const struct {
        const char* name;
        std::size_t position;
    } cases[] = {
        {"xl/workbook.xml", 1},  // exact, though an earlier name equals it but for case
        {"XL/Workbook.xml", 0},
        {"xl/WORKBOOK.xml", 0},  // the first of the names equal but for case
        {"xl/styles.xml", 2},
        {"xl/\xC3\xA4pfel.xml", 4},  // case beyond ASCII
        {"xl/theme.xml", xlsx::PartIndex::NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.find(c.name), c.position) << c.name;
        // The rule that find_part_named applies to a list.
        const std::string* found = xlsx::find_part_named(
            names, c.name, [](const std::string& name) -> const std::string& { return name; });
        EXPECT_EQ(found == nullptr ? xlsx::PartIndex::NONE
                                   : static_cast<std::size_t>(found - names.data()),
                  c.position)
            << c.name;
    }
    index.clear();
    EXPECT_EQ(index.find("xl/workbook.xml"), xlsx::PartIndex::NONE);
}

}  // namespace
