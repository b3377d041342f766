// What each fuzz target does with one input, shared by the libFuzzer targets and by the replay
// test that runs the stored corpus in the normal test suite.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zip_bytes.h"

namespace fuzzing {

/// A fault the input revealed: a failure that is no clear message for the user (a library
/// error, an allocation failure, a message that does not name the file) or a broken output.
class Finding : public std::logic_error {
public:
    explicit Finding(const std::string& message) : std::logic_error(message) {}
};

/// Parts text: each line "@@ {entry name}" opens an entry whose content runs up to the line
/// break before the next such line (or to the end). Text before the first such line is ignored.
std::vector<ZipPart> parse_parts_text(std::string_view text);
/// The parts text of `parts`, which parse_parts_text reads back.
std::string parts_text(const std::vector<ZipPart>& parts);

/// The package an input stands for: a ZIP archive as it is, anything else read as parts text.
std::string package_from_input(std::string_view input);

/// Loads the input as a workbook, reads every sheet's cells and tables, saves it and loads the
/// saved copy. Returns normally when it works or fails with a clear message; throws Finding.
void load_workbook(std::string_view input);

/// Reads the input as a member forces workbook. Throws Finding.
void read_member_forces(std::string_view input);

/// Loads the input as a workbook and saves it with every text cell in shared-string form, then
/// checks the saved package: the shared-string part comes last, no worksheet keeps an inline
/// string, and a second save writes as many text cells. Throws Finding.
void convert_shared_strings(std::string_view input);

}  // namespace fuzzing
