#include "xlsx/rows/row_reader.h"

#include <memory>
#include <string>
#include <vector>

#include "common/bounded_queue.h"
#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/package/package_map.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/rows/segmented_rows.h"
#include "xlsx/rows/sheet_streamer.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

namespace {

// Batches of rows the parser may be ahead of the callback.
constexpr std::size_t BATCHES_AHEAD = 4;

using BatchQueue = corvenna::BoundedQueue<detail::RowBatch>;

// Thrown inside the parser when the calling side has stopped taking rows.
struct ReadingStopped {};

// One parser over the whole part, on a thread of its own a few batches of rows ahead of the
// callback, which runs here. The callback sees every row that precedes a failure of the parser
// before the failure itself, as when one thread did both. The first `skip` rows are passed over.
// Returns the ids that the sheet's tableParts names.
std::vector<std::string> read_rows_in_one_pass(const detail::SheetPartXml& xml,
                                               const std::string& place,
                                               const std::vector<std::string>& shared,
                                               const RowCallback& on_row, std::size_t skip) {
    std::vector<std::string> table_part_ids;
    std::vector<StreamCell> cells;
    const RowCallback skipping = [&](std::uint32_t row, std::span<const StreamCell> row_cells) {
        if (skip > 0) {
            --skip;
            return;
        }
        on_row(row, row_cells);
    };
    corvenna::produce_ahead<detail::RowBatch>(
        BATCHES_AHEAD, [] { return detail::RowBatch(); },
        [&](BatchQueue& batches, BatchQueue& spare) {
            detail::SheetStreamer streamer(place, shared, [&](detail::RowBatch& batch) {
                if (!batches.push(std::move(batch)) || !spare.pop(batch)) throw ReadingStopped();
                batch.clear();
            });
            try {
                xml.stream([&](std::string_view chunk) { streamer.feed(chunk, false); });
            } catch (...) {
                streamer.hand_on_collected_rows();
                throw;
            }
            streamer.feed({}, true);
            table_part_ids = streamer.table_part_ids();
        },
        [&](const detail::RowBatch& batch) { detail::deliver(batch, skipping, cells); });
    return table_part_ids;
}

}  // namespace

namespace detail {

std::vector<std::string> read_sheet_rows_tuned(const std::filesystem::path& path,
                                               std::string_view sheet_name,
                                               const RowCallback& on_row, const SizeHint& on_size,
                                               const SegmentTuning& tuning) {
    return WorkbookRows(path).read_tuned(sheet_name, on_row, on_size, tuning);
}

std::vector<std::string> read_part_rows(const SheetPartXml& xml, const std::string& place,
                                        const std::vector<std::string>& shared,
                                        const RowCallback& on_row, const SegmentTuning& tuning) {
    std::size_t delivered = 0;
    // On one core the part is read in one pass, as segments would only add their copying
    // (unless the tuning asks for one parser on segments).
    const bool segments = tuning.parsers != 0 || segment_parsers(tuning) > 1;
    if (segments && xml.declared_bytes >= tuning.split_from_bytes) {
        std::vector<std::string> table_part_ids;
        const std::optional<std::size_t> stopped =
            read_rows_in_segments(xml, place, shared, on_row, tuning, table_part_ids);
        if (!stopped) return table_part_ids;
        delivered = *stopped;
    }
    return read_rows_in_one_pass(xml, place, shared, on_row, delivered);
}

}  // namespace detail

WorkbookRows::WorkbookRows(const std::filesystem::path& path)
    : zip_(path), map_(read_package_map(zip_)), file_(corvenna::path_text(path)) {
    for (const SheetEntry& entry : map_.sheets) sheet_by_name_.insert_or_assign(entry.name, &entry);
}

WorkbookRows::~WorkbookRows() = default;

const std::vector<std::string>& WorkbookRows::shared_strings() const {
    if (!shared_read_) {
        shared_read_ = true;
        try {
            if (!map_.shared_strings_part.empty()) {
                shared_ = parse_shared_strings(zip_.read(map_.shared_strings_part),
                                               file_ + ": " + map_.shared_strings_part);
            }
        } catch (...) {
            shared_failure_ = std::current_exception();
        }
    }
    if (shared_failure_) std::rethrow_exception(shared_failure_);
    return shared_;
}

std::vector<std::string> WorkbookRows::read(std::string_view sheet_name, const RowCallback& on_row,
                                            const SizeHint& on_size) const {
    return read_tuned(sheet_name, on_row, on_size, detail::SegmentTuning{});
}

std::vector<std::string> WorkbookRows::read_tuned(std::string_view sheet_name,
                                                  const RowCallback& on_row,
                                                  const SizeHint& on_size,
                                                  const detail::SegmentTuning& tuning) const {
    const auto found = sheet_by_name_.find(sheet_name);
    const SheetEntry* sheet = found != sheet_by_name_.end() ? found->second : nullptr;
    if (sheet == nullptr) {
        throw FormatError(file_ + ": the workbook has no sheet named '" + std::string(sheet_name) +
                          "'");
    }
    if (!sheet->is_worksheet) {
        throw FormatError(file_ + ": sheet '" + sheet->name +
                          "' is a chart or macro sheet, not a worksheet");
    }
    const std::vector<std::string>& shared = shared_strings();
    const detail::SheetPartXml xml = detail::sheet_part_xml(zip_, sheet->part);
    if (on_size) on_size(xml.declared_bytes);
    return detail::read_part_rows(
        xml, file_ + ": sheet '" + sheet->name + "' (" + sheet->part + ")", shared, on_row, tuning);
}

void read_sheet_rows(const std::filesystem::path& path, std::string_view sheet_name,
                     const RowCallback& on_row, const SizeHint& on_size) {
    WorkbookRows(path).read(sheet_name, on_row, on_size);
}

}  // namespace xlsx
