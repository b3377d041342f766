#include "pipeline/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace pipeline {
namespace {

const std::string RULE(60, '=');

RunResult counts(std::int64_t lcs, std::int64_t members, std::int64_t lcombs, std::int64_t rows,
                 std::int64_t written) {
    RunResult result;
    result.lcs_changed = lcs;
    result.members_in_saf = members;
    result.lcombs_in_saf = lcombs;
    result.force_rows = rows;
    result.rows_written = written;
    result.out_path = "out.xlsx";
    return result;
}

TEST(SummaryLines, HeadAndCountsWithoutSkippedItems) {
    const std::vector<std::string> expected = {
        "",
        RULE,
        "Summary",
        RULE,
        "  LCS cells changed (Y\u2192Z by vector): 12",
        "  Members loaded from SAF:           4",
        "  Load combinations loaded from SAF: 3",
        "  Force rows processed:              60",
        "  Force rows written to SAF:         0",
    };
    EXPECT_EQ(summary_lines(counts(12, 4, 3, 60, 0)), expected);
}

TEST(SummaryLines, CountsCarryThousandsSeparators) {
    const auto lines = summary_lines(counts(1000, 999, 12345, 1234567, 1000000));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "  LCS cells changed (Y\u2192Z by vector): 1,000");
    EXPECT_EQ(lines[5], "  Members loaded from SAF:           999");
    EXPECT_EQ(lines[6], "  Load combinations loaded from SAF: 12,345");
    EXPECT_EQ(lines[7], "  Force rows processed:              1,234,567");
    EXPECT_EQ(lines[8], "  Force rows written to SAF:         1,000,000");
}

TEST(SummaryLines, WarningBlocksForEverySkippedKind) {
    RunResult result = counts(4, 4, 3, 2000, 10);
    // Ascending by character code, as the pipeline hands them over: M10 before M2.
    result.missing_members = {"M1", "M10", "M11", "M12", "M2", "M3",
                              "M4", "M5",  "M6",  "M7",  "M8", "M9"};
    for (std::int64_t lc = 4; lc < 1004; ++lc) result.missing_lcs.push_back(lc);
    result.missing_secs = {6, 7};

    const auto lines = summary_lines(result);
    const std::vector<std::string> tail(lines.begin() + 9, lines.end());
    std::string unmatched = "[";
    for (std::int64_t lc = 4; lc < 1004; ++lc)
        unmatched += (lc > 4 ? ", " : "") + std::to_string(lc);
    unmatched += "]";
    const std::vector<std::string> expected = {
        "",
        "  WARNING: 12 member name(s) in the forces file were not found in the SAF and were "
        "skipped.",
        "           Sample: ['M1', 'M10', 'M11', 'M12', 'M2', 'M3', 'M4', 'M5', 'M6', 'M7']",
        "",
        "  WARNING: 1000 LC number(s) in the forces file did not match any LComb in the SAF and "
        "were skipped.",
        "           Unmatched: " + unmatched,
        "",
        "  WARNING: 2 section number(s) in the forces file could not be placed along a member "
        "and were skipped.",
        "           Unplaced: [6, 7]",
    };
    EXPECT_EQ(tail, expected);
}

TEST(SummaryLines, OnlyTheBlocksThatApply) {
    RunResult result = counts(0, 1, 1, 1, 0);
    result.missing_secs = {9};
    const auto lines = summary_lines(result);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[10],
              "  WARNING: 1 section number(s) in the forces file could not be placed along a "
              "member and were skipped.");
    EXPECT_EQ(lines[11], "           Unplaced: [9]");
}

TEST(SummaryLines, FirstWarningLineIsWhereTheFirstWarningBlockStarts) {
    struct Case {
        const char* name;
        bool members, lcs, secs;
    };
    const Case cases[] = {{"nothing skipped", false, false, false},
                          {"members", true, false, false},
                          {"combinations", false, true, false},
                          {"sections", false, false, true},
                          {"all three", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result = counts(0, 1, 1, 1, 0);
        if (c.members) result.missing_members = {"M9"};
        if (c.lcs) result.missing_lcs = {7};
        if (c.secs) result.missing_secs = {9};
        const auto lines = summary_lines(result);
        const auto is_warning = [](const std::string& line) {
            return line.starts_with("  WARNING: ");
        };
        const auto first = std::find_if(lines.begin(), lines.end(), is_warning);
        const std::optional<std::size_t> index = first_warning_line(result);
        if (first == lines.end()) {
            EXPECT_FALSE(index.has_value());
            EXPECT_FALSE(c.members || c.lcs || c.secs);
        } else {
            EXPECT_EQ(index, static_cast<std::size_t>(first - lines.begin()));
        }
    }
}

TEST(SummaryLines, MemberNamesWithQuotesStayOnOneLine) {
    RunResult result = counts(0, 0, 0, 1, 0);
    result.missing_members = {"Beam 'A'", "M\n2"};
    const auto lines = summary_lines(result);
    EXPECT_EQ(lines.back(), R"(           Sample: ['Beam \'A\'', 'M\n2'])");
}

TEST(SavedLine, NamesTheOutputInNativeForm) {
    RunResult result;
    result.out_path = std::filesystem::path(u8"Projekt \u00d8st/Tower_Combined.xlsx");
#ifdef _WIN32
    EXPECT_EQ(saved_line(result), "\u2714 Saved: Projekt \u00d8st\\Tower_Combined.xlsx");
#else
    EXPECT_EQ(saved_line(result), "\u2714 Saved: Projekt \u00d8st/Tower_Combined.xlsx");
#endif
}

const char* const RENUMBER_TEXT =
    "The SAF contains 3 load combination(s) numbered 1 to 3 with no gaps, but the Member Forces "
    "file references load combination numbers up to 1200.\n\nRISA's SAF exporter has been "
    "observed to drop load combinations and renumber the ones it keeps into a compact 1..N list. "
    "When that happens, the SAF's 'LComb1' is NOT the model's combination 1, and this tool will "
    "attach forces to the WRONG combination.\n\nBefore using this file, compare the combination "
    "Descriptions in the SAF against the RISA Load Combinations spreadsheet. If they do not line "
    "up, the SAF's numbering must be repaired before import.\n\nThe file was still saved so you "
    "can inspect it.";

std::string unmatched_text(int missing, int total) {
    return std::to_string(missing) + " of " + std::to_string(total) +
           " load combination(s) referenced in the Member Forces file had no matching entry in "
           "the SAF and were skipped.\n\nThat is a large share. Check that both files were "
           "exported from the same solved RISA model, and that RISA's SAF export did not filter "
           "out combinations.\n\nNote: if RISA also renumbered the combinations it did export, "
           "the combinations that DID match may be labelled incorrectly as well.\n\nThe file "
           "was still saved so you can inspect it.";
}

TEST(PostRunWarning, RenumberingFirstThenAQuarterUnmatched) {
    struct Case {
        const char* name;
        bool suspected;
        std::int64_t lcombs;
        std::vector<std::int64_t> missing_lcs;
        std::optional<PostRunWarning> expected;
    };
    const PostRunWarning renumber{"Check your load combination numbering", RENUMBER_TEXT};
    const char* const many = "Many load combinations were not matched";
    const std::vector<std::int64_t> thousand_missing(1000, 7);
    const Case cases[] = {
        {"nothing found", false, 3, {}, std::nullopt},
        {"renumbering alone", true, 3, {}, renumber},
        {"renumbering wins over a large share", true, 3, {4, 5, 6, 7}, renumber},
        {"exactly a quarter", false, 3, {9}, PostRunWarning{many, unmatched_text(1, 4)}},
        {"just under a quarter", false, 4, {9}, std::nullopt},
        {"more than a quarter", false, 2, {4, 5}, PostRunWarning{many, unmatched_text(2, 4)}},
        {"no combinations in the SAF", false, 0, {1, 2}, std::nullopt},
        {"counts without separators", false, 3000, thousand_missing,
         PostRunWarning{many, unmatched_text(1000, 4000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result;
        result.renumber = {c.suspected, 3, 1200};
        result.lcombs_in_saf = c.lcombs;
        result.missing_lcs = c.missing_lcs;
        const auto warning = post_run_warning(result);
        ASSERT_EQ(warning.has_value(), c.expected.has_value());
        if (!warning) continue;
        EXPECT_EQ(warning->title, c.expected->title);
        EXPECT_EQ(warning->text, c.expected->text);
    }
}

}  // namespace
}  // namespace pipeline

namespace pipeline {
namespace {

TEST(SummaryLines, NotesAndWarningsOfWhatTheConversionCouldNotUse) {
    RunResult result = counts(4, 4, 2, 120, 0);
    result.lcombs_converted = 3;
    result.wrote_nothing = true;
    result.zero_row_causes = {ZeroRowsCause::no_member_matched,
                              ZeroRowsCause::no_combination_matched};
    result.unread.force_count = 12;
    // A long text is cut at a character's start: "é" takes two bytes, the 40th and 41st.
    const std::string long_text = std::string(39, 'x') + "\xc3\xa9 and more";
    result.unread.forces = {{3, 4, "Axial[k]", "#DIV/0!", false},
                            {3, 5, "y Shear[k]", "", true},
                            {4, 4, "Axial[k]", long_text, false}};
    result.unread.without_combination = {2, {8, 9}};
    result.unread.without_section = {15, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29}};

    const std::vector<std::string> lines = summary_lines(result);
    const std::vector<std::string> expected = {
        "",
        "  NOTE: 3 combination(s) became load cases, but their names give 2 distinct combination "
        "number(s) (LComb7 gives 7). The forces file's LC numbers are matched by these numbers, "
        "so only 2 load case(s) can receive forces.",
        "",
        "  WARNING: no force row was written to SAF: the saved file holds no results.",
        "           Likeliest cause: no member of the Member Forces file is in the SAF.",
        "           Likeliest cause: no LC number of the Member Forces file matched a load "
        "combination of the SAF.",
        "",
        "  WARNING: 12 force cell(s) in the forces file hold no number and were taken as 0.",
        "           First: D3 (Axial[k]) '#DIV/0!', E3 (y Shear[k]) empty, D4 (Axial[k]) '" +
            std::string(39, 'x') + "...'",
        "           An empty cell may be a formula saved without its result, as scripts save "
        "formulas; opening and saving the file in Excel stores the results.",
        "",
        "  WARNING: 17 row(s) of the forces file held values but were dropped and not processed.",
        "           No combination number: 2 row(s), rows [8, 9]",
        "           No section number: 15 row(s), first rows [20, 21, 22, 23, 24, 25, 26, 27, 28, "
        "29]",
    };
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()), expected);
    // The log turns back to the first WARNING, not to the note.
    EXPECT_EQ(first_warning_line(result), std::optional<std::size_t>{12});
}

TEST(WarningDialogLines, EachDialogAsATitleAndItsParagraphsIndented) {
    const std::vector<PostRunWarning> warnings = {
        {"First title", "One.\n\nTwo\nthree.", WarningKind::renumbering},
        {"Second", "Only.", WarningKind::non_number_forces}};
    EXPECT_EQ(warning_dialog_lines(warnings),
              (std::vector<std::string>{"", "  WARNING: First title", "           One.",
                                        "           Two", "           three.", "",
                                        "  WARNING: Second", "           Only."}));
    EXPECT_TRUE(warning_dialog_lines({}).empty());
}

}  // namespace
}  // namespace pipeline

namespace pipeline {
namespace {

TEST(PostRunWarnings, ARunThatWroteNothingNamesItsCausesAndRaisesNothingElse) {
    const struct {
        const char* name;
        std::int64_t force_rows;
        std::vector<ZeroRowsCause> causes;
        std::string opening;
        std::string causes_text;
    } CASES[] = {
        {"rows that matched nothing",
         40,
         {ZeroRowsCause::no_member_matched, ZeroRowsCause::no_combination_matched},
         "The Member Forces file gave 40 force row(s), but none of them could be placed in the "
         "SAF, so the saved file holds no results.",
         "Likeliest cause:\n- no member of the Member Forces file is in the SAF.\n- no LC number "
         "of the Member Forces file matched a load combination of the SAF."},
        {"no rows",
         0,
         {ZeroRowsCause::no_force_rows},
         "The Member Forces file gave no force row, so the saved file holds no results.",
         "Likeliest cause:\n- the Member Forces file's sheet 'Sections' gave no force row."},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        RunResult result = counts(1, 4, 3, c.force_rows, 0);
        result.wrote_nothing = true;
        result.zero_row_causes = c.causes;
        result.renumber = {true, 3, 9};  // would raise its own dialog otherwise
        result.unread.force_count = 1;   // and so would this
        const std::vector<PostRunWarning> warnings = post_run_warnings(result);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].kind, WarningKind::zero_rows);
        EXPECT_EQ(warnings[0].title, "No force rows were written");
        EXPECT_EQ(warnings[0].text,
                  c.opening + "\n\n" + c.causes_text +
                      "\n\nCheck that both files were exported from the same solved RISA model, "
                      "and that the SAF names its load combinations with their numbers (LComb1, "
                      "LComb2, ...).\n\nThe file was still saved so you can inspect it.");
    }
}

}  // namespace
}  // namespace pipeline

namespace pipeline {
namespace {

TEST(PostRunWarnings, ForcesWithoutANumberFollowTheCombinationDialog) {
    RunResult result = counts(1, 4, 3, 40, 40);
    result.missing_lcs = {7};  // one of four: a large share
    result.unread.force_count = 11;
    result.unread.forces = {{3, 4, "Axial[k]", "#DIV/0!", false}};
    std::vector<PostRunWarning> warnings = post_run_warnings(result);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].kind, WarningKind::unmatched_share);
    EXPECT_EQ(warnings[1].kind, WarningKind::non_number_forces);
    EXPECT_EQ(warnings[1].title, "Some forces were not numbers");
    const std::string text =
        "11 force cell(s) in the Member Forces file held no number (an error such as #DIV/0!, a "
        "text such as 147,09, or nothing at all) and were taken as 0.\n\nFirst: D3 (Axial[k]) "
        "'#DIV/0!'.\n\nWherever such a cell stands for a real force, the saved file holds a "
        "WRONG value there. Check these cells in the Member Forces file and export it again.";
    const std::string saved = "\n\nThe file was still saved so you can inspect it.";
    EXPECT_EQ(warnings[1].text, text + saved);

    // An empty cell among the places adds the hint about formulas saved without their results.
    result.unread.forces.push_back({4, 9, "z-z Moment[k-in]", "", true});
    result.missing_lcs.clear();
    warnings = post_run_warnings(result);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("'#DIV/0!', I4 (z-z Moment[k-in]) empty."), std::string::npos);
    EXPECT_NE(warnings[0].text.find("export it again. An empty cell may be a formula saved "
                                    "without its result, as scripts save formulas; opening and "
                                    "saving the file in Excel stores the results." +
                                    saved),
              std::string::npos)
        << warnings[0].text;
}

}  // namespace
}  // namespace pipeline
