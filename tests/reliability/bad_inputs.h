// The catalogue of bad inputs: the ways a user's file can be wrong (empty, no workbook, broken
// parts, impossible cells, lying ZIP headers, other file kinds), each built from a good
// libxlsxwriter workbook, with how a run on it must end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace badinput {

enum class Role { saf, forces };

/// How a run with the bad input in its role (and a good other input) must end.
enum class Outcome {
    not_a_workbook,  ///< InputFileError: the "could not be opened as an Excel file" guidance
    not_readable,    ///< InputFileError: "could not be read" with the system's text
    missing_sheet,   ///< InputFileError naming the missing sheet(s)
    clear_failure,   ///< another failure whose message names the file
    succeeds,        ///< the run completes; the input is odd but usable
};

struct BadInput {
    std::string name;  ///< what is wrong; also the file name stem
    Role role;
    std::function<void(const std::filesystem::path&)> write;
    Outcome outcome;
    /// Texts the message must hold besides the file's path and role (part, sheet, cell, reason);
    /// for a run that succeeds, nothing.
    std::vector<std::string> message;
    /// For a run that succeeds: the result rows it writes (of GOOD_FORCE_ROWS force rows).
    std::int64_t rows_written = 0;
};

/// Force rows of the good forces input: 3 members × 2 combinations × 5 sections.
inline constexpr std::int64_t GOOD_FORCE_ROWS = 30;

/// Every bad input, SAF and forces cases mixed.
const std::vector<BadInput>& catalogue();

/// The hostile inputs at full size (up to 50 MB on disk, some inflating to gigabytes): too large
/// and slow for the tests, they are what scripts/hostile-sweep.sh measures a run on.
const std::vector<BadInput>& sweep_catalogue();

/// The good SAF whose combination sheet (which a run deletes) or material sheet (which it keeps)
/// leads, through its relationships, to the first of `length` parts, each leading to the next.
void write_saf_with_part_chain(const std::filesystem::path& path, bool from_deleted_sheet,
                               std::size_t length);
/// The good SAF with `count` more worksheets ("Extra1", ...), each with a table of its own.
void write_saf_with_many_sheets(const std::filesystem::path& path, std::size_t count);

/// The good inputs the bad ones are made from: a small SAF model and its member forces.
void write_good_saf(const std::filesystem::path& path);
void write_good_forces(const std::filesystem::path& path);

}  // namespace badinput
