#include "xlsx/rows/segmented_rows.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "common/bounded_queue.h"
#include "io/file_system.h"
#include "xlsx/rows/sheet_streamer.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx::detail {

namespace {

constexpr std::string_view ROW_END = "</row>";
// The other parsers read their segments inside these, as rows of a worksheet's sheetData.
constexpr std::string_view SEGMENT_OPENING = "<worksheet><sheetData>";
constexpr std::string_view SEGMENT_CLOSING = "</sheetData></worksheet>";
// A row this many of the largest segments long, and at least LONGEST_ROW_BYTES, is not cut: the
// reading stops and starts again in one pass.
constexpr std::size_t LONGEST_SEGMENTS = 4;
constexpr std::size_t LONGEST_ROW_BYTES = 4096;
constexpr std::size_t FIRST_SEGMENT_BYTES = 64 * 1024;
constexpr std::uint64_t SEGMENTS_PER_PART = 100;
// Segments waiting for the other parsers: one for each of them (two at least), so that they all
// have the next segment at hand while the cutting side parses one itself. The segments the
// reading may be ahead of the callback are those waiting, one being parsed by each parser, and
// one ready.
std::size_t segments_waiting(std::size_t parsers) { return std::max<std::size_t>(2, parsers - 1); }
std::size_t segments_ahead(std::size_t parsers) { return segments_waiting(parsers) + parsers + 1; }

enum class Side { whole, segments };

// What a parser made of one segment.
struct SegmentRows {
    Side side = Side::whole;
    RowBatch rows;
    bool complete = false;      ///< parsed without a failure
    bool row_boundary = false;  ///< ends where another parser can read on
    std::uint32_t first_row = 0;
    std::uint32_t last_row = 0;
};

struct SegmentJob {
    std::string xml;
    SheetCursor::Prefixes prefixes;  ///< declared by the worksheet and sheetData around it
    std::promise<SegmentRows> rows;
};

// Thrown on the cutting side when the callback's side has stopped.
struct ReadingStopped {};

// Memory that goes round: row batches and the bytes of segments, kept for the next segment.
template <typename T>
class Spares {
public:
    explicit Spares(std::size_t kept) : kept_(kept) {}
    T take() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return T();
        T item = std::move(items_.back());
        items_.pop_back();
        return item;
    }
    void give(T item) {
        std::lock_guard lock(mutex_);
        if (items_.size() < kept_) items_.push_back(std::move(item));
    }

private:
    const std::size_t kept_;
    std::mutex mutex_;
    std::vector<T> items_;
};

// About a hundredth of the part, within the tuning's bounds. With more than four parsers more
// segments are in flight at once, so each is smaller: together they hold what four parsers'
// segments do.
std::size_t segment_size(std::uint64_t part_bytes, const SegmentTuning& tuning,
                         std::size_t parsers) {
    const std::size_t smallest = std::min(tuning.smallest_segment_bytes, tuning.segment_bytes);
    const std::size_t largest =
        std::max(smallest, tuning.segment_bytes * 4 / std::max<std::size_t>(4, parsers));
    return std::clamp<std::size_t>(static_cast<std::size_t>(part_bytes / SEGMENTS_PER_PART),
                                   smallest, largest);
}

// The end of the first row end tag at or after `from`, or npos.
std::size_t cut_after_row(std::string_view xml, std::size_t from) {
    const std::size_t at = xml.find(ROW_END, from >= ROW_END.size() ? from - ROW_END.size() : 0);
    return at == std::string_view::npos ? at : at + ROW_END.size();
}

class SegmentedReading {
public:
    SegmentedReading(const SheetPartXml& xml, const std::string& place,
                     const std::vector<std::string>& shared, const SegmentTuning& tuning)
        : xml_(xml),
          place_(place),
          shared_(shared),
          tuning_(tuning),
          parsers_(segment_parsers(tuning)),
          segment_bytes_(segment_size(xml.declared_bytes, tuning, parsers_)),
          longest_row_bytes_(std::max(LONGEST_SEGMENTS * tuning.segment_bytes, LONGEST_ROW_BYTES)),
          order_(segments_ahead(parsers_)),
          jobs_(segments_waiting(parsers_)),
          batches_(segments_ahead(parsers_) + segments_waiting(parsers_) + 2),
          xml_buffers_(segments_ahead(parsers_) + segments_waiting(parsers_) + 2) {}

    /// The ids that the sheet's tableParts names, once run() has delivered every row.
    std::vector<std::string>& table_part_ids() noexcept { return table_part_ids_; }

    std::optional<std::size_t> run(const RowCallback& on_row) {
        std::vector<std::thread> threads;
        threads.reserve(parsers_);
        std::size_t delivered = 0;
        bool stopped_short = true;
        try {
            threads.emplace_back([this] { cut_and_parse(); });
            for (std::size_t i = 1; i < parsers_; ++i)
                threads.emplace_back([this] { parse_segments(); });
            stopped_short = !deliver_in_order(on_row, delivered);
        } catch (...) {
            stop(threads);
            throw;
        }
        stop(threads);
        if (stopped_short) return delivered;
        return std::nullopt;
    }

private:
    void stop(std::vector<std::thread>& threads) {
        order_.abort();
        jobs_.abort();
        for (std::thread& thread : threads) thread.join();
    }

    // The callback's side: the segments in document order. False when a segment cannot be used.
    bool deliver_in_order(const RowCallback& on_row, std::size_t& delivered) {
        std::vector<StreamCell> cells;
        std::future<SegmentRows> next;
        bool first = true;
        Side previous = Side::whole;
        bool at_boundary = false;
        std::uint32_t last_row = 0;
        while (order_.pop(next)) {
            SegmentRows segment;
            try {
                segment = next.get();
            } catch (const std::future_error&) {
                return false;  // abandoned
            }
            if (!segment.complete) return false;
            // A cut between two parsers must lie between rows on both sides of it; the parser
            // that read the whole document needs no cut where it goes on by itself.
            const bool other_side = segment.side == Side::segments || previous == Side::segments;
            if (!first && other_side && !at_boundary) return false;
            if (!first && segment.first_row != 0 && segment.first_row <= last_row) return false;
            deliver(segment.rows, on_row, cells);
            delivered += segment.rows.rows.size();
            first = false;
            previous = segment.side;
            at_boundary = segment.row_boundary;
            if (segment.last_row != 0) last_row = segment.last_row;
            segment.rows.clear();
            batches_.give(std::move(segment.rows));
        }
        return ended_;
    }

    // The cutting side, on a thread of its own: reads the part, cuts it, parses every segment
    // that is not handed to the other parsers, and queues the segments in document order.
    void cut_and_parse() {
        try {
            SheetStreamer whole(place_, shared_);
            std::string pending;
            bool first = true;
            std::size_t handed = 0;  // segments cut after the first
            const auto to_other = [&] {
                if (first || parsers_ == 1) return false;  // the document's start
                // Fixed: of every parsers + 1 segments, the cutting side parses two.
                if (!tuning_.balance) return handed++ % (parsers_ + 1) < parsers_ - 1;
                return jobs_.has_room();
            };
            // Hands on the first `cut` bytes of `pending`, which keeps what follows them.
            const auto hand_over = [&](std::size_t cut, bool last, bool other) {
                first = false;
                if (other) {
                    // The segment leaves in the buffer it was gathered in, not in a copy: only
                    // what follows the cut, less than a chunk, moves to another buffer.
                    std::string rest = xml_buffers_.take();
                    rest.assign(std::string_view(pending).substr(cut));
                    pending.resize(cut);
                    SegmentJob job{std::move(pending), whole.prefixes(), {}};
                    pending = std::move(rest);
                    std::future<SegmentRows> rows = job.rows.get_future();
                    if (!order_.push(std::move(rows)) || !jobs_.push(std::move(job)))
                        throw ReadingStopped();
                } else {
                    std::promise<SegmentRows> rows;
                    std::future<SegmentRows> queued = rows.get_future();
                    SegmentRows segment = parse_here(whole, {pending.data(), cut}, last);
                    pending.erase(0, cut);
                    const bool complete = segment.complete;
                    rows.set_value(std::move(segment));
                    if (!order_.push(std::move(queued))) throw ReadingStopped();
                    if (!complete) throw ReadingStopped();  // this parser cannot go on
                    whole.begin_segment();
                }
            };
            // The first segment is short: the other parsers wait until it has been read.
            std::size_t wanted = std::min(segment_bytes_, FIRST_SEGMENT_BYTES);
            xml_.stream([&](std::string_view chunk) {
                pending.append(chunk);
                while (pending.size() >= wanted) {
                    const std::size_t cut = cut_after_row(pending, wanted);
                    if (cut == std::string::npos) {
                        if (pending.size() > longest_row_bytes_) throw ReadingStopped();
                        break;
                    }
                    hand_over(cut, false, to_other());
                    wanted = segment_bytes_;
                }
            });
            // The document's end is read by the parser that saw its start; the rows before it
            // are shared out as the others were, so that it does not finish alone.
            const std::size_t last_rows = pending.rfind(ROW_END);
            if (!first && last_rows != std::string::npos)
                hand_over(last_rows + ROW_END.size(), false, to_other());
            hand_over(pending.size(), true, false);
            table_part_ids_ = whole.table_part_ids();
            ended_ = true;
        } catch (...) {
            // Stopped, or a failure that the reading in one pass will meet at its place.
        }
        order_.close();
        jobs_.close();
    }

    SegmentRows parse_here(SheetStreamer& whole, std::string_view xml, bool last) {
        SegmentRows segment;
        whole.batch() = batches_.take();
        try {
            whole.feed(xml, last);
            segment.row_boundary = whole.at_row_boundary();
            // The segment's rows leave with it, so it must end between rows even where this
            // parser reads on; a row cut in two would lose its first cells.
            segment.complete = last || segment.row_boundary;
        } catch (const std::exception&) {
            // an unusable segment: the callback's side stops there
        }
        segment.rows = std::move(whole.batch());
        segment.first_row = whole.first_row();
        segment.last_row = whole.last_row();
        return segment;
    }

    // One of the other parsers, on a thread of its own: each segment as the rows of a sheetData
    // element.
    void parse_segments() {
        SegmentJob job;
        while (jobs_.pop(job)) {
            SegmentRows segment;
            segment.side = Side::segments;
            SheetStreamer alone(place_, shared_);
            alone.begin_segment();
            alone.declare_outer_prefixes(std::move(job.prefixes));
            alone.batch() = batches_.take();
            try {
                alone.feed(SEGMENT_OPENING, false);
                alone.feed(job.xml, false);
                // The parser that reads on after this segment takes up where the one before it
                // left off, so this one must end as it began: between rows of sheetData.
                segment.row_boundary = alone.at_row_boundary();
                alone.feed(SEGMENT_CLOSING, true);
                segment.complete = true;
            } catch (const std::exception&) {
                // an unusable segment: the callback's side stops there
            }
            segment.rows = std::move(alone.batch());
            segment.first_row = alone.first_row();
            segment.last_row = alone.last_row();
            job.rows.set_value(std::move(segment));
            xml_buffers_.give(std::move(job.xml));
        }
    }

    const SheetPartXml& xml_;
    const std::string& place_;
    const std::vector<std::string>& shared_;
    const SegmentTuning& tuning_;
    const std::size_t parsers_;
    const std::size_t segment_bytes_;
    const std::size_t longest_row_bytes_;

    corvenna::BoundedQueue<std::future<SegmentRows>> order_;
    corvenna::BoundedQueue<SegmentJob> jobs_;
    Spares<RowBatch> batches_;
    Spares<std::string> xml_buffers_;
    bool ended_ = false;  ///< written by the cutting side before it closes order_
    std::vector<std::string> table_part_ids_;  ///< written with ended_
};

}  // namespace

std::size_t segment_parsers(const SegmentTuning& tuning) {
    if (tuning.parsers != 0) return tuning.parsers;
    return std::clamp<std::size_t>(io::usable_cores(), 1, MAX_SEGMENT_PARSERS);
}

SheetPartXml sheet_part_xml(const ZipReader& zip, const std::string& part) {
    return {zip.declared_size(part),
            [&zip, part](const std::function<void(std::string_view)>& sink) {
                zip.stream(part, sink);
            }};
}

std::optional<std::size_t> read_rows_in_segments(const SheetPartXml& xml, const std::string& place,
                                                 const std::vector<std::string>& shared,
                                                 const RowCallback& on_row,
                                                 const SegmentTuning& tuning,
                                                 std::vector<std::string>& table_part_ids) {
    SegmentedReading reading(xml, place, shared, tuning);
    const std::optional<std::size_t> stopped = reading.run(on_row);
    if (!stopped) table_part_ids = std::move(reading.table_part_ids());
    return stopped;
}

}  // namespace xlsx::detail
