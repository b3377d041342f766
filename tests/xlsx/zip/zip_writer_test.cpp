#include "xlsx/zip/zip_writer.h"

#include <gtest/gtest.h>

#include "io/io_error.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/zip/zip_reader.h"

namespace {

TEST(ZipWriter, WritesEntriesAndReplacesTheTargetOnCommit) {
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

}  // namespace
