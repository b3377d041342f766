// Replays the fuzz corpus without libFuzzer: the seeds written from the fixtures and every input
// kept under tests/data/bad/{target}/ (the faults fuzzing found) go through the targets' code.
// Under ./test.sh's sanitizer build this is the fuzzers' smoke run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "fuzz_seeds.h"
#include "harness.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::function<void(std::string_view)> target_named(const std::string& name) {
    for (const fuzzing::Target& target : fuzzing::targets()) {
        if (target.name == name) return target.run;
    }
    throw std::invalid_argument("no fuzz target " + name);
}

bool reads_whole_packages(const std::string& name) {
    return std::find(fuzzseeds::PACKAGE_TARGETS.begin(), fuzzseeds::PACKAGE_TARGETS.end(), name) !=
           fuzzseeds::PACKAGE_TARGETS.end();
}

std::size_t replay_folder(const fs::path& folder,
                          const std::function<void(std::string_view)>& target) {
    std::size_t inputs = 0;
    if (!fs::is_directory(folder)) return inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        ++inputs;
        try {
            target(testsupport::read_bytes(entry.path()));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    return inputs;
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryInputFailsClearlyOrSucceedsWithASoundResult) {
    const auto target = target_named(GetParam());
    testsupport::TempDir dir;
    fuzzseeds::write_seeds(dir.path(), CORVENNA_BAD_CORPUS);
    // Whole packages: the fixtures and the whole bad-input catalogue; parts: a few of each kind.
    EXPECT_GT(replay_folder(dir.path() / GetParam(), target),
              reads_whole_packages(GetParam()) ? 40u : 2u);
    replay_folder(fs::path(CORVENNA_BAD_CORPUS) / GetParam(), target);
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(fuzzseeds::target_names()),
                         [](const auto& info) { return info.param; });

TEST(PartsText, ReadsBackWhatItWrites) {
    const std::vector<fuzzing::ZipPart> parts = {{"[Content_Types].xml", "<Types/>", {}, {}},
                                                 {"empty", "", {}, {}},
                                                 {"xl/a.xml", "line 1\n\nline 3\n", {}, {}}};
    const std::vector<fuzzing::ZipPart> back =
        fuzzing::parse_parts_text(fuzzing::parts_text(parts));
    ASSERT_EQ(back.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(back[i].name, parts[i].name);
        EXPECT_EQ(back[i].content, parts[i].content);
    }
    EXPECT_TRUE(fuzzing::parse_parts_text("no mark at all").empty());
    EXPECT_EQ(fuzzing::parse_parts_text("junk\n@@ a\nA").at(0).content, "A");
}

}  // namespace
