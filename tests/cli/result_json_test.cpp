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

    const std::string line = run_result_json_line(result);
    const std::string fields =
        R"({"lcs_changed":4,"members_in_saf":5,"lcombs_in_saf":3,"force_rows":1200,)"
        R"("rows_written":1100,"missing_members":["Beam \"A\"","M\t2"],"missing_lcs":[4,5],)"
        R"("missing_secs":[9],"detected_max_sec":8,)"
        R"("renumber":{"suspected":true,"saf_count":3,"max_force_lc":5},)"
        "\"out_path\":\"out dir/Tr\xc3\xa4ger.xlsx\",\"lcombs_converted\":0,\"warnings\":[";
    EXPECT_EQ(line.substr(0, fields.size()), fields);

    const auto json = nlohmann::json::parse(line);
    std::vector<std::string> kinds;
    for (const auto& warning : json.at("warnings")) kinds.push_back(warning.at("kind"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"missing-members", "missing-lcs", "missing-secs",
                                               "renumbering"}));
    EXPECT_EQ(json["warnings"][0],
              (nlohmann::json{
                  {"kind", "missing-members"}, {"count", 2}, {"members", {"Beam \"A\"", "M\t2"}}}));
    EXPECT_EQ(json["warnings"][3].at("dialog").at("title"),
              "Check your load combination numbering");
    ASSERT_EQ(json.at("dialogs").size(), 1u);
    EXPECT_EQ(json["dialogs"][0].at("kind"), "renumbering");
    EXPECT_EQ(json["dialogs"][0].at("text"), json["warnings"][3]["dialog"]["text"]);
    EXPECT_EQ(json.at("notes"), nlohmann::json::array());
}

TEST(RunResultJson, ReaderWarningsAndNotesCarryTheirCountsAndPlaces) {
    pipeline::RunResult result;
    result.force_rows = 40;
    result.rows_written = 0;
    result.wrote_nothing = true;
    result.zero_row_causes = {pipeline::ZeroRowsCause::combination_names_without_numbers};
    result.lcombs_converted = 2;
    result.flagged_lcs = {20, 21};
    result.unread.force_count = 12;
    result.unread.forces = {{3, 4, "Axial[k]", "#DIV/0!", false}, {4, 5, "y Shear[k]", "", true}};
    result.unread.without_section = {11, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
    result.unread.without_member = {1, {2}};

    const auto json = nlohmann::json::parse(run_result_json_line(result));
    EXPECT_EQ(json.at("lcombs_converted"), 2);
    const nlohmann::json& warnings = json.at("warnings");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].at("kind"), "zero-rows");
    EXPECT_EQ(warnings[0].at("force_rows"), 40);
    EXPECT_EQ(warnings[0].at("causes"), nlohmann::json{"combination-names-without-numbers"});
    EXPECT_EQ(warnings[0].at("dialog").at("title"), "No force rows were written");
    // Nothing was written: the forces dialog would be about rows that are not in the file.
    EXPECT_EQ(warnings[1],
              (nlohmann::json{{"kind", "non-number-forces"},
                              {"count", 12},
                              {"places",
                               {{{"cell", "D3"}, {"header", "Axial[k]"}, {"found", "#DIV/0!"}},
                                {{"cell", "E4"}, {"header", "y Shear[k]"}, {"found", nullptr}}}},
                              {"dialog", nullptr}}));
    EXPECT_EQ(warnings[2],
              (nlohmann::json{
                  {"kind", "dropped-rows"},
                  {"count", 12},
                  {"without_combination", {{"count", 0}, {"first_rows", nlohmann::json::array()}}},
                  {"without_member", {{"count", 1}, {"first_rows", {2}}}},
                  {"without_section",
                   {{"count", 11}, {"first_rows", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}}}}));
    EXPECT_EQ(
        json.at("notes"),
        (nlohmann::json{{{"kind", "flagged-lcs"}, {"count", 2}, {"numbers", {20, 21}}},
                        {{"kind", "combination-numbers"}, {"converted", 2}, {"numbered", 0}}}));
    ASSERT_EQ(json.at("dialogs").size(), 1u);
    EXPECT_EQ(json["dialogs"][0].at("kind"), "zero-rows");
}

TEST(RunResultJson, BrokenBytesInANameDoNotLoseTheReport) {
    pipeline::RunResult result;
    result.missing_members = {"M\xff"};
    const auto parsed = nlohmann::json::parse(run_result_json_line(result));
    EXPECT_EQ(parsed["missing_members"][0], "M\xef\xbf\xbd");
}

}  // namespace
}  // namespace cli
