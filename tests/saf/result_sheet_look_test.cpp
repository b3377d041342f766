// The result sheet as an engineer sees it on opening or printing the workbook: columns wide
// enough for every header and the usual values, the header row frozen, the table style kept,
// numbers to three decimals, printed one page wide with the header on every page, and the
// workbook opening on it. LibreOffice renders it into PDFs and images (left in the build
// folder's screenshots/ to look at).
#include "saf/result_sheet_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "saf/result_sheet.h"
#include "saf_workbooks.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

double characters(std::string_view text) {
    return static_cast<double>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST(ResultColumnWidths, FitHeadersNamesAndNumbers) {
    const std::size_t MEMBER = saf::result_column(saf::ResultSource::member_label) - 1;
    const std::size_t LOAD_CASE = saf::result_column(saf::ResultSource::load_case_name) - 1;
    constexpr double MAX_TEXT = 40;  // a longer name is cut off in view only
    struct Case {
        std::string label;
        std::string load_case;
    };
    const std::vector<Case> cases = {
        {"M1", "LC1"},
        {"Girder North 12 Level 3", "1.35 Dead + 1.5 Live + 0.9 Wind"},
        {"Träger Ost Öffnung Ü ø12 Ä Süd", "Kombination Ständig Übergang ÄÖÜ"},
        {std::string(120, 'M'), std::string(90, 'L')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> widths =
            saf::result_column_widths({"M2", c.label}, {{1, "LC2"}, {2, c.load_case}});
        ASSERT_EQ(widths.size(), saf::RESULT_COLUMNS.size());
        for (std::size_t i = 0; i < widths.size(); ++i) {
            SCOPED_TRACE(saf::RESULT_COLUMNS[i].header);
            // The header and the table's filter button beside it.
            EXPECT_GE(widths[i], characters(saf::RESULT_COLUMNS[i].header) + 2);
            EXPECT_LE(widths[i], MAX_TEXT + 2);
        }
        // A name fits up to the limit; its characters count, not its bytes.
        for (const auto& [column, name] : {std::pair{MEMBER, c.label}, {LOAD_CASE, c.load_case}}) {
            const double wanted = std::min(characters(name), MAX_TEXT);
            EXPECT_GE(widths[column], wanted);
            EXPECT_LE(widths[column],
                      std::max(wanted, characters(saf::RESULT_COLUMNS[column].header) + 3) + 1);
        }
        // A number in the General format shows up to 11 characters.
        for (const std::string_view header : {"Section at [m]", "N [kN]", "Vy [kN]", "Vz [kN]",
                                              "Mx [kNm]", "My [kNm]", "Mz [kNm]"}) {
            SCOPED_TRACE(header);
            const std::uint32_t column = saf::result_column(std::string(header).c_str());
            ASSERT_GT(column, 0u);
            EXPECT_GE(widths[column - 1], 12);
        }
    }
}

TEST(ResultSheetLook, EveryHeaderReadsInFullWhenLibreOfficeRendersTheSheet) {
    const fs::path pdftotext = "/usr/bin/pdftotext";
    const fs::path pdftoppm = "/usr/bin/pdftoppm";
    if (!checks::libreoffice_available() || !fs::exists(pdftotext) || !fs::exists(pdftoppm))
        GTEST_SKIP() << "needs LibreOffice and poppler-utils (scripts/install-deps.sh)";

    testsupport::TempDir dir;
    const std::string girder = "Girder North 12";
    const std::string combination = "1.35 Dead + 1.5 Live";
    xlsx::Workbook wb = saftest::load_sheets(
        dir, {saftest::sheet("StructuralCurveMember",
                             {{"Name", "Length [m]"}, {girder, 4.0}, {"M2", 2.5}})});
    std::vector<saftest::ForceSpec> rows;
    for (std::int64_t lc = 1; lc <= 2; ++lc) {
        for (std::int64_t sec = 1; sec <= 5; ++sec) {
            rows.push_back({girder, lc, sec, -1234.567890123 * static_cast<double>(sec)});
            rows.push_back({"M2", lc, sec, 0.000123456789 * static_cast<double>(sec)});
        }
    }
    const forces::MemberForceTable table = saftest::force_table(rows);
    saf::append_result_internal_force_sheet(wb, table, {{girder, 4.0}, {"M2", 2.5}},
                                            {{1, "LComb1"}, {2, combination}});
    // The result sheet alone: the PDF's only page.
    wb.delete_sheet("StructuralCurveMember");
    const fs::path saved = saftest::save(wb, dir, "Result sheet.xlsx");

    const std::string sheet_xml = checks::entry_text(saved, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet_xml.find(
                  R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"),
              std::string::npos);
    EXPECT_NE(sheet_xml.find(R"(customWidth="1")"), std::string::npos);
    const auto tables = checks::entry_names(saved);
    const auto table_part = std::find_if(tables.begin(), tables.end(), [](const std::string& e) {
        return e.starts_with("xl/tables/");
    });
    ASSERT_NE(table_part, tables.end());
    EXPECT_NE(
        checks::entry_text(saved, *table_part).find(R"(<tableStyleInfo name="TableStyleMedium2")"),
        std::string::npos);
    EXPECT_TRUE(checks::validates_against_schemas(saved));
    EXPECT_TRUE(checks::package_consistent(saved));

    const fs::path pdf = checks::render_pdf_with_libreoffice(saved, dir.file("pdf"));
    ASSERT_FALSE(pdf.empty());
    // A text that does not fit its column is cut off at the next filled cell, in the PDF's text
    // as on screen ("Load combiCombinatio").
    const auto text = testsupport::run_program(pdftotext, {"-layout", pdf.string(), "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    for (const std::string& header : saf::result_headers()) {
        EXPECT_NE(text.out.find(header), std::string::npos) << header << " in:\n" << text.out;
    }
    EXPECT_NE(text.out.find(girder), std::string::npos);
    EXPECT_NE(text.out.find(combination), std::string::npos);

    const fs::path image = fs::path(CORVENNA_SCREENSHOT_DIR) / "result-sheet";
    fs::create_directories(image.parent_path());
    fs::remove(image.string() + ".png");
    const auto png = testsupport::run_program(
        pdftoppm, {"-png", "-r", "80", "-singlefile", pdf.string(), image.string()});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    const std::string bytes = testsupport::read_bytes(image.string() + ".png");
    EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n"));
}

// The text of each page of `pdf`, as pdftotext lays it out.
std::vector<std::string> page_texts(const fs::path& pdf, int pages) {
    std::vector<std::string> texts;
    for (int page = 1; page <= pages; ++page) {
        const std::string number = std::to_string(page);
        const auto text = testsupport::run_program(
            "/usr/bin/pdftotext", {"-layout", "-f", number, "-l", number, pdf.string(), "-"});
        EXPECT_EQ(text.exit_code, 0) << text.err;
        texts.push_back(text.out);
    }
    return texts;
}

TEST(ResultSheetLook, OpensOnTheResultsAndPrintsThemOnePageWideWithTheHeaderOnEveryPage) {
    const fs::path pdfinfo = "/usr/bin/pdfinfo";
    const fs::path pdftoppm = "/usr/bin/pdftoppm";
    if (!checks::libreoffice_available() || !fs::exists(pdfinfo) || !fs::exists(pdftoppm) ||
        !fs::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "needs LibreOffice and poppler-utils (scripts/install-deps.sh)";

    // 3 members, 40 combinations, 5 sections: 600 rows, far more than a page holds.
    testsupport::TempDir dir;
    const std::vector<std::string> members = {"Girder North 12", "M2", "M3"};
    xlsx::Workbook wb = saftest::load_sheets(
        dir,
        {saftest::sheet(
            "StructuralCurveMember",
            {{"Name", "Length [m]"}, {members[0], 4.0}, {members[1], 2.5}, {members[2], 3.0}})});
    std::vector<saftest::ForceSpec> rows;
    saf::CombinationLookup combinations;
    for (std::int64_t lc = 1; lc <= 40; ++lc) {
        combinations[lc] = "LComb" + std::to_string(lc);
        for (std::int64_t sec = 1; sec <= 5; ++sec) {
            for (const std::string& member : members) {
                rows.push_back({member, lc, sec, -151.91121586160003 * static_cast<double>(sec)});
            }
        }
    }
    const forces::MemberForceTable table = saftest::force_table(rows);
    saf::append_result_internal_force_sheet(
        wb, table, {{members[0], 4.0}, {members[1], 2.5}, {members[2], 3.0}}, combinations);
    const fs::path saved = saftest::save(wb, dir, "Printed results.xlsx");
    EXPECT_TRUE(checks::validates_against_schemas(saved));
    EXPECT_TRUE(checks::package_consistent(saved));

    // It opens on the results, whose tab alone is selected (the first sheet's was).
    const std::string book = checks::entry_text(saved, "xl/workbook.xml");
    EXPECT_NE(book.find(R"(activeTab="1")"), std::string::npos) << book;
    EXPECT_NE(
        book.find(
            R"(<definedName name="_xlnm.Print_Titles" localSheetId="1">'ResultInternalForce1D'!$1:$1</definedName>)"),
        std::string::npos)
        << book;
    const std::string members_xml =
        checks::entry_text(saved, testsupport::sheet_part(saved, "StructuralCurveMember"));
    const std::string results_xml =
        checks::entry_text(saved, testsupport::sheet_part(saved, saf::RESULT_SHEET_NAME));
    EXPECT_EQ(members_xml.find("tabSelected"), std::string::npos);
    EXPECT_NE(results_xml.find(R"(<sheetView tabSelected="1")"), std::string::npos);
    EXPECT_NE(
        results_xml.find(R"(<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0"/>)"),
        std::string::npos);
    // The cells keep their full precision: only their look is rounded.
    EXPECT_NE(results_xml.find("<v>-151.91121586160003</v>"), std::string::npos);

    const fs::path pdf = checks::print_pdf_with_libreoffice(saved, dir.file("pdf"));
    ASSERT_FALSE(pdf.empty());
    const auto info = testsupport::run_program(pdfinfo, {"-f", "1", "-l", "100", pdf.string()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    int pages = 0;
    std::vector<std::pair<double, double>> sizes;
    for (std::istringstream in(info.out); !in.eof();) {
        std::string line;
        std::getline(in, line);
        if (line.starts_with("Pages:")) pages = std::stoi(line.substr(6));
        double width = 0, height = 0;
        int page = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &width, &height) == 3)
            sizes.emplace_back(width, height);
    }
    const std::vector<std::string> texts = page_texts(pdf, pages);
    // The member sheet's one page, then the results on several, each landscape, holding every
    // column under the repeated header.
    ASSERT_GE(pages, 3) << info.out;
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(pages)) << info.out;
    int result_pages = 0;
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::string& text = texts[static_cast<std::size_t>(page)];
        if (text.find("Length [m]") != std::string::npos) continue;  // the member sheet
        ++result_pages;
        EXPECT_GT(sizes[static_cast<std::size_t>(page)].first,
                  sizes[static_cast<std::size_t>(page)].second);
        for (const std::string& header : saf::result_headers()) {
            EXPECT_NE(text.find(header), std::string::npos) << header << " in:\n" << text;
        }
        EXPECT_EQ(text.find("151.9112"), std::string::npos) << text;
    }
    EXPECT_EQ(result_pages, pages - 1);
    EXPECT_GE(result_pages, 2);
    EXPECT_NE(texts[1].find("-151.911"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("-303.822"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("1.000"), std::string::npos) << texts[1];  // a position

    const fs::path image = fs::path(CORVENNA_SCREENSHOT_DIR) / "result-sheet-printed";
    fs::create_directories(image.parent_path());
    fs::remove(image.string() + ".png");
    // The last page, to look at: the header repeated above the last rows.
    const std::string last = std::to_string(pages);
    const auto png = testsupport::run_program(
        pdftoppm,
        {"-png", "-r", "90", "-f", last, "-l", last, "-singlefile", pdf.string(), image.string()});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    EXPECT_TRUE(testsupport::read_bytes(image.string() + ".png").starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
