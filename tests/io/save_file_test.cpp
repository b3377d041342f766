// The one way a file replaces another: whole, or not at all, and every failure named by the file
// the user chose.
#include "io/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/format.h"
#include "io/file_system.h"
#include "io/io_error.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(corvenna::path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

void write(io::SaveFile& file, const std::string& bytes) {
    ASSERT_NE(file.file(), nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.file()), bytes.size());
}

class SaveFileTest : public ::testing::Test {
protected:
    void TearDown() override { io::set_fault_hook({}); }
    const testsupport::TempDir dir;
};

TEST_F(SaveFileTest, TheTargetHoldsItsOldContentUntilTheCommitAndThenTheWholeNewOne) {
    const std::string name = "Tower combined \xC3\xA4.xlsx";
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "replacing a file" : "making a new file");
        const fs::path target = dir.path() / corvenna::path_from_text(name);
        fs::remove(target);
        if (existed) testsupport::write_bytes(target, "the older file");
        io::SaveFile file(target);
        write(file, std::string(3 << 20, 'n'));  // more than the buffer holds
        // Meanwhile the new bytes stand in a hidden file of ours beside the target.
        const std::vector<std::string> during = names_in(dir.path());
        ASSERT_EQ(during.size(), existed ? 2u : 1u);
        EXPECT_TRUE(during.front().starts_with("." + name + ".corvenna-")) << during.front();
        EXPECT_TRUE(during.front().ends_with(".tmp")) << during.front();
        if (existed)
            EXPECT_EQ(testsupport::read_bytes(target), "the older file");
        else
            EXPECT_FALSE(fs::exists(target));

        file.commit();
        EXPECT_EQ(file.file(), nullptr);
        EXPECT_EQ(testsupport::read_bytes(target), std::string(3 << 20, 'n'));
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
    }
}

TEST_F(SaveFileTest, AFileNotCommittedLeavesTheTargetAndNothingBesideIt) {
    const fs::path target = dir.file("out.xlsx");
    testsupport::write_bytes(target, "the older file");
    {
        io::SaveFile file(target);
        write(file, "half a workbook");
    }
    {
        io::SaveFile file(target);
        write(file, "half a workbook");
        ASSERT_TRUE(file.finish());
        file.discard();
        file.discard();
        EXPECT_THROW(file.commit(), io::IoError);  // nothing is left to put in its place
    }
    EXPECT_EQ(testsupport::read_bytes(target), "the older file");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.xlsx"});
}

TEST_F(SaveFileTest, FailuresNameTheFileTheUserChose) {
    const fs::path folder = dir.path() / u8"Ergebnisse \u00fc";
    fs::create_directory(folder);
    const fs::path target = folder / "out.xlsx";
    const fs::path missing = dir.path() / "no such folder" / "out.xlsx";
    const struct {
        const char* what;
        fs::path target;
        std::optional<io::Operation> refused;  ///< the operation the system refuses
        std::string message;
    } cases[] = {
        {"a folder that takes no new file", target, io::Operation::open_for_writing,
         "Cannot write " + corvenna::path_text(target) + ": cannot create a file in its folder " +
             corvenna::path_text(folder) + ": Permission denied"},
        {"a missing folder", missing, std::nullopt,
         "Cannot write " + corvenna::path_text(missing) + ": cannot create a file in its folder " +
             corvenna::path_text(missing.parent_path()) + ": " +
             testsupport::path_not_found_text()},
        {"a target that cannot be replaced", target, io::Operation::replace_file,
         "Cannot replace " + corvenna::path_text(target) + ": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_bytes(target, "the older file");
        io::set_fault_hook([&](io::Operation op, const fs::path& path) {
            if (c.refused && op == *c.refused) {
                throw io::IoError(
                    (op == io::Operation::replace_file ? "Cannot replace " : "Cannot create ") +
                        corvenna::path_text(path) + ": Permission denied",
                    "Permission denied");
            }
        });
        std::string message = "no failure";
        try {
            io::SaveFile file(c.target);
            write(file, "a new workbook");
            file.commit();
        } catch (const io::IoError& error) {
            message = error.what();
        }
        io::set_fault_hook({});
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(testsupport::read_bytes(target), "the older file");
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.xlsx"});
    }
}

}  // namespace
