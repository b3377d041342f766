// The three ways loading or saving fails, each with a message that names the file and part,
// and a save that never leaves half a file behind.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "io/file_system.h"
#include "support/fixtures.h"
#include "support/literal_package.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/workbook.h"

namespace {

using testsupport::TempDir;

std::string path_text(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Runs `action` and checks that it throws E with every one of `parts` in its message.
template <typename E>
void expect_failure(const std::function<void()>& action, const std::vector<std::string>& parts) {
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const E& e) {
        for (const std::string& part : parts) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                << "'" << part << "' not in: " << e.what();
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
    }
}

TEST(LoadFailure, ContentThatIsNoZipPackage) {
    TempDir dir;
    fixtures::write_workbook(dir.file("good.xlsx"), fixtures::saf_workbook());
    const std::string good = testsupport::read_bytes(dir.file("good.xlsx"));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.xlsx", ""},
        {"text.xlsx", "Name;Length\nM1;4\n"},
        {"truncated.xlsx", good.substr(0, good.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name);
        testsupport::write_bytes(path, c.bytes);
        expect_failure<xlsx::NotZipError>([&] { xlsx::Workbook::load(path); }, {path_text(path)});
        expect_failure<xlsx::NotZipError>([&] { xlsx::Workbook::read_sheet_names(path); },
                                          {path_text(path)});
    }
}

TEST(LoadFailure, OperatingSystemErrorsKeepTheSystemText) {
    TempDir dir;
    const auto missing = dir.file("missing.xlsx");
    try {
        xlsx::Workbook::load(missing);
        FAIL() << "no exception";
    } catch (const io::IoError& e) {
        EXPECT_EQ(e.system_text(), testsupport::file_not_found_text());
        EXPECT_NE(std::string(e.what()).find(path_text(missing)), std::string::npos) << e.what();
    }
    std::filesystem::create_directory(dir.file("folder.xlsx"));
    expect_failure<io::IoError>([&] { xlsx::Workbook::read_sheet_names(dir.file("folder.xlsx")); },
                                {path_text(dir.file("folder.xlsx"))});
}

// A workbook whose sheets' relationships (sheet name, relationship id) all lead to the one
// table part xl/tables/table1.xml.
literal::Parts table_shared_by(const std::vector<std::pair<std::string, std::string>>& uses) {
    std::vector<std::pair<std::string, std::string>> sheets;
    std::map<std::string, std::string> relationships;  // sheet → its relationships
    for (const auto& [sheet, id] : uses) {
        if (!relationships.contains(sheet)) sheets.emplace_back(sheet, "");
        relationships[sheet] +=
            R"(<Relationship Id=")" + id +
            R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/>)";
    }
    for (auto& [sheet, xml] : sheets) xml = literal::worksheet("");
    literal::Parts parts = literal::workbook(sheets);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        parts.emplace_back(
            "xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                relationships[sheets[i].first] + "</Relationships>");
    }
    parts.emplace_back(
        "xl/tables/table1.xml",
        R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" displayName="T" ref="A1:A2"><tableColumns count="1"><tableColumn id="1" name="A"/></tableColumns></table>)");
    return parts;
}

TEST(LoadFailure, ZipPackagesThatAreNoGoodWorkbook) {
    TempDir dir;
    const auto path = dir.file("bad.xlsx");
    const std::string broken_sheet = literal::worksheet(R"(<row r="1"><c r="A1"><v>1</v></row>)");
    const struct {
        const char* label;
        literal::Parts parts;
        std::vector<std::string> message;
    } cases[] = {
        {"no workbook at all", {{"readme.txt", "hello"}}, {"no workbook part"}},
        {"broken sheet XML",
         literal::one_sheet_workbook(broken_sheet),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): malformed XML at byte"}},
        {"sheet without sheetData",
         literal::one_sheet_workbook(
             R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)"),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): the worksheet has no sheetData element"}},
        {"second sheetData",
         literal::one_sheet_workbook(literal::worksheet(
             "", R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)")),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): the worksheet has more than one sheetData "
          "element"}},
        {"table part missing",
         literal::one_sheet_workbook(literal::worksheet(
             "", R"(<tableParts count="1"><tablePart r:id="rId7"/></tableParts>)")),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): table relationship 'rId7' leads nowhere"}},
        // The id leads to a part, but by a relationship of another kind: no table of the sheet.
        {"table named by a relationship of another kind",
         [] {
             literal::Parts parts = literal::one_sheet_workbook(literal::worksheet(
                 "", R"(<tableParts count="1"><tablePart r:id="rId7"/></tableParts>)"));
             parts.emplace_back(
                 "xl/worksheets/_rels/sheet1.xml.rels",
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable" Target="../tables/table1.xml"/></Relationships>)");
             parts.emplace_back(
                 "xl/tables/table1.xml",
                 R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" displayName="T" ref="A1:A2"><tableColumns count="1"><tableColumn id="1" name="A"/></tableColumns></table>)");
             return parts;
         }(),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): table relationship 'rId7' leads nowhere"}},
        {"table part of two sheets",
         table_shared_by({{"Data", "rId1"}, {"More", "rId1"}}),
         {"table part xl/tables/table1.xml belongs to sheet 'Data' and to sheet 'More'"}},
        {"table part of one sheet twice",
         table_shared_by({{"Data", "rId1"}, {"Data", "rId2"}}),
         {"table part xl/tables/table1.xml belongs to sheet 'Data' twice"}},
        {"sheet without a name",
         literal::workbook({{"Data", literal::worksheet("")}, {"", literal::worksheet("")}}),
         {"a sheet of xl/workbook.xml (part xl/worksheets/sheet2.xml) has no name"}},
        {"two sheets of one name but for case",
         literal::workbook({{"Data", literal::worksheet("")}, {"DATA", literal::worksheet("")}}),
         {"sheets 'Data' and 'DATA' of xl/workbook.xml share a name"}},
        {"broken content types",
         [] {
             auto parts = literal::one_sheet_workbook(literal::worksheet(""));
             parts[0].second = "<Types";
             return parts;
         }(),
         {"[Content_Types].xml: malformed XML at byte"}},
        {"cell beyond XFD",
         literal::one_sheet_workbook(
             literal::worksheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")),
         {"sheet 'Data' (xl/worksheets/sheet1.xml): cell reference 'XFE1' in row 1 is not a cell"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        literal::write_package(path, c.parts);
        std::vector<std::string> message = c.message;
        message.push_back(path_text(path));
        // A worksheet is parsed when it is first used; its failures surface there.
        expect_failure<xlsx::FormatError>([&] { xlsx::Workbook::load(path).worksheets(); },
                                          message);
    }
}

TEST(LoadFailure, SheetMissingFromThePackage) {
    TempDir dir;
    const auto path = dir.file("bad.xlsx");
    auto parts = literal::one_sheet_workbook("");
    parts.pop_back();
    literal::write_package(path, parts);
    expect_failure<xlsx::FormatError>([&] { xlsx::Workbook::load(path); },
                                      {path_text(path), "xl/worksheets/sheet1.xml"});
    expect_failure<xlsx::FormatError>([&] { xlsx::Workbook::read_sheet_names(path); },
                                      {"xl/worksheets/sheet1.xml"});
}

TEST(ReadSheetNames, ListsSheetsInWorkbookOrder) {
    TempDir dir;
    const auto path = dir.file("saf.xlsx");
    fixtures::write_workbook(path, fixtures::saf_workbook());
    const auto names = xlsx::Workbook::read_sheet_names(path);
    EXPECT_EQ(names, xlsx::Workbook::load(path).sheet_names());
    EXPECT_EQ(names.front(), "StructuralMaterial");
    EXPECT_EQ(names.back(), "StructuralCurveAction");
}

class SaveFailure : public ::testing::Test {
protected:
    void TearDown() override { io::set_fault_hook({}); }

    std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(SaveFailure, AFailedReplaceLeavesThePreviousFileAndNoTemporaryFile) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    testsupport::write_bytes(out, "previous content");
    auto book = xlsx::Workbook::load(in);
    book.delete_sheet("StructuralCurveAction");
    const auto before = files_in(dir.path());
    io::set_fault_hook([](io::Operation op, const std::filesystem::path&) {
        if (op == io::Operation::replace_file) {
            throw io::IoError("Cannot replace out.xlsx: No space left on device",
                              "No space left on device");
        }
    });
    expect_failure<io::IoError>([&] { book.save(out); }, {"No space left on device"});
    EXPECT_EQ(testsupport::read_bytes(out), "previous content");
    EXPECT_EQ(files_in(dir.path()), before);

    io::set_fault_hook({});
    book.save(out);
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_EQ(checks::read_with_openpyxl(out).sheet_names, book.sheet_names());
}

TEST_F(SaveFailure, AMissingFolderIsAnIoErrorNamingIt) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    const auto book = xlsx::Workbook::load(in);
    const auto out = dir.path() / "no such folder" / "out.xlsx";
    expect_failure<io::IoError>([&] { book.save(out); }, {"no such folder"});
    EXPECT_FALSE(std::filesystem::exists(out.parent_path()));
}

TEST_F(SaveFailure, SavingOverTheLoadedFileWorks) {
    TempDir dir;
    const auto path = dir.file("saf.xlsx");
    fixtures::write_workbook(path, fixtures::saf_workbook());
    auto book = xlsx::Workbook::load(path);
    book.sheet("StructuralCurveMember").set_value(2, 1, std::string("renamed"));
    book.save(path, {.compression = xlsx::Compression::store});
    EXPECT_EQ(xlsx::Workbook::load(path).sheet("StructuralCurveMember").value(2, 1),
              corvenna::CellValue(std::string("renamed")));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::filesystem::path>{"saf.xlsx"}));
}

}  // namespace
