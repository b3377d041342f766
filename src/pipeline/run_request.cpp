#include "pipeline/run_request.h"

#include <cwctype>
#include <optional>
#include <string>
#include <system_error>

#include "common/format.h"
#include "common/text.h"
#include "forces/forces_file.h"
#include "io/file_system.h"

namespace pipeline {

namespace {

namespace fs = std::filesystem;

constexpr const char* INVALID_INPUT_TITLE = "Missing or invalid input";
constexpr const char* OVERWRITE_SAF_TITLE = "Cannot overwrite the SAF file";
const std::string OVERWRITE_FORCES_TITLE =
    std::string("Cannot overwrite the ") + forces::FORCES_FILE;
constexpr const char* FOLDER_TITLE = "Cannot create folder";

// The problem with an input path, if any: nothing there, or something that is no file (a folder,
// a FIFO, which a reading would wait on forever, a device).
std::optional<std::string> input_path_problem(const std::string& role, const std::string& text) {
    std::error_code ec;
    const fs::file_status status = fs::status(corvenna::path_from_text(text), ec);
    if (fs::is_regular_file(status)) return std::nullopt;
    if (fs::exists(status)) return role + " is not a regular file:\n  " + text;
    return role + " does not exist:\n  " + text;
}

// A path a user cannot mean as an output file: nothing after the last separator, or a name
// that only steps through folders.
bool has_file_name(const fs::path& path) {
    const fs::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Absolute with links resolved; for a path that cannot be resolved, its absolute, normal form.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec) out = fs::absolute(path, ec).lexically_normal();
    return out;
}

std::string overwrite_message(const char* role) {
    return std::string("The output path is the same as the input ") + role +
           ". Choose a different output filename so your original RISA export isn't "
           "overwritten.";
}

RequestCheck refused(RefusalKind kind, std::string title, std::string message) {
    return RequestCheck{std::nullopt, RequestRefusal{kind, std::move(title), std::move(message)}};
}

}  // namespace

std::string clean_path_text(std::string_view text) {
    text = corvenna::trim_if(text, corvenna::is_space);
    text = corvenna::trim_if(text, [](char c) { return c == '"'; });
    text = corvenna::trim_if(text, [](char c) { return c == '\''; });
    return std::string(text);
}

std::vector<std::string> input_problems(const std::string& saf, const std::string& forces,
                                        const std::string& out) {
    std::vector<std::string> problems;
    if (saf.empty()) {
        problems.emplace_back("Please select the RISA SAF file.");
    } else if (auto problem = input_path_problem("SAF file", saf)) {
        problems.push_back(std::move(*problem));
    }
    if (forces.empty()) {
        problems.push_back(std::string("Please select the ") + forces::FORCES_FILE + ".");
    } else if (auto problem = input_path_problem(forces::FORCES_FILE_SHORT, forces)) {
        problems.push_back(std::move(*problem));
    }
    if (out.empty()) {
        problems.emplace_back("Please choose where to save the combined SAF file.");
    } else if (!has_file_name(corvenna::path_from_text(out))) {
        problems.push_back(
            "The output path names a folder, not a file. Please add a file name such as "
            "Combined_SAF.xlsx:\n  " +
            out);
    }
    return problems;
}

std::optional<fs::path> force_xlsx_extension(const std::string& out) {
    fs::path path = corvenna::path_from_text(out);
    if (!has_file_name(path)) return std::nullopt;
    if (!equals_ignoring_ascii_case(corvenna::path_text(path.extension()), ".xlsx")) {
        path.replace_extension(".xlsx");
    }
    return path;
}

bool same_file_path(const fs::path& a, const fs::path& b) {
    // An existing file reached through two different spellings (a hard link, a case-insensitive
    // file system) is the same file even when the texts differ.
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;

    const fs::path left = resolved(a);
    const fs::path right = resolved(b);
#ifdef _WIN32
    const std::wstring& l = left.native();
    const std::wstring& r = right.native();
    if (l.size() != r.size()) return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (std::towlower(l[i]) != std::towlower(r[i])) return false;
    }
    return true;
#else
    return left == right;
#endif
}

std::optional<fs::path> suggested_output(const std::string& saf_text) {
    if (saf_text.empty()) return std::nullopt;
    fs::path saf = corvenna::path_from_text(saf_text);
    // "models/Tower/" names the folder's own name, as a path library that drops the trailing
    // separator reads it.
    if (!saf.has_filename() && saf.has_parent_path()) saf = saf.parent_path();
    fs::path name = saf.stem();
    name += "_Combined.xlsx";
    return saf.parent_path() / name;
}

RequestCheck prepare_run_request(std::string_view saf_text, std::string_view forces_text,
                                 std::string_view out_text) {
    const std::string saf = clean_path_text(saf_text);
    const std::string forces = clean_path_text(forces_text);
    const std::string out = clean_path_text(out_text);

    const std::vector<std::string> problems = input_problems(saf, forces, out);
    if (!problems.empty()) {
        std::string message;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (i > 0) message += "\n\n";
            message += problems[i];
        }
        return refused(RefusalKind::invalid_input, INVALID_INPUT_TITLE, message);
    }

    RunRequest request{corvenna::path_from_text(saf), corvenna::path_from_text(forces),
                       *force_xlsx_extension(out)};
    if (same_file_path(request.saf, request.out)) {
        return refused(RefusalKind::overwrites_input, OVERWRITE_SAF_TITLE,
                       overwrite_message("SAF file"));
    }
    // Overwriting the forces export would lose the user's data just the same.
    if (same_file_path(request.forces, request.out)) {
        return refused(RefusalKind::overwrites_input, OVERWRITE_FORCES_TITLE,
                       overwrite_message(forces::FORCES_FILE));
    }

    // A folder that cannot be made is refused now, before any work; the ones made for that are
    // removed again at once, and the save makes them when it writes: a run that fails before
    // leaves no folders behind.
    const fs::path folder = request.out.parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        const fs::path outermost = io::make_folders(folder, ec);
        // A file in the folder's place is not reported by every library as a failure.
        if (!ec && !fs::is_directory(folder, ec)) {
            ec = std::make_error_code(std::errc::not_a_directory);
        }
        io::remove_made_folders(folder, outermost);
        if (ec) {
            return refused(RefusalKind::folder_failed, FOLDER_TITLE,
                           ec.message() + ": " + corvenna::path_text(folder));
        }
    }
    return RequestCheck{std::move(request), std::nullopt};
}

}  // namespace pipeline
