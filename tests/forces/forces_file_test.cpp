// Which sheet of a forces workbook holds the forces: the one chooser of the input checks and the
// reading.
#include "forces/forces_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ForcesFile, TheForcesSheetIsChosenByItsExactName) {
    const struct {
        std::vector<std::string> sheets;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"Sections"}, "Sections"},
        {{"Member Forces", "Sections", "Sections2"}, "Sections"},
        {{"sections", "SECTIONS", " Sections"}, std::nullopt},  // only the exact name
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheets.empty() ? std::string("no sheets") : c.sheets.front());
        EXPECT_EQ(forces::choose_forces_sheet(c.sheets), c.chosen);
    }
    EXPECT_EQ(forces::FORCES_SHEETS.front(), "Sections");
}

}  // namespace
