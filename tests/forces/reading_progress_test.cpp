// The progress of the member forces reading: rows read against an estimate from the size of the
// sheet, which ends at the rows read.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "forces/member_forces_reader.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

TEST(ReadingProgress, RisesToTheRowsReadAndEndsThere) {
    testsupport::TempDir dir;
    const auto path = dir.file("forces.xlsx");
    fixtures::ForcesModel model;
    model.members = 50;
    model.combinations = 12;
    model.sections = 5;  // 3,000 force rows under a title row and a header row
    fixtures::write_workbook(path, fixtures::forces_workbook(model));

    std::vector<std::pair<std::size_t, std::size_t>> reports;
    const forces::MemberForceTable table = forces::load_and_transform_member_forces(
        path, {}, [&](std::size_t done, std::size_t total) { reports.emplace_back(done, total); });

    ASSERT_EQ(table.size(), 3000u);
    ASSERT_GE(reports.size(), 2u);  // some on the way, one at the end
    EXPECT_EQ(reports.back(), std::make_pair(std::size_t{3002}, std::size_t{3002}));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(reports[i].first, reports[i].second);
        if (i > 0) {
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
}

}  // namespace
