// What the targets share: the verdict on how a run ended, and the name under which the
// part-level targets read their input.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace fuzzing {

/// The file a part-level target's input stands for; every failure must name it. A blank and a
/// non-ASCII letter, as in the users' folders.
inline constexpr std::string_view INPUT_FILE = "fuzz input \xC3\xA9.xlsx";

/// Runs `action`; returns whether it succeeded. A failure is fine when it is one of the program's
/// own failures and its message names `file` (a missing-data sentence names no file by design);
/// anything else (a library exception, an allocation failure, a message without the file) throws
/// Finding.
bool succeeds_or_fails_clearly(std::string_view file, const std::function<void()>& action);

/// As succeeds_or_fails_clearly, for a reader that may name the file by the role it plays in a
/// run instead of its path: a failure whose message begins with "{role}: " names it too.
bool succeeds_or_fails_naming_path_or_role(std::string_view file, std::string_view role,
                                           const std::function<void()>& action);

/// Throws Finding(`what`) unless `holds`.
void expect(bool holds, const std::string& what);

/// A path as UTF-8 text, as messages write it.
std::string path_text(const std::filesystem::path& path);

/// A file of that name in the scratch folder of this process (a blank and a non-ASCII letter in
/// its name, as in the users' folders); it goes when the process ends.
std::filesystem::path scratch_file(const std::string& name);

/// Writes the package that a whole-package input stands for (package_from_input) to the scratch
/// file of that name; returns its path.
std::filesystem::path write_input(std::string_view input, const std::string& name);

/// Whether a cell among the rows of the worksheet part `worksheet` is an inline string; throws
/// FormatError when the part cannot be parsed.
bool holds_inline_string_cell(std::string_view worksheet);

/// Throws Finding when a worksheet of the package keeps an inline string.
void expect_no_inline_strings(const std::filesystem::path& package);

}  // namespace fuzzing
