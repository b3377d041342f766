/*
 * Times three steps one after the other in each repeat: inflating the forces sheet, reading its
 * rows, and deflating the biggest part of the output. Each repeat adds one entry to each of the
 * three lists, so equal indexes belong to the same repeat. The result crosses the process border
 * as text, and to_text and from_text must therefore keep the same order of lists.
 */
#include "floor_measure.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "xlsx/rows/row_reader.h"
#include "xlsx/zip/block_deflater.h"
#include "zip_parts.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Compared exactly with the workbook's sheet names, and also passed to the row reader.
constexpr std::string_view SHEET = "Sections";
// 1 MiB, the most that is handed to the deflater per request.
constexpr std::size_t CHUNK_BYTES = 1 << 20;

template <typename F>
double timed(F&& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The ZIP stream is addressed by part name while the row reader takes the sheet name, so the name
// is looked up here first.
std::string sheet_part(const xlsx::WorkbookRows& book) {
    for (const xlsx::SheetEntry& sheet : book.map().sheets) {
        if (sheet.name == SHEET) return sheet.part;
    }
    throw std::runtime_error("the forces workbook has no sheet " + std::string(SHEET));
}

// On equal sizes the earlier part wins. A package without parts gives empty content.
std::vector<char> largest_part(const std::filesystem::path& output) {
    const ZipParts parts(output);
    std::size_t largest = 0;
    for (std::size_t i = 0; i < parts.parts().size(); ++i) {
        if (parts.parts()[i].size > parts.parts()[largest].size) largest = i;
    }
    std::vector<char> content;
    if (!parts.parts().empty()) parts.read_content(largest, content);
    return content;
}

// The count comes first so the reader knows where a list ends: 0.5 and 0.25 become "2 0.5 0.25 ".
// The closing space separates it from the next list.
void write_list(std::ostringstream& out, const std::vector<double>& values) {
    out << values.size();
    for (const double value : values) out << ' ' << value;
    out << ' ';
}

// If the count cannot be read it stays 0 and the list is empty. The stream keeps its failed state
// for the check in from_text.
std::vector<double> read_list(std::istringstream& in) {
    std::size_t count = 0;
    in >> count;
    std::vector<double> values(count);
    for (double& value : values) in >> value;
    return values;
}

}  // namespace

FloorMeasure measure_floor(const std::filesystem::path& forces, const std::filesystem::path& output,
                           int repeats) {
    FloorMeasure measure;
    // Loaded once, before the timing starts, so reading and inflating the output does not count as
    // deflate time.
    const std::vector<char> content = largest_part(output);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // Opening the workbook and finding the part stay outside the timed steps.
        const xlsx::WorkbookRows book(forces);
        const std::string part = sheet_part(book);
        measure.inflate_seconds.push_back(
            timed([&] { book.zip().stream(part, [](std::string_view) {}); }));
        measure.read_rows_seconds.push_back(timed(
            [&] { book.read(SHEET, [](std::uint32_t, std::span<const xlsx::StreamCell>) {}); }));
        // The callback hands out the content slice by slice and returns whether more is left. With
        // 2.5 MiB it gives 1, 1 and 0.5 MiB and returns true, true, false.
        measure.deflate_seconds.push_back(timed([&] {
            std::size_t at = 0;
            xlsx::BlockDeflater deflater([&](std::string& buffer) {
                const std::size_t take = std::min(CHUNK_BYTES, content.size() - at);
                buffer.assign(content.data() + at, take);
                at += take;
                return at < content.size();
            });
            std::string deflated;
            while (deflater.next(deflated)) deflated.clear();
        }));
    }
    return measure;
}

std::string FloorMeasure::to_text() const {
    std::ostringstream out;
    out.precision(9);
    write_list(out, inflate_seconds);
    write_list(out, read_rows_seconds);
    write_list(out, deflate_seconds);
    return out.str();
}

FloorMeasure FloorMeasure::from_text(const std::string& text) {
    std::istringstream in(text);
    FloorMeasure measure;
    measure.inflate_seconds = read_list(in);
    measure.read_rows_seconds = read_list(in);
    measure.deflate_seconds = read_list(in);
    // Stream errors stick, so one check after the last list covers all the reads before it.
    if (!in) throw std::runtime_error("unreadable floor measure: " + text);
    return measure;
}

}  // namespace bench
