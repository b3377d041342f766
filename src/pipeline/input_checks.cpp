#include "pipeline/input_checks.h"

#include <array>
#include <vector>

#include "common/format.h"
#include "forces/forces_file.h"
#include "pipeline/progress.h"
#include "saf/result_sheet.h"
#include "saf/sheet_names.h"
#include "xlsx/errors.h"

namespace pipeline {

namespace {

constexpr std::array<const char*, 3> REQUIRED_SAF_SHEETS = {
    saf::MEMBER_SHEET, saf::COMBINATION_SHEET, saf::LOAD_CASE_SHEET};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    return out;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

std::string describe_read_failure(const std::filesystem::path& path, const std::string& role,
                                  const io::IoError& error) {
    return "The " + role + " could not be read:\n\n    " + corvenna::path_text(path) + "\n\n" +
           error.system_text();
}

// Runs one reader call on an input, turning the two failures a user can act on into an
// InputFileError; every other failure passes on unchanged.
template <typename Read>
auto read_input(const std::filesystem::path& path, const std::string& role, Read read) {
    try {
        return read();
    } catch (...) {
        detail::rethrow_as_input_error(std::current_exception(), path, role);
    }
}

}  // namespace

void detail::rethrow_as_input_error(std::exception_ptr failure, const std::filesystem::path& path,
                                    const std::string& role) {
    try {
        std::rethrow_exception(failure);
    } catch (const xlsx::NotZipError&) {
        // Also a damaged part: "the copy is truncated or corrupted" is the guidance for it.
        throw InputFileError(detail::describe_unreadable_file(path, role));
    } catch (const io::IoError& error) {
        throw InputFileError(describe_read_failure(path, role, error));
    }
}

xlsx::Workbook detail::safe_load_workbook(const std::filesystem::path& path,
                                          const std::string& role) {
    return read_input(path, role, [&] { return xlsx::Workbook::load(path); });
}

std::string detail::describe_unreadable_file(const std::filesystem::path& path,
                                             const std::string& role) {
    return "The " + role + " could not be opened as an Excel file:\n\n    " +
           corvenna::path_text(path) +
           "\n\nThe file has an .xlsx name but its contents are not a valid Excel workbook. The "
           "usual causes are:\n\n"
           "  - It is a cloud placeholder (OneDrive / Dropbox / SharePoint) that has not finished "
           "downloading. Open the folder and make sure the file shows as available offline, not "
           "online-only.\n"
           "  - It is still open in Excel or RISA, or the export had not finished writing when it "
           "was selected.\n"
           "  - It was saved in an older XML spreadsheet format but given an .xlsx extension. "
           "Open it in Excel and use File > Save As > Excel Workbook (.xlsx).\n"
           "  - The copy is truncated or corrupted.\n\n"
           "Try opening the file in Excel first. If Excel also refuses it or offers to repair it, "
           "re-export it from RISA-3D.";
}

xlsx::Workbook preflight_checks(const std::filesystem::path& saf_path,
                                const std::filesystem::path& forces_path,
                                const corvenna::StatusCallback& status_cb) {
    if (status_cb) status_cb(std::string(stage_title(Stage::checking_inputs)) + "...");

    // The SAF input is checked completely before the forces file is opened, so that when both
    // are wrong the user hears about the SAF file only.
    xlsx::Workbook saf = detail::safe_load_workbook(saf_path, SAF_ROLE);
    const std::vector<std::string> saf_sheets = saf.sheet_names();
    std::vector<std::string> missing;
    for (const char* name : REQUIRED_SAF_SHEETS) {
        if (!contains(saf_sheets, name)) missing.emplace_back(name);
    }
    if (!missing.empty()) {
        throw InputFileError("The RISA SAF file is missing sheet(s) this tool needs:\n\n    " +
                             joined(missing) + "\n\nFound instead: " + joined(saf_sheets) +
                             "\n\nMake sure this is the SAF export from RISA-3D (File > Export > "
                             "SAF), not another spreadsheet.");
    }

    // Every worksheet that the run writes back is read here, so that a malformed part is
    // reported by the checks and never fails the run later on. A result sheet of an earlier run
    // is only ever deleted, so it is not read. The sheets' parts are inflated here, so a damaged
    // one is the SAF file's fault.
    read_input(saf_path, SAF_ROLE, [&] {
        saf.read_worksheets(saf.sheet_name_ignoring_case(saf::RESULT_SHEET_NAME).value_or(""));
    });

    // Only the names are needed here; the light open closes the package before it returns.
    const std::vector<std::string> forces_sheets = read_input(
        forces_path, FORCES_ROLE, [&] { return xlsx::Workbook::read_sheet_names(forces_path); });
    if (!forces::choose_forces_sheet(forces_sheets)) {
        throw InputFileError("The " + std::string(FORCES_ROLE) + " has no '" +
                             std::string(forces::FORCES_SHEETS[0]) +
                             "' sheet.\n\nFound instead: " + joined(forces_sheets) +
                             "\n\nExport it from RISA-3D using File > Export > Excel File > "
                             "Export an Individual RISA Result Section > Member Forces.");
    }

    if (status_cb) status_cb("  Input files look OK.");
    return saf;
}

}  // namespace pipeline
