/*
 * Measures how long libdeflate needs to inflate the input packages and to deflate the parts of the
 * output again, and collects the byte counts beside it. measure_limit creates one slot per repeat,
 * and the two helpers add the time of each part to the slot of its repeat. Loading, buffer sizing
 * and the zlib comparison happen outside the stopwatch. The finished measure can be written as
 * text, read back in another process and extended with later repeats.
 */
#include "limit_measure.h"

#include <libdeflate.h>
#include <time.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "zip_parts.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the timed libdeflate calls and the zlib size, so both describe the same nominal level.
constexpr int LEVEL = 6;

// Lets unique_ptr release the C handle, also when an unreadable part makes the function throw.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Counts the calling thread alone, which is enough here because the timed calls do their work on
// that thread.
double thread_cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Wall and CPU time of one timed call, added to the repeat's sums on stop().
class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(thread_cpu_now()) {}
    // Adds to the sums and does not replace them, so parts of 0.2 s and 0.3 s leave 0.5 s in the
    // repeat's slot.
    void stop(double& wall_sum, double& cpu_sum) const {
        wall_sum += std::chrono::duration<double>(Clock::now() - wall_).count();
        cpu_sum += thread_cpu_now() - cpu_;
    }

private:
    Clock::time_point wall_;
    double cpu_;
};

/// Raw deflate size of `content` with zlib at level 6, as a ZIP writer using zlib stores it.
std::uint64_t zlib_deflated_size(const std::vector<char>& content, std::vector<char>& buffer) {
    z_stream stream{};
    // Negative window bits select raw deflate without the zlib header and checksum, which is the
    // form ZIP entries hold.
    if (deflateInit2(&stream, LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib: cannot start a deflate stream");
    }
    // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
    buffer.resize(deflateBound(&stream, content.size()));
    // zlib's next_in may be declared without const; deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int result = deflate(&stream, Z_FINISH);
    // Both the size and the result are kept before deflateEnd releases the stream, and the stream
    // is released before the throw, so a failure does not leak it.
    const std::uint64_t size = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
    return size;
}

void inflate_inputs(const std::filesystem::path& path, LimitMeasure& measure, int repeats) {
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    const ZipParts package(path);
    std::vector<char> stored;
    std::vector<char> content;
    for (std::size_t i = 0; i < package.parts().size(); ++i) {
        const PartInfo& part = package.parts()[i];
        // Counted ahead of the skip below, so stored parts are in the byte total although they add
        // no inflate time.
        measure.input_content_bytes += part.size;
        if (!part.deflated) continue;  // a stored part costs a copy, not an inflate
        package.read_stored(i, stored);
        // Sized before the stopwatch starts, so allocation stays out of the measured time.
        content.resize(part.size);
        // A part goes through all its repeats before the next one is loaded, so each part is read
        // from the file once whatever the number of repeats.
        for (int r = 0; r < repeats; ++r) {
            std::size_t produced = 0;
            const Stopwatch watch;
            const libdeflate_result result =
                libdeflate_deflate_decompress(decompressor.get(), stored.data(), stored.size(),
                                              content.data(), content.size(), &produced);
            watch.stop(measure.inflate_seconds[r], measure.cpu_seconds[r]);
            // Because a place for the produced size is passed, libdeflate also reports success for
            // output shorter than the buffer. The size has to be compared separately.
            if (result != LIBDEFLATE_SUCCESS || produced != part.size) {
                throw std::runtime_error("Cannot inflate " + part.name + " of " + path.string());
            }
        }
    }
}

void deflate_output(const std::filesystem::path& path, LimitMeasure& measure, int repeats) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(LEVEL));
    const ZipParts package(path);
    std::vector<char> content;
    std::vector<char> compressed;
    for (std::size_t i = 0; i < package.parts().size(); ++i) {
        const PartInfo& part = package.parts()[i];
        package.read_content(i, content);
        measure.output_content_bytes += content.size();
        // Done once per part and not timed, since it gives a size for comparison. It borrows the
        // buffer that is resized for libdeflate just below.
        measure.output_zlib6_bytes += zlib_deflated_size(content, compressed);
        compressed.resize(libdeflate_deflate_compress_bound(compressor.get(), content.size()));
        for (int r = 0; r < repeats; ++r) {
            const Stopwatch watch;
            const std::size_t size =
                libdeflate_deflate_compress(compressor.get(), content.data(), content.size(),
                                            compressed.data(), compressed.size());
            watch.stop(measure.deflate_seconds[r], measure.cpu_seconds[r]);
            // libdeflate returns 0 when the result does not fit the buffer. The check follows
            // stop(), so it is not part of the timing.
            if (size == 0) throw std::runtime_error("Cannot deflate " + part.name);
        }
    }
    // The size on disk includes the ZIP headers and directory, unlike the sum of the deflated
    // parts.
    measure.output_file_bytes = std::filesystem::file_size(path);
}

}  // namespace

std::vector<double> LimitMeasure::total_seconds() const {
    std::vector<double> totals;
    for (std::size_t r = 0; r < inflate_seconds.size(); ++r) {
        totals.push_back(inflate_seconds[r] + deflate_seconds[r]);
    }
    return totals;
}

// The three series grow together, so they keep equal lengths. The byte counts stay as they are,
// because the same files would give the same numbers.
void LimitMeasure::append_repeats(const LimitMeasure& later) {
    for (auto [mine, theirs] : {std::pair{&inflate_seconds, &later.inflate_seconds},
                                std::pair{&deflate_seconds, &later.deflate_seconds},
                                std::pair{&cpu_seconds, &later.cpu_seconds}}) {
        mine->insert(mine->end(), theirs->begin(), theirs->end());
    }
}

std::string LimitMeasure::to_text() const {
    std::ostringstream out;
    // 17 significant digits are enough for a double to come back unchanged.
    out.precision(17);
    // One count serves all three series, which must therefore be equally long. With one repeat the
    // line begins like "1 0.25 0.5 0.75", followed by the four byte counts.
    out << inflate_seconds.size();
    for (const auto* series : {&inflate_seconds, &deflate_seconds, &cpu_seconds}) {
        for (const double seconds : *series) out << ' ' << seconds;
    }
    out << ' ' << input_content_bytes << ' ' << output_content_bytes << ' ' << output_file_bytes
        << ' ' << output_zlib6_bytes;
    return out.str();
}

LimitMeasure LimitMeasure::from_text(const std::string& text) {
    std::istringstream in(text);
    std::size_t repeats = 0;
    in >> repeats;
    LimitMeasure measure;
    for (auto* series :
         {&measure.inflate_seconds, &measure.deflate_seconds, &measure.cpu_seconds}) {
        series->resize(repeats);
        for (double& seconds : *series) in >> seconds;
    }
    in >> measure.input_content_bytes >> measure.output_content_bytes >>
        measure.output_file_bytes >> measure.output_zlib6_bytes;
    // A single failed read anywhere above leaves the stream failed, so a cut-off or foreign text
    // is rejected here as a whole.
    if (!in) throw std::runtime_error("unreadable limit measure: " + text);
    return measure;
}

LimitMeasure measure_limit(const std::vector<std::filesystem::path>& inputs,
                           const std::filesystem::path& output, int repeats) {
    LimitMeasure measure;
    // The slots must exist before the helpers run, because they add to entry r without growing the
    // vectors.
    measure.inflate_seconds.assign(static_cast<std::size_t>(repeats), 0.0);
    measure.deflate_seconds.assign(static_cast<std::size_t>(repeats), 0.0);
    measure.cpu_seconds.assign(static_cast<std::size_t>(repeats), 0.0);
    // All inputs add to the same slots, so an entry is the inflate time of the inputs together.
    for (const auto& input : inputs) inflate_inputs(input, measure, repeats);
    deflate_output(output, measure, repeats);
    return measure;
}

}  // namespace bench
