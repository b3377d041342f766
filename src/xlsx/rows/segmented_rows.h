// Reading a large sheet with several expat parsers at once, on segments of its XML: parsing
// is the longest part of reading a sheet of a million rows, and one parser keeps one core busy.
//
// The part is cut after a row's end tag about every `segment_bytes`. One parser reads the part
// from its start, skipping the segments it hands to the others, and so checks the document as a
// whole; each of the others reads every segment it gets as the content of a sheetData element of
// its own. The first and the last segment are always the first parser's.
// A segment's rows reach the callback, in order, only once both sides agree that the cuts around
// it lie between rows; anything else (a cut inside a comment or a CDATA section, a row without
// its number opening a segment, rows out of order at a cut, any failure) stops the reading, and
// the caller reads the part again with one parser,
// skipping the rows already delivered, so that rows and failures are exactly those of one parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/rows/row_reader.h"

namespace xlsx {

class ZipReader;

namespace detail {

struct SegmentTuning {
    std::uint64_t split_from_bytes = 1u << 20;  ///< smaller sheet parts are read by one parser
    /// Segments are about a hundredth of the part, at most this many bytes (for up to four
    /// parsers; a share of it for more) and at least smallest_segment_bytes (below): small enough
    /// that the parsers start early and finish together, large enough that handing a segment over
    /// stays cheap.
    std::size_t segment_bytes = 1u << 20;
    /// A segment goes to the other parsers whenever they have room for one more, and the
    /// cutting side parses the rest, so that no side waits for another; false: a fixed split,
    /// the same on every run (after the first segment, of every parsers + 1 segments one for
    /// each other parser and two for the cutting side).
    bool balance = true;
    std::size_t smallest_segment_bytes = 128u << 10;
    /// Parsers in all, the one that reads the whole part among them; 0: one per core the process
    /// may use, at most MAX_SEGMENT_PARSERS (one core reads the part in one pass instead).
    std::size_t parsers = 0;
};

/// More parsers gain little once they outrun the inflating of the part on the cutting side, and
/// each holds a segment and its rows in memory.
inline constexpr std::size_t MAX_SEGMENT_PARSERS = 8;

/// The parsers a reading tuned by `tuning` uses.
std::size_t segment_parsers(const SegmentTuning& tuning);

/// The XML of one sheet part: its size as the package declares it (which a damaged package may
/// get wrong) and its bytes, fed to a sink in chunks (as ZipReader::stream does) and failing as
/// the reading of a part fails.
struct SheetPartXml {
    std::uint64_t declared_bytes = 0;
    std::function<void(const std::function<void(std::string_view)>& sink)> stream;
};

/// The sheet part `part` of `zip`.
SheetPartXml sheet_part_xml(const ZipReader& zip, const std::string& part);

/// Reads the rows of a sheet part in segments, calling `on_row` on this thread, with
/// segment_parsers(tuning) parsers. Returns nothing
/// when every row has been delivered, `table_part_ids` then set to the ids that the sheet's
/// `<tableParts>` names (SheetCursor::table_part_ids), or the number of rows delivered before it
/// had to stop. A failure of `on_row` passes on.
std::optional<std::size_t> read_rows_in_segments(const SheetPartXml& xml, const std::string& place,
                                                 const std::vector<std::string>& shared,
                                                 const RowCallback& on_row,
                                                 const SegmentTuning& tuning,
                                                 std::vector<std::string>& table_part_ids);

}  // namespace detail
}  // namespace xlsx
