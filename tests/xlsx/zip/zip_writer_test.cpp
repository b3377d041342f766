#include "xlsx/zip/zip_writer.h"

#include <gtest/gtest.h>

#include "common/format.h"
#include "io/file_system.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/zip/zip_reader.h"

namespace {

TEST(ZipWriter, WritesEntriesThroughItsTemporaryFileAndReplacesTheTarget) {
    const testsupport::TempDir dir;
    const auto target = dir.path() / u8"out put \u00e4.xlsx";
    testsupport::write_bytes(target, "an older file");
    xlsx::ZipWriter writer(target);
    writer.add("a.xml", std::string(3 << 20, 'a'), xlsx::Compression::deflate);
    writer.add("b.xml", "<b/>", xlsx::Compression::store);
    writer.commit();

    const xlsx::ZipReader reader(target);
    EXPECT_EQ(reader.entry_names(), (std::vector<std::string>{"a.xml", "b.xml"}));
    EXPECT_EQ(reader.read("a.xml"), std::string(3 << 20, 'a'));
    EXPECT_EQ(reader.read("b.xml"), "<b/>");
    // Only the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ZipWriter, RefusesAPackageWithoutEntriesAndLeavesTheTarget) {
    const testsupport::TempDir dir;
    const auto target = dir.file("out.xlsx");
    testsupport::write_bytes(target, "an older file");
    {
        xlsx::ZipWriter writer(target);
        EXPECT_THROW(writer.commit(), io::IoError);
    }
    EXPECT_EQ(testsupport::read_bytes(target), "an older file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ZipWriter, AFolderThatRefusesNewFilesIsReportedByTheFileTheUserChose) {
    const testsupport::TempDir dir;
    const auto folder = dir.path() / u8"Ergebnisse \u00fc";
    const auto target = folder / u8"out put.xlsx";
    std::filesystem::create_directory(folder);
    // As a read-only folder refuses the temporary file beside the target.
    io::set_fault_hook([&](io::Operation op, const std::filesystem::path& path) {
        if (op == io::Operation::open_for_writing && path.parent_path() == folder) {
            throw io::IoError("Cannot create " + corvenna::path_text(path) + ": Permission denied",
                              "Permission denied");
        }
    });
    std::string message = "no failure";
    try {
        xlsx::ZipWriter writer(target);
    } catch (const io::IoError& error) {
        message = error.what();
        EXPECT_EQ(error.system_text(), "Permission denied");
    }
    io::set_fault_hook({});
    EXPECT_EQ(message, "Cannot write " + corvenna::path_text(target) +
                           ": cannot create a file in its folder " + corvenna::path_text(folder) +
                           ": Permission denied");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
