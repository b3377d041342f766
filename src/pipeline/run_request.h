// Turns the three path texts a user typed into a checked run request, shared by both front ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pipeline {

/// Trims surrounding white space, then double quotes at either end, then single quotes.
std::string clean_path_text(std::string_view text);

/// The problems of the three cleaned texts, in order: an empty field, an input that names no
/// existing regular file, an output text without a file-name part.
std::vector<std::string> input_problems(const std::string& saf, const std::string& forces,
                                        const std::string& out);

/// Forces the ".xlsx" extension (any case kept when already .xlsx). Nothing when the text has
/// no file-name part (a bare root, "." or a text ending in a separator).
std::optional<std::filesystem::path> force_xlsx_extension(const std::string& out);

/// True when both name the same file once made absolute with links resolved (on Windows
/// without regard to letter case).
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

/// Suggested output beside the SAF file: "Tower.xlsx" → "Tower_Combined.xlsx"; nothing for "".
std::optional<std::filesystem::path> suggested_output(const std::string& saf_text);

/// What kind of problem stopped a run before it started.
enum class RefusalKind {
    invalid_input,     ///< empty fields, missing inputs: the user corrects the fields
    overwrites_input,  ///< the output would replace one of the inputs
    folder_failed,     ///< the output folder could not be created
};

/// A problem that stops a run before it starts: its kind, and the dialog title and text to show.
struct RequestRefusal {
    RefusalKind kind = RefusalKind::invalid_input;
    std::string title;
    std::string message;
};

/// A run request that passed every check.
struct RunRequest {
    std::filesystem::path saf;
    std::filesystem::path forces;
    std::filesystem::path out;
};

/// Result of checking: either a request or a refusal.
struct RequestCheck {
    std::optional<RunRequest> request;
    std::optional<RequestRefusal> refusal;
};

/// Cleans and checks the three texts, forces ".xlsx", refuses an output equal to either input
/// and creates a missing output folder (with every missing folder above it).
RequestCheck prepare_run_request(std::string_view saf_text, std::string_view forces_text,
                                 std::string_view out_text);

}  // namespace pipeline
