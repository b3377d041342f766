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
/// string, loaded it holds the values and table ranges that a load of the input reads, and a
/// second save writes as many text cells. Throws Finding.
void convert_shared_strings(std::string_view input);

/// Runs a whole conversion (pipeline::run_pipeline) of the input as the SAF workbook with a small
/// member forces workbook of two members, two combinations (the second flagged) and three
/// sections. Then checks the combined workbook: it loads, holds the result sheet with a row per
/// force row written, has lost the combination sheet and kept every other sheet, keeps no inline
/// string, and every worksheet reads with the row reader. Throws Finding.
void convert(std::string_view input);

// The part-level targets: each takes one part's bytes (no package around them), fails clearly
// or succeeds, and checks what it made of them. Each throws Finding.

/// A worksheet part as the workbook loader reads it; saved and loaded again, the same rows and
/// cells, and a second save writes the same part.
void sheet_data(std::string_view input);

/// A worksheet part as the streaming row reader reads it, with one parser and in small segments
/// (the same rows or failure); the workbook loader reads the same cells or fails in the same
/// words.
void sheet_rows(std::string_view input);

/// A worksheet part loaded and written with every text cell in shared-string form; read through
/// the shared strings it was written with, every cell holds what went in.
void sheet_shared_strings(std::string_view input);

/// A shared-string part; written as a save writes one, it reads back the same texts.
void shared_strings(std::string_view input);

/// A relationships part; written, and with a relationship added and removed again, it reads back
/// what it should.
void relationships(std::string_view input);

/// The content types with an Override set and removed and a Default ensured: a part that says so.
void content_types(std::string_view input);

/// The workbook part with each sheet removed and one added: views on sheets that are there,
/// sheet ids apart.
void workbook_part(std::string_view input);

/// A table part over a fixed worksheet, its range set: a table that Excel opens.
void table(std::string_view input);

/// The member forces reader on the rows of a row script (rows_script.h).
void member_force_rows(std::string_view input);

/// The raw bytes of a ZIP package: its directory, every entry read whole and in small chunks
/// alike, the map of the workbook's parts.
void zip(std::string_view input);

struct Target {
    std::string name;  ///< its program is fuzz_{name}; its corpus folders are named so
    void (*run)(std::string_view input);
};

/// Every target: the whole-package ones first.
const std::vector<Target>& targets();

}  // namespace fuzzing
