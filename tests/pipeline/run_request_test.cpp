#include "pipeline/run_request.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/format.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pipeline {
namespace {

namespace fs = std::filesystem;
using corvenna::path_text;

const char* const OVERWRITE_SAF =
    "The output path is the same as the input SAF file. Choose a different output filename so "
    "your original RISA export isn't overwritten.";

TEST(CleanPathText, BlanksThenDoubleQuotesThenSingleQuotes) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"  /data/a.xlsx \t", "/data/a.xlsx"},
        {"\"/data/a b.xlsx\"", "/data/a b.xlsx"},
        {"'/data/a.xlsx'", "/data/a.xlsx"},
        {"\"\"/data/a.xlsx\"\"", "/data/a.xlsx"},
        {"\" a.xlsx \"", " a.xlsx "},    // blanks inside quotes survive
        {"\"' a.xlsx '\"", " a.xlsx "},  // double quotes go first, then single ones
        {"'\"a.xlsx\"'", "\"a.xlsx\""},  // single quotes outside: inner doubles stay
        {"  \"/data/a.xlsx\"  ", "/data/a.xlsx"},
        {"it's.xlsx", "it's.xlsx"},
        {"\r\n", ""},
        {"\"\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clean_path_text(c.text), c.expected);
    }
}

TEST(ForceXlsxExtension, ReplacesOrAppendsTheLastExtension) {
    struct Case {
        const char* out;
        const char* expected;
    };
    const Case cases[] = {
        {"result.csv", "result.xlsx"},
        {"result.old", "result.xlsx"},
        {"result", "result.xlsx"},
        {"result.", "result.xlsx"},
        {"Result.XLSX", "Result.XLSX"},
        {"a.b.xlsx", "a.b.xlsx"},
        {"a.xlsx.bak", "a.xlsx.xlsx"},
        {"run.v2/result", "run.v2/result.xlsx"},  // a dot in a folder name is no extension
        {"out dir/Tr\xc3\xa4ger.xlsm", "out dir/Tr\xc3\xa4ger.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const auto forced = force_xlsx_extension(c.out);
        ASSERT_TRUE(forced.has_value());
        EXPECT_EQ(path_text(*forced), c.expected);
    }
}

TEST(ForceXlsxExtension, NothingWithoutAFileName) {
    for (const char* out : {"out/", ".", "..", "out/..", "/"}) {
        SCOPED_TRACE(out);
        EXPECT_FALSE(force_xlsx_extension(out).has_value());
    }
}

TEST(SuggestedOutput, BesideTheSafFileWithCombinedName) {
    struct Case {
        const char* saf;
        const char* expected;
    };
    const Case cases[] = {
        {"Tower.xlsx", "Tower_Combined.xlsx"},
        {"/p/model.rev.xlsx", "/p/model.rev_Combined.xlsx"},
        {"Tower", "Tower_Combined.xlsx"},
        {"dir/Tower.XLSX", "dir/Tower_Combined.xlsx"},
        {"  Tower.xlsx", "  Tower_Combined.xlsx"},  // the text is not trimmed
        {"/p/.hidden", "/p/.hidden_Combined.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saf);
        const auto suggestion = suggested_output(c.saf);
        ASSERT_TRUE(suggestion.has_value());
        // Compared as paths: Windows joins the name with its own separator.
        EXPECT_EQ(*suggestion, fs::path(c.expected)) << path_text(*suggestion);
    }
    EXPECT_FALSE(suggested_output("").has_value());
}

class RunRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        saf_ = dir_.file("Tower SAF.xlsx");
        forces_ = dir_.file(u8string_name(u8"Kr\u00e4fte.xlsx"));
        testsupport::write_bytes(saf_, "saf");
        testsupport::write_bytes(forces_, "forces");
    }
    static std::string u8string_name(std::u8string_view name) {
        return std::string(name.begin(), name.end());
    }
    std::string text(const fs::path& path) const { return path_text(path); }

    testsupport::TempDir dir_;
    fs::path saf_;
    fs::path forces_;
};

TEST_F(RunRequestTest, InputProblemsInOrder) {
    EXPECT_EQ(input_problems("", "", ""),
              (std::vector<std::string>{"Please select the RISA SAF file.",
                                        "Please select the Member Section Forces file.",
                                        "Please choose where to save the combined SAF file."}));

    const std::string missing = text(dir_.file("gone.xlsx"));
    const std::string folder = text(dir_.path());
    EXPECT_EQ(input_problems(missing, folder, "out.xlsx"),
              (std::vector<std::string>{"SAF file does not exist:\n  " + missing,
                                        "Member Forces file is not a regular file:\n  " + folder}));
    EXPECT_EQ(input_problems(folder, missing, "out.xlsx"),
              (std::vector<std::string>{"SAF file is not a regular file:\n  " + folder,
                                        "Member Forces file does not exist:\n  " + missing}));
#ifndef _WIN32
    // A FIFO would make a reading wait for a writer forever.
    const fs::path fifo = dir_.file("export.xlsx");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(
        input_problems(text(saf_), text(fifo), "out.xlsx"),
        (std::vector<std::string>{"Member Forces file is not a regular file:\n  " + text(fifo)}));
#endif

    EXPECT_TRUE(input_problems(text(saf_), text(forces_), "out").empty());
    // The output is not tested for existence, but it must name a file.
    EXPECT_EQ(input_problems(text(saf_), text(forces_), "results/"),
              (std::vector<std::string>{
                  "The output path names a folder, not a file. Please add a file name such as "
                  "Combined_SAF.xlsx:\n  results/"}));
}

TEST_F(RunRequestTest, SameFilePathThroughOtherSpellings) {
    fs::create_directory(dir_.file("sub"));
    EXPECT_TRUE(same_file_path(saf_, dir_.path() / "sub" / ".." / "Tower SAF.xlsx"));
    EXPECT_TRUE(same_file_path(saf_, dir_.path() / "." / "Tower SAF.xlsx"));
    EXPECT_TRUE(same_file_path(dir_.file("new.xlsx"), dir_.path() / "sub/../new.xlsx"));
    EXPECT_FALSE(same_file_path(saf_, forces_));
    EXPECT_FALSE(same_file_path(dir_.file("a.xlsx"), dir_.file("b.xlsx")));

    std::error_code ec;
    fs::create_symlink(saf_, dir_.file("link.xlsx"), ec);
    if (!ec) {
        EXPECT_TRUE(same_file_path(dir_.file("link.xlsx"), saf_));
    }
}

TEST_F(RunRequestTest, LetterCaseFollowsThePlatform) {
    const fs::path upper = dir_.file("TOWER SAF.xlsx");
    // A case-insensitive file system makes them one file on every platform.
    std::error_code ec;
    const bool one_file = fs::exists(upper, ec);
#ifdef _WIN32
    EXPECT_TRUE(one_file);
    EXPECT_TRUE(same_file_path(saf_, upper));
#else
    EXPECT_EQ(same_file_path(saf_, upper), one_file);
#endif
}

TEST_F(RunRequestTest, RefusesMissingInputsWithEveryProblem) {
    const std::string missing = text(dir_.file("gone.xlsx"));
    const auto check = prepare_run_request("  ", "\"" + missing + "\"", "");
    ASSERT_TRUE(check.refusal.has_value());
    EXPECT_FALSE(check.request.has_value());
    EXPECT_EQ(check.refusal->kind, RefusalKind::invalid_input);
    EXPECT_EQ(check.refusal->title, "Missing or invalid input");
    EXPECT_EQ(check.refusal->message,
              "Please select the RISA SAF file.\n\nMember Forces file does not exist:\n  " +
                  missing + "\n\nPlease choose where to save the combined SAF file.");
}

TEST_F(RunRequestTest, RefusesTheSafFileAsOutput) {
    struct Case {
        const char* name;
        std::string out;
    };
    const Case cases[] = {
        {"same text, quoted", "\"" + text(saf_) + "\""},
        {"same file once .xlsx is added", text(dir_.file("Tower SAF"))},
        {"another spelling", text(dir_.path() / "." / "Tower SAF.xlsx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = prepare_run_request(text(saf_), text(forces_), c.out);
        ASSERT_TRUE(check.refusal.has_value());
        EXPECT_EQ(check.refusal->kind, RefusalKind::overwrites_input);
        EXPECT_EQ(check.refusal->title, "Cannot overwrite the SAF file");
        EXPECT_EQ(check.refusal->message, OVERWRITE_SAF);
    }
}

TEST_F(RunRequestTest, RefusesTheForcesFileAsOutput) {
    const auto check = prepare_run_request(text(saf_), text(forces_), " " + text(forces_) + " ");
    ASSERT_TRUE(check.refusal.has_value());
    EXPECT_EQ(check.refusal->kind, RefusalKind::overwrites_input);
    EXPECT_EQ(check.refusal->title, "Cannot overwrite the Member Section Forces file");
    EXPECT_EQ(check.refusal->message,
              "The output path is the same as the input Member Section Forces file. Choose a "
              "different output filename so your original RISA export isn't overwritten.");
    EXPECT_EQ(testsupport::read_bytes(forces_), "forces");
}

// The output's folders are tried (a folder that cannot be made is refused before any work) but
// not left: the save makes them, so that a run that fails before leaves none behind.
TEST_F(RunRequestTest, AcceptsCleanedPathsAndLeavesNoFolderBeforeTheSave) {
    const fs::path out_folder = dir_.path() / u8"Ergebnis \u00fc" / "deeper";
    const auto check = prepare_run_request("'" + text(saf_) + "'", "\"" + text(forces_) + "\"",
                                           text(out_folder / "combined.csv"));
    ASSERT_FALSE(check.refusal.has_value()) << check.refusal->message;
    ASSERT_TRUE(check.request.has_value());
    EXPECT_EQ(check.request->saf, saf_);
    EXPECT_EQ(check.request->forces, forces_);
    EXPECT_EQ(check.request->out, out_folder / "combined.xlsx");
    EXPECT_FALSE(fs::exists(out_folder.parent_path()));
    EXPECT_FALSE(fs::exists(check.request->out));
}

TEST_F(RunRequestTest, ReportsAFolderThatCannotBeCreated) {
    // A regular file stands where a folder of the output path should be.
    const fs::path folder = saf_ / "sub";
    const auto check = prepare_run_request(text(saf_), text(forces_), text(folder / "out.xlsx"));
    ASSERT_TRUE(check.refusal.has_value());
    EXPECT_EQ(check.refusal->kind, RefusalKind::folder_failed);
    EXPECT_EQ(check.refusal->title, "Cannot create folder");
    const std::string suffix = ": " + text(folder);
    ASSERT_GT(check.refusal->message.size(), suffix.size());
    EXPECT_EQ(check.refusal->message.substr(check.refusal->message.size() - suffix.size()), suffix);
    EXPECT_EQ(testsupport::read_bytes(saf_), "saf");
}

}  // namespace
}  // namespace pipeline
