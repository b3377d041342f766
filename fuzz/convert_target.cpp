// The target on a whole conversion: the input is the SAF workbook, the member forces workbook a
// small one of its own, and the combined workbook is checked as a user's importer would meet it.
#include <algorithm>
#include <cctype>
#include <set>

#include "harness.h"
#include "pipeline/input_checks.h"
#include "pipeline/run_pipeline.h"
#include "saf/result_sheet.h"
#include "target_support.h"
#include "xlsx/package/package_map.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/workbook.h"

namespace fuzzing {

namespace {

constexpr std::string_view COMBINATION_SHEET = "StructuralLoadCombination";

// A run replaces a result sheet of an earlier run, whatever the case of its name.
bool is_result_sheet(std::string_view name) {
    constexpr std::string_view RESULT = saf::RESULT_SHEET_NAME;
    return std::equal(name.begin(), name.end(), RESULT.begin(), RESULT.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

std::string inline_text(std::string_view text) {
    return "<c t=\"inlineStr\"><is><t>" + std::string(text) + "</t></is></c>";
}

std::string number(double value) { return "<c><v>" + std::to_string(value) + "</v></c>"; }

// Members M1 and M2, combinations 1 and 2* (flagged), sections 1 to 3, in kips and kip-feet; a
// member's first row names its combination and member, as RISA-3D writes them.
std::string forces_sheet() {
    std::string rows = "<row>" + inline_text("Member Section Forces") + "</row><row>";
    for (const char* header : {"LC", "Member Label", "Sec", "Axial[k]", "y Shear[k]", "z Shear[k]",
                               "Torque[k-ft]", "y-y Moment[k-ft]", "z-z Moment[k-ft]"}) {
        rows += inline_text(header);
    }
    rows += "</row>";
    for (const char* combination : {"1", "2*"}) {
        for (const char* member : {"M1", "M2"}) {
            for (int section = 1; section <= 3; ++section) {
                rows += "<row>";
                rows += section == 1 ? inline_text(combination) + inline_text(member) : "<c/><c/>";
                rows += number(section);
                for (int force = 0; force < 6; ++force) rows += number(section * 1.5 - force);
                rows += "</row>";
            }
        }
    }
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

const std::filesystem::path& forces_file() {
    static const std::filesystem::path path = write_input(
        "@@ [Content_Types].xml\n"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)"
        R"(relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-)"
        R"(officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/)"
        R"(sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.)"
        R"(worksheet+xml"/></Types>)"
        "\n@@ _rels/.rels\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
        R"(relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"
        "\n@@ xl/workbook.xml\n"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="Sections" sheetId="1" r:id="rId1"/></sheets></workbook>)"
        "\n@@ xl/_rels/workbook.xml.rels\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
        R"(relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"
        "\n@@ xl/worksheets/sheet1.xml\n" +
            forces_sheet(),
        "member forces.xlsx");
    return path;
}

// Checks the combined workbook against the SAF workbook's sheets and the run's result.
void check_combined(const std::filesystem::path& combined,
                    const std::vector<std::string>& saf_sheets, const pipeline::RunResult& result) {
    expect_no_inline_strings(combined);
    xlsx::Workbook book = xlsx::Workbook::load(combined);
    const std::vector<std::string> names = book.sheet_names();
    const std::set<std::string> kept(names.begin(), names.end());
    expect(!kept.contains(std::string(COMBINATION_SHEET)),
           "the combined workbook keeps the combination sheet");
    for (const std::string& name : saf_sheets) {
        expect(name == COMBINATION_SHEET || is_result_sheet(name) || kept.contains(name),
               "the combined workbook lost the sheet '" + name + "'");
    }
    xlsx::Worksheet* sheet = book.find_sheet(saf::RESULT_SHEET_NAME);
    expect(sheet != nullptr, "the combined workbook has no result sheet");
    expect(sheet->extent().last_row == static_cast<std::uint32_t>(result.rows_written) + 1,
           "the result sheet holds another number of rows than the run wrote");
    // A chart or macro sheet of the input goes back as it came, and the row reader refuses it.
    for (const xlsx::SheetEntry& entry : xlsx::read_package_map(xlsx::ZipReader(combined)).sheets) {
        if (!entry.is_worksheet) continue;
        xlsx::read_sheet_rows(combined, entry.name,
                              [](std::uint32_t, std::span<const xlsx::StreamCell>) {});
    }
}

}  // namespace

void convert(std::string_view input) {
    const std::filesystem::path saf = write_input(input, "saf model.xlsx");
    const std::filesystem::path combined = scratch_file("combined model.xlsx");
    std::vector<std::string> saf_sheets;
    pipeline::RunResult result;
    bool converted = false;
    // Failures that the program words for the user name the input by its role, not its path.
    succeeds_or_fails_naming_path_or_role(path_text(saf), pipeline::SAF_ROLE, [&] {
        try {
            saf_sheets = xlsx::Workbook::read_sheet_names(saf);
            result =
                pipeline::run_pipeline(saf, forces_file(), combined, [](const std::string&) {});
            converted = true;
        } catch (const pipeline::InputFileError& error) {
            expect(std::string_view(error.what()).find(pipeline::SAF_ROLE) != std::string::npos,
                   std::string("a failure that does not name the SAF file: ") + error.what());
        }
    });
    if (!converted) return;
    try {
        check_combined(combined, saf_sheets, result);
    } catch (const Finding&) {
        throw;
    } catch (const std::exception& error) {
        throw Finding(std::string("the combined workbook cannot be read again: ") + error.what());
    }
}

}  // namespace fuzzing
