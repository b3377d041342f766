// The one way a file replaces another: whole, or not at all, and every failure named by the file
// the user chose.
#include "io/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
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

// The folders of a target that do not exist are made for it, and go again with a file that was
// not committed (a failed run leaves no folders behind); a folder that got other files stays.
TEST_F(SaveFileTest, MissingFoldersAreMadeAndRemovedWhenNothingWasCommitted) {
    const fs::path top = dir.path() / u8"neu \u00fc";
    const fs::path target = top / "sub" / "out.xlsx";
    {
        io::SaveFile file(target, io::SaveFile::DEFAULT_BUFFER_BYTES, true);
        write(file, "half a workbook");
        EXPECT_TRUE(fs::is_directory(target.parent_path()));
    }
    EXPECT_FALSE(fs::exists(top));
    {
        io::SaveFile file(target, io::SaveFile::DEFAULT_BUFFER_BYTES, true);
        testsupport::write_bytes(top / "notes.txt", "the user's");
    }
    EXPECT_EQ(names_in(top), std::vector<std::string>{"notes.txt"});
    fs::remove_all(top);
    {
        io::SaveFile file(target, io::SaveFile::DEFAULT_BUFFER_BYTES, true);
        write(file, "a new workbook");
        file.commit();
    }
    EXPECT_EQ(testsupport::read_bytes(target), "a new workbook");
}

TEST_F(SaveFileTest, AFailedCheckOfTheWrittenFileLeavesTheTargetAsItWas) {
    const fs::path target = dir.file("out.xlsx");
    testsupport::write_bytes(target, "the older file");
    fs::path checked;
    {
        io::SaveFile file(target);
        write(file, "a broken workbook");
        EXPECT_THROW(file.commit([&](const fs::path& written) {
            checked = written;
            // The check reads the whole file, as it stands on the disk.
            EXPECT_EQ(testsupport::read_bytes(written), "a broken workbook");
            throw std::runtime_error("does not read back");
        }),
                     std::runtime_error);
    }
    EXPECT_NE(checked, target);
    EXPECT_EQ(testsupport::read_bytes(target), "the older file");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.xlsx"});
}

// Names at the file systems' limit of 255 bytes, in one- and two-byte letters: the temporary
// name must fit too, and stay valid UTF-8. (Not on Windows, whose paths of more than 260
// characters need a long-path prefix that the tests' folders do not take.)
#ifndef _WIN32
TEST_F(SaveFileTest, AnyNameTheFileSystemTakesCanBeReplaced) {
    for (const std::string& name : {std::string(250, 'a') + ".xlsx", [] {
                                        std::string text;
                                        for (int i = 0; i < 125; ++i) text += "\xC3\xBC";
                                        return text + ".xlsx";
                                    }()}) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir.path() / corvenna::path_from_text(name);
        testsupport::write_bytes(target, "the older file");
        io::SaveFile file(target);
        write(file, "a new workbook");
        for (const std::string& during : names_in(dir.path())) {
            EXPECT_LE(during.size(), 255u) << during;
        }
        file.commit();
        EXPECT_EQ(testsupport::read_bytes(target), "a new workbook");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
        fs::remove(target);
    }
}
#endif

// A temporary file of this naming whose process has ended (killed where no handler runs) is
// removed by the next save beside it; one of a running process, and anything else, stays.
TEST_F(SaveFileTest, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
    const fs::path target = dir.file("out.xlsx");
    const std::string own = std::to_string(io::process_id());
    const std::vector<std::string> kept = {
        ".out.xlsx.corvenna-" + own + "-1-2.tmp",  // a save of this process in progress
        ".out.xlsx.corvenna-notes.tmp",            // not of the naming
        ".other.xlsx.corvenna-999999999-1-2.tmp",  // another output's
        "out.xlsx.corvenna-999999999-1-2.tmp",     // not hidden: not ours
        ".out.xlsx.corvenna-999999999-1-2.tmp.keep",
    };
    const std::vector<std::string> stale = {".out.xlsx.corvenna-999999999-1-2.tmp",
                                            ".out.xlsx.corvenna-999999998-77-0.tmp"};
    for (const auto& list : {kept, stale}) {
        for (const std::string& name : list) testsupport::write_bytes(dir.file(name), "old");
    }
    io::SaveFile file(target);
    write(file, "a new workbook");
    file.commit();
    std::vector<std::string> expected = kept;
    expected.push_back("out.xlsx");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
}

#ifndef _WIN32
TEST_F(SaveFileTest, TheReplacedFileKeepsItsModeAndALinkStaysALink) {
    const fs::path real_folder = dir.path() / "real";
    fs::create_directory(real_folder);
    const fs::path real = real_folder / "Tower combined.xlsx";
    const fs::path link = dir.file("link.xlsx");
    const fs::path link_to_link = dir.file("link to link.xlsx");
    fs::create_symlink(fs::path("real") / "Tower combined.xlsx", link);  // relative
    fs::create_symlink(link, link_to_link);                              // absolute
    const struct {
        const char* what;
        fs::path target;
        fs::perms mode;
    } cases[] = {
        {"a private file", real, fs::perms::owner_read | fs::perms::owner_write},
        {"a file the group may read", real,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"through a relative link", link, fs::perms::owner_read | fs::perms::owner_write},
        {"through a chain of links", link_to_link,
         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_bytes(real, "the older file");
        fs::permissions(real, c.mode);
        io::SaveFile file(c.target);
        write(file, std::string("new: ") + c.what);
        file.commit();
        EXPECT_EQ(testsupport::read_bytes(real), std::string("new: ") + c.what);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, c.mode);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_symlink(link_to_link));
        EXPECT_EQ(names_in(real_folder), std::vector<std::string>{"Tower combined.xlsx"});
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"link to link.xlsx", "link.xlsx", "real"}));
    }
}

// A target with other hard links is replaced by one rename, as QSaveFile does: the target's name
// then leads to the new file, and the other names keep the older file, whole. Writing into the
// shared file instead would leave every name with half a workbook after a kill or a full disk.
TEST_F(SaveFileTest, TheOtherNamesOfAHardLinkedTargetKeepTheOlderFile) {
    const fs::path target = dir.file("Tower combined.xlsx");
    const fs::path other = dir.file("copy for the report.xlsx");
    testsupport::write_bytes(target, "the older file");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(target, other);
    ASSERT_EQ(fs::hard_link_count(target), 2u);

    io::SaveFile file(target);
    write(file, "the new file");
    file.commit();
    EXPECT_EQ(testsupport::read_bytes(target), "the new file");
    EXPECT_EQ(testsupport::read_bytes(other), "the older file");
    EXPECT_EQ(fs::hard_link_count(target), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 1u);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif
