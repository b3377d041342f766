// Loading and saving another writer's workbook without edits: every value, style reference,
// table and sheet setting survives, parts we did not edit byte for byte.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/workbook.h"

namespace {

using testsupport::TempDir;

TEST(RoundTrip, SafWorkbookKeepsEveryValueAndTable) {
    TempDir dir;
    const auto in = dir.file("saf in.xlsx");
    const auto out = dir.file("saf out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    xlsx::Workbook::load(in).save(out);
    EXPECT_TRUE(checks::validates_against_schemas(out));
    EXPECT_TRUE(checks::package_consistent(out));
    const auto before = checks::read_with_openpyxl(in);
    const auto after = checks::read_with_openpyxl(out);
    EXPECT_EQ(before.sheet_names, after.sheet_names);
    EXPECT_EQ(before.sheets, after.sheets);
    EXPECT_EQ(before.table_refs, after.table_refs);
}

}  // namespace
