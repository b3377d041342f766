#include "cli/result_json.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(RunResultJson, EveryFieldInRecordOrder) {
    pipeline::RunResult result;
    result.lcs_changed = 4;
    result.members_in_saf = 5;
    result.lcombs_in_saf = 3;
    result.force_rows = 1200;
    result.rows_written = 1100;
    result.missing_members = {"Beam \"A\"", "M\t2"};
    result.missing_lcs = {4, 5};
    result.missing_secs = {9};
    result.detected_max_sec = 8;
    result.renumber = {true, 3, 5};
    result.out_path = std::filesystem::path(u8"out dir/Tr\u00e4ger.xlsx");

    EXPECT_EQ(run_result_json_line(result),
              R"({"lcs_changed":4,"members_in_saf":5,"lcombs_in_saf":3,"force_rows":1200,)"
              R"("rows_written":1100,"missing_members":["Beam \"A\"","M\t2"],"missing_lcs":[4,5],)"
              R"("missing_secs":[9],"detected_max_sec":8,)"
              R"("renumber":{"suspected":true,"saf_count":3,"max_force_lc":5},)"
              "\"out_path\":\"out dir/Tr\xc3\xa4ger.xlsx\"}");
}

TEST(RunResultJson, BrokenBytesInANameDoNotLoseTheReport) {
    pipeline::RunResult result;
    result.missing_members = {"M\xff"};
    const auto parsed = nlohmann::json::parse(run_result_json_line(result));
    EXPECT_EQ(parsed["missing_members"][0], "M\xef\xbf\xbd");
}

}  // namespace
}  // namespace cli
