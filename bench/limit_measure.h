// The physical limit of a conversion: the compression work that no converter of the same data
// can skip, timed with libdeflate at level 6 on one thread: inflating every part of both inputs
// once, plus deflating every part of the final output once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

/// Seconds of each repeat (wall and this thread's CPU time), and the byte counts that give the
/// measure its scale.
struct LimitMeasure {
    std::vector<double> inflate_seconds;     ///< per repeat: every deflated input part
    std::vector<double> deflate_seconds;     ///< per repeat: every output part at level 6
    std::vector<double> cpu_seconds;         ///< per repeat: CPU time of both, which other
                                             ///< processes on a busy machine inflate less
    std::uint64_t input_content_bytes = 0;   ///< both inputs, uncompressed
    std::uint64_t output_content_bytes = 0;  ///< the output, uncompressed
    std::uint64_t output_file_bytes = 0;     ///< the output file as the converter wrote it
    std::uint64_t output_zlib6_bytes = 0;    ///< every output part deflated by zlib at level 6

    /// Inflate plus deflate seconds of each repeat.
    std::vector<double> total_seconds() const;

    /// Adds the repeats of `later`, a measure of the same files.
    void append_repeats(const LimitMeasure& later);

    /// One line of numbers, and back: how a measure taken in a child process comes home.
    std::string to_text() const;
    static LimitMeasure from_text(const std::string& text);
};

/// Measures the limit `repeats` times for the two inputs and the output that a run left.
/// Buffers are filled before each timed call, so only the (de)compression itself is timed.
/// Throws naming a file that cannot be read.
LimitMeasure measure_limit(const std::vector<std::filesystem::path>& inputs,
                           const std::filesystem::path& output, int repeats);

}  // namespace bench
