// The floor of a conversion on the cores the benchmark runs on: the three steps that no
// conversion of the same data skips, each alone, with the converter's own code: inflating the
// forces sheet, reading its rows (inflating and parsing them, nothing done with them) and
// deflating the output's largest part. Against the end-to-end time it shows what the rest of
// the conversion adds; against the core count, how far each step scales.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct FloorMeasure {
    std::vector<double> inflate_seconds;    ///< per repeat: the forces sheet, inflated
    std::vector<double> read_rows_seconds;  ///< per repeat: its rows, read
    std::vector<double> deflate_seconds;    ///< per repeat: the output's largest part, deflated

    /// One line of numbers, and back: how a measure taken in a child process comes home.
    std::string to_text() const;
    static FloorMeasure from_text(const std::string& text);
};

/// Measures each step `repeats` times for the forces workbook and the output a run left. Throws
/// naming a file that cannot be read.
FloorMeasure measure_floor(const std::filesystem::path& forces, const std::filesystem::path& output,
                           int repeats);

}  // namespace bench
