// Writing a worksheet part during a save, stage by stage: the part's text before its rows, the
// stored rows before an attached row stream, the stream's rows (serialized a few batches ahead
// on the worker pool), the stored rows after it, and the rest of the part.
#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "common/worker_pool.h"
#include "io/file_system.h"
#include "xlsx/errors.h"
#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

constexpr std::size_t CHUNK_BYTES = 1 << 20;
constexpr std::size_t STORED_ROWS_PER_STEP = 1024;
// About half a megabyte of result rows: one chunk of the part, and one block of its
// compression; small, as one per core is in flight.
constexpr std::size_t STREAM_ROWS_PER_BATCH = 1024;
// Batches of stream rows serialized ahead of the writer, each on a thread of its own: one per
// core the process may use. The compression of earlier batches shares the same threads.
constexpr std::size_t MOST_STREAM_BATCHES_AHEAD = 8;
std::size_t stream_batches_ahead() {
    static const std::size_t batches =
        std::clamp<std::size_t>(io::usable_cores(), 3, MOST_STREAM_BATCHES_AHEAD);
    return batches;
}

std::string dimension_ref(const Extent& extent) {
    if (extent.last_row == 0 || extent.last_column == 0) return "A1";
    if (extent.last_row == 1 && extent.last_column == 1) return "A1";
    return "A1:" + cell_reference(extent.last_row, extent.last_column);
}

// The rows of a row stream, serialized in batches on the worker pool and handed on in row order.
// The stream's calls only read, so several batches are written at once; all they share besides
// the stream is the text endings, made before the first batch and only read after.
class StreamBatches {
public:
    StreamBatches(const RowStream& stream, std::uint32_t first_sheet_row,
                  std::vector<std::string> text_endings)
        : stream_(stream),
          first_sheet_row_(first_sheet_row),
          text_endings_(std::move(text_endings)) {}

    // A save that stops early waits here for the batches still being written, which read the
    // stream and the endings.
    ~StreamBatches() {
        for (const std::future<std::string>& batch : batches_) batch.wait();
    }
    StreamBatches(const StreamBatches&) = delete;
    StreamBatches& operator=(const StreamBatches&) = delete;

    /// Appends the next batch's rows to `out` and returns how many rows it held; 0 once every
    /// row has been handed on.
    std::size_t next(std::string& out) {
        while (next_row_ < stream_.row_count() && batches_.size() < stream_batches_ahead()) start();
        if (batches_.empty()) return 0;
        std::string rows = batches_.front().get();
        batches_.pop_front();
        const std::size_t count = batch_sizes_.front();
        batch_sizes_.pop_front();
        if (out.empty()) {
            out.swap(rows);  // the buffer's earlier memory is used again
        } else {
            out.append(rows);
        }
        spare_.push_back(std::move(rows));
        return count;
    }

private:
    void start() {
        const std::size_t first = next_row_;
        const std::size_t last = std::min(stream_.row_count(), first + STREAM_ROWS_PER_BATCH);
        const std::uint32_t sheet_row = first_sheet_row_ + static_cast<std::uint32_t>(first);
        std::string out;
        if (!spare_.empty()) {
            out = std::move(spare_.back());
            spare_.pop_back();
        }
        batches_.push_back(
            corvenna::WorkerPool::shared(io::usable_cores())
                .submit([this, first, last, sheet_row, out = std::move(out)]() mutable {
                    out.clear();
                    stream_.write_rows(first, last, sheet_row, text_endings_, out);
                    return std::move(out);
                }));
        batch_sizes_.push_back(last - first);
        next_row_ = last;
    }

    const RowStream& stream_;
    const std::uint32_t first_sheet_row_;
    const std::vector<std::string> text_endings_;
    std::size_t next_row_ = 0;
    std::deque<std::future<std::string>> batches_;  ///< in row order
    std::deque<std::size_t> batch_sizes_;
    std::vector<std::string> spare_;  ///< buffers handed back, to serialize into again
};

// The pull producer of one worksheet part.
class WorksheetWriter {
public:
    WorksheetWriter(const WorksheetImpl& sheet, std::string text, std::size_t rows_begin,
                    std::size_t rows_end, const detail::TextCellForm& form, SaveProgress& progress)
        : sheet_(sheet),
          text_(std::move(text)),
          rows_begin_(rows_begin),
          rows_end_(rows_end),
          rows_before_stream_(sheet.stream && sheet.stream->row_count() > 0
                                  ? sheet.data.lower_bound(sheet.stream_first_row)
                                  : sheet.data.rows().size()),
          form_(form),
          progress_(progress) {}

    bool next(std::string& buffer) {
        while (buffer.size() < CHUNK_BYTES) {
            switch (stage_) {
                case Stage::head:
                    buffer.append(text_, 0, rows_begin_);
                    stage_ = Stage::rows_before_stream;
                    break;
                case Stage::rows_before_stream:
                    if (write_stored_rows(rows_before_stream_, buffer)) {
                        stage_ = Stage::stream_rows;
                        if (sheet_.stream) {
                            stream_batches_.emplace(*sheet_.stream, sheet_.stream_first_row,
                                                    text_endings());
                        }
                    }
                    break;
                case Stage::stream_rows:
                    if (const std::size_t rows =
                            stream_batches_ ? stream_batches_->next(buffer) : 0;
                        rows > 0) {
                        progress_.advance(rows);
                        return true;  // a batch is a chunk: handed on as it is, not copied
                    } else {
                        stream_batches_.reset();
                        stage_ = Stage::rows_after_stream;
                    }
                    break;
                case Stage::rows_after_stream:
                    if (write_stored_rows(sheet_.data.rows().size(), buffer)) stage_ = Stage::tail;
                    break;
                case Stage::tail:
                    buffer.append(text_, rows_end_);
                    stage_ = Stage::finished;
                    return true;
                case Stage::finished:
                    return false;
            }
        }
        return true;
    }

private:
    enum class Stage {
        head,                ///< the part's text up to its rows
        rows_before_stream,  ///< stored rows above the row stream (all of them without one)
        stream_rows,         ///< the row stream's rows
        rows_after_stream,   ///< stored rows appended below the stream
        tail,                ///< the part's text after its rows
        finished,
    };

    // Writes the next stored rows up to index `end`; true once there.
    bool write_stored_rows(std::size_t end, std::string& buffer) {
        const std::size_t until = std::min(end, next_stored_ + STORED_ROWS_PER_STEP);
        sheet_.data.write_rows(next_stored_, until, buffer, form_);
        progress_.advance(until - next_stored_);
        next_stored_ = until;
        return until == end;
    }

    // How the stream's text cells end. Numbered here, when the sheet's turn comes, in the order in
    // which the stream's rows first show them: after the stored rows above it, as a reader meets
    // them.
    std::vector<std::string> text_endings() const {
        std::vector<std::string> endings;
        for (const StreamText& text : sheet_.stream->texts())
            endings.push_back(text_cell_ending(text.text, form_.numbering, text.cells));
        return endings;
    }

    const WorksheetImpl& sheet_;
    const std::string text_;        ///< the part, its rows replaced by the placeholder
    const std::size_t rows_begin_;  ///< where the placeholder stands in `text_`
    const std::size_t rows_end_;    ///< and where it ends
    const std::size_t rows_before_stream_;
    const detail::TextCellForm form_;
    SaveProgress& progress_;
    Stage stage_ = Stage::head;
    std::size_t next_stored_ = 0;
    std::optional<StreamBatches> stream_batches_;
};

}  // namespace

std::size_t WorksheetImpl::rows_to_write() const {
    return data.rows().size() + (stream ? stream->row_count() : 0);
}

ZipWriter::ChunkProducer WorksheetImpl::producer(const detail::TextCellForm& form,
                                                 SaveProgress& progress) {
    // A sheet whose outline the run did not edit is written from a document made for this save
    // only, and not kept.
    std::unique_ptr<pugi::xml_document> passing;
    if (!doc_) passing = parse_skeleton(context + " (" + part + ")");
    pugi::xml_document& doc = doc_ ? *doc_ : *passing;
    const pugi::xml_node root = doc.document_element();
    if (pugi::xml_node dimension = detail::child_named(root, "dimension")) {
        detail::set_attribute(dimension, "ref", dimension_ref(extent()));
    }
    std::string text = detail::serialize_xml(doc);
    const std::string placeholder = "<?" + rows_placeholder + "?>";
    const std::size_t rows_begin = text.find(placeholder);
    if (rows_begin == std::string::npos)
        throw FormatError(context + ": lost the place of its rows");
    auto writer = std::make_shared<WorksheetWriter>(
        *this, std::move(text), rows_begin, rows_begin + placeholder.size(), form, progress);
    return [writer](std::string& buffer) { return writer->next(buffer); };
}

}  // namespace xlsx
