// Inputs whose work grows with the square of their size when parts or tables are found by
// scanning: each run must finish under a limit of CPU seconds that leaves linear work several
// times its need, where the scans took minutes. (Not in the sanitizer build, whose slowness
// would make the limit no measure of the work.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bad_inputs.h"
#include "common/format.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "under_sanitizer.h"

namespace {

namespace fs = std::filesystem;
using badinput::UNDER_ASAN;
using corvenna::path_text;

// corvenna-cli with `args`, ended by the system once it has used `seconds` of processor time.
testsupport::ProcessResult run_timed(int seconds, const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "-c", "ulimit -t " + std::to_string(seconds) + " && exec \"$0\" \"$@\"", CORVENNA_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::run_program("/bin/sh", all);
}

// A sheet that leads to 60,000 parts, one after the other: deleted with them all (the
// combination sheet), or kept and its parts copied (the material sheet). The scans took more
// than five minutes for the first.
TEST(CpuTimeLimit, AChainOfSixtyThousandPartsIsWalkedInLinearTime) {
    if (UNDER_ASAN) GTEST_SKIP() << "the sanitizers' slowness would make the limit no measure";
    const testsupport::TempDir dir;
    const fs::path forces = dir.file("Tower Forces.xlsx");
    badinput::write_good_forces(forces);
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "from the combination sheet" : "from the material sheet");
        const fs::path saf = dir.file("Tower SAF.xlsx");
        const fs::path out = dir.file("combined.xlsx");
        badinput::write_saf_with_part_chain(saf, deleted, 60000);
        const testsupport::ProcessResult run =
            run_timed(60, {path_text(saf), path_text(forces), path_text(out)});
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        const testsupport::ProcessResult check = run_timed(60, {"check", path_text(out)});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// 30,000 tables, each checked against the names and ids of those before it: by pairs, the check
// takes a minute of CPU; by lookup, a few seconds.
TEST(CpuTimeLimit, CheckOnThirtyThousandSheetsIsLinear) {
    if (UNDER_ASAN) GTEST_SKIP() << "the sanitizers' slowness would make the limit no measure";
    const testsupport::TempDir dir;
    const fs::path saf = dir.file("many sheets.xlsx");
    badinput::write_saf_with_many_sheets(saf, 30000);
    const testsupport::ProcessResult check = run_timed(20, {"check", "--json", path_text(saf)});
    // Not ready (the extra sheets hold inline texts), but every sheet was checked.
    EXPECT_EQ(check.exit_code, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("Extra30000"), std::string::npos) << check.err;
}

}  // namespace
