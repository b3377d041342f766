#include "saf/result_sheet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/format.h"
#include "saf/result_sheet_look.h"
#include "saf/tables.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/cell_xml.h"

namespace saf {

namespace {

/// Fraction of the member length at which section `sec` of `count` sections lies, if any.
std::optional<double> section_fraction(std::int64_t sec, std::int64_t count) {
    if (count < 2) return sec == 1 ? std::optional<double>(0.0) : std::nullopt;
    if (sec < 1 || sec > count) return std::nullopt;
    return static_cast<double>(sec - 1) / static_cast<double>(count - 1);
}

/// The texts of the data rows in the order in which the rows first show them (row by row, each
/// row's cells by column), each with the number of its cells: built row by row as the rows are
/// written.
class RowTexts {
public:
    RowTexts() : fixed_(RESULT_COLUMNS.size()) {
        for (std::size_t c = 0; c < RESULT_COLUMNS.size(); ++c) {
            const ResultSource source = RESULT_COLUMNS[c].source;
            if (source == ResultSource::fixed_text || source == ResultSource::member_label ||
                source == ResultSource::load_case_name)
                text_columns_.push_back(c);
        }
    }

    /// Counts the texts of a new row, its member label and its load case name among them; a
    /// text met for the first time gets the next id, kept in `member_id` or `load_case_id`.
    void add_row(std::optional<std::uint32_t>& member_id, const std::string& member,
                 std::optional<std::uint32_t>& load_case_id, const std::string& load_case) {
        for (const std::size_t c : text_columns_) {
            switch (RESULT_COLUMNS[c].source) {
                case ResultSource::fixed_text:
                    count(fixed_[c], RESULT_COLUMNS[c].text);
                    break;
                case ResultSource::member_label:
                    count(member_id, member);
                    break;
                default:
                    count(load_case_id, load_case);
                    break;
            }
        }
    }

    /// The text id of each fixed-text column (0 for the others and before the first row).
    std::vector<std::uint32_t> fixed_ids() const {
        std::vector<std::uint32_t> ids;
        for (const auto& id : fixed_) ids.push_back(id.value_or(0));
        return ids;
    }
    std::vector<xlsx::StreamText> take() { return std::move(texts_); }

private:
    void count(std::optional<std::uint32_t>& id, const std::string& text) {
        if (!id) {
            id = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back({text, 0});
        }
        ++texts_[*id].cells;
    }

    std::vector<std::optional<std::uint32_t>> fixed_;  ///< by column
    /// The columns that hold texts, in column order: a row of a million looks at no other.
    std::vector<std::size_t> text_columns_;
    std::vector<xlsx::StreamText> texts_;
};

/// The texts of the few reals that come back row after row, a member's section positions for
/// each of its load cases: formatted once each instead of once per row.
class RecurringReals {
public:
    /// `value`, a finite real, as append_real() writes it.
    std::string_view text(double value) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        Slot& slot = slots_[(bits ^ (bits >> 29) ^ (bits >> 47)) % SLOTS];
        if (!slot.used || slot.bits != bits) {
            slot.text.clear();
            xlsx::append_real(slot.text, value);
            slot.bits = bits;
            slot.used = true;
        }
        return slot.text;
    }

private:
    static constexpr std::size_t SLOTS = 16;
    struct Slot {
        bool used = false;
        std::uint64_t bits = 0;
        std::string text;
    };
    std::array<Slot, SLOTS> slots_;
};

/// Serializes the data rows of the result sheet at save time straight from the compact store.
/// Every call only reads, so parts of the sheet may be written concurrently.
class ResultRowStream final : public xlsx::RowStream {
public:
    ResultRowStream(std::shared_ptr<const ResultRows> written, RowTexts texts,
                    std::vector<std::uint32_t> member_text,
                    std::vector<std::uint32_t> load_case_text, std::uint32_t number_style)
        : shared_rows_(std::move(written)),
          forces_(*shared_rows_->forces),
          rows_(shared_rows_->rows),
          fixed_text_(texts.fixed_ids()),
          texts_(texts.take()),
          member_text_(std::move(member_text)),
          load_case_text_(std::move(load_case_text)),
          number_style_(number_style) {}

    std::size_t row_count() const override { return rows_.size(); }
    std::uint32_t column_count() const override {
        return rows_.empty() ? 0 : static_cast<std::uint32_t>(RESULT_COLUMNS.size());
    }
    std::vector<xlsx::StreamText> texts() const override { return texts_; }

    void write_rows(std::size_t first, std::size_t last, std::uint32_t first_sheet_row,
                    const std::vector<std::string>& text_endings, std::string& out) const override {
        constexpr std::size_t TYPICAL_ROW_BYTES = 480;
        out.reserve(out.size() + (last - first) * TYPICAL_ROW_BYTES);
        RecurringReals positions;
        xlsx::RowsXml rows(out);
        for (std::size_t k = first; k < last; ++k) {
            const WrittenRow& written = rows_[k];
            const forces::ForceRow& force = forces_.rows[written.force_row];
            xlsx::RowXml row(rows, first_sheet_row + static_cast<std::uint32_t>(k - first));
            for (std::uint32_t c = 0; c < RESULT_COLUMNS.size(); ++c) {
                const ResultColumn& column = RESULT_COLUMNS[c];
                switch (column.source) {
                    case ResultSource::none:
                        break;
                    case ResultSource::fixed_text:
                        row.text(c + 1, text_endings[fixed_text_[c]]);
                        break;
                    case ResultSource::member_label:
                        row.text(c + 1, text_endings[member_text_[force.member]]);
                        break;
                    case ResultSource::load_case_name:
                        row.text(c + 1, text_endings[load_case_text_[written.load_case]]);
                        break;
                    case ResultSource::section_position:
                        if (std::isfinite(written.position))
                            row.number(c + 1, positions.text(written.position), number_style_);
                        break;
                    case ResultSource::row_index:
                        row.integer(c + 1, written.index);
                        break;
                    case ResultSource::force:
                        row.real(c + 1, result_force(force, column.force), number_style_);
                        break;
                }
            }
            row.end();
        }
    }

private:
    std::shared_ptr<const ResultRows> shared_rows_;  ///< keeps the table and rows below alive
    const forces::MemberForceTable& forces_;
    const std::vector<WrittenRow>& rows_;
    std::vector<std::uint32_t> fixed_text_;  ///< text id per fixed-text column
    std::vector<xlsx::StreamText> texts_;
    std::vector<std::uint32_t> member_text_;     ///< text id per member label index
    std::vector<std::uint32_t> load_case_text_;  ///< text id per WrittenRow::load_case
    std::uint32_t number_style_;                 ///< cell format of positions and forces
};

/// Row indices grouped by member in the order of `rank`, each member's rows in table order; or
/// nothing when some member's rows do not come in ascending (LC, Sec) order in the table. An
/// export lists a combination's members section by section, so its rows pass, and this order
/// is then the sorted one without a sort.
std::optional<std::vector<std::uint32_t>> order_of_presorted_rows(
    const forces::MemberForceTable& forces, const std::vector<std::uint32_t>& rank) {
    struct Last {
        std::int64_t lc;
        std::int64_t sec;
    };
    std::vector<std::optional<Last>> last(rank.size());
    std::vector<std::uint32_t> start(rank.size() + 1, 0);
    for (const forces::ForceRow& row : forces.rows) {
        std::optional<Last>& before = last[row.member];
        if (before && std::pair(row.LC, row.Sec) < std::pair(before->lc, before->sec))
            return std::nullopt;
        before = Last{row.LC, row.Sec};
        ++start[rank[row.member] + 1];
    }
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<std::uint32_t> order(forces.rows.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[start[rank[forces.rows[i].member]]++] = i;
    return order;
}

/// Row indices sorted by member label (character codes), LC and Sec; ties keep table order.
std::vector<std::uint32_t> sorted_row_order(const forces::MemberForceTable& forces) {
    const std::vector<std::string>& labels = forces.member_labels;
    std::vector<std::uint32_t> by_label(labels.size());
    for (std::uint32_t l = 0; l < by_label.size(); ++l) by_label[l] = l;
    std::sort(by_label.begin(), by_label.end(),
              [&](std::uint32_t a, std::uint32_t b) { return labels[a] < labels[b]; });
    std::vector<std::uint32_t> rank(labels.size());
    for (std::uint32_t r = 0; r < by_label.size(); ++r) rank[by_label[r]] = r;
    if (auto order = order_of_presorted_rows(forces, rank)) return std::move(*order);

    struct Key {
        std::int64_t lc;
        std::int64_t sec;
        std::uint32_t member_rank;
        std::uint32_t row;
    };
    std::vector<Key> keys(forces.rows.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const forces::ForceRow& row = forces.rows[i];
        keys[i] = Key{row.LC, row.Sec, rank[row.member], i};
    }
    // The row index as last key makes the order stable without the cost of a stable sort.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.member_rank != b.member_rank) return a.member_rank < b.member_rank;
        if (a.lc != b.lc) return a.lc < b.lc;
        if (a.sec != b.sec) return a.sec < b.sec;
        return a.row < b.row;
    });
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].row;
    return order;
}

std::int64_t detected_section_count(const forces::MemberForceTable& forces) {
    if (forces.empty()) return DEFAULT_SECTION_COUNT;
    std::int64_t largest = forces.rows.front().Sec;
    for (const forces::ForceRow& row : forces.rows) largest = std::max(largest, row.Sec);
    return largest;
}

void throw_if_too_many_rows(std::size_t rows_written) {
    if (rows_written < xlsx::MAX_ROWS) return;  // row 1 holds the headers
    throw corvenna::UserDataError(
        "The sheet " + std::string(RESULT_SHEET_NAME) + " would need " +
        corvenna::with_thousands(static_cast<std::int64_t>(rows_written) + 1) +
        " rows, more than the " + corvenna::with_thousands(xlsx::MAX_ROWS) +
        " an xlsx sheet can hold. Export fewer load combinations, members "
        "or sections from RISA-3D.");
}

}  // namespace

std::map<std::int64_t, double> build_section_fractions(std::int64_t max_sec) {
    std::map<std::int64_t, double> fractions;
    const std::int64_t last = std::max<std::int64_t>(max_sec, 1);
    for (std::int64_t sec = 1; sec <= last; ++sec) {
        fractions.emplace_hint(fractions.end(), sec, *section_fraction(sec, max_sec));
    }
    return fractions;
}

ResultSheetOutcome append_result_internal_force_sheet(xlsx::Workbook& wb,
                                                      const forces::MemberForceTable& forces,
                                                      const MemberLengths& member_lengths,
                                                      const CombinationLookup& lcomb_lookup,
                                                      const corvenna::CountCallback& progress_cb) {
    // Not owned: the caller keeps the table for as long as the rows are used.
    return append_result_internal_force_sheet(
        wb, std::shared_ptr<const forces::MemberForceTable>(std::shared_ptr<void>(), &forces),
        member_lengths, lcomb_lookup, progress_cb);
}

ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, std::shared_ptr<const forces::MemberForceTable> shared_forces,
    const MemberLengths& member_lengths, const CombinationLookup& lcomb_lookup,
    const corvenna::CountCallback& progress_cb) {
    const forces::MemberForceTable& forces = *shared_forces;
    ResultSheetOutcome outcome;
    outcome.detected_max_sec = detected_section_count(forces);

    // Per member label: its length, looked up once instead of once per row.
    const std::size_t label_count = forces.member_labels.size();
    std::vector<std::optional<double>> length_of(label_count);
    for (std::size_t l = 0; l < label_count; ++l) {
        const auto found = member_lengths.find(forces.member_labels[l]);
        if (found != member_lengths.end()) length_of[l] = found->second;
    }
    std::vector<bool> reported_missing(label_count, false);
    RowTexts texts;
    std::vector<std::optional<std::uint32_t>> member_text(label_count);
    std::vector<std::optional<std::uint32_t>> load_case_text;

    // Sorted rows meet each combination in runs, so a lookup is needed only when LC changes.
    std::vector<std::string> load_case_names;
    std::unordered_map<std::int64_t, std::uint32_t> load_case_slot;
    std::optional<std::int64_t> cached_lc;
    std::optional<std::uint32_t> cached_slot;

    std::vector<WrittenRow> written;
    written.reserve(forces.size());  // growing by copies would cost more than the few skipped rows
    const std::size_t total = forces.size();
    const std::size_t step = std::max<std::size_t>(1, total / 100);
    std::optional<std::pair<std::uint32_t, std::int64_t>> current_pair;
    std::uint32_t index = 0;

    const std::vector<std::uint32_t> order = sorted_row_order(forces);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const forces::ForceRow& row = forces.rows[order[i]];
        if (!length_of[row.member]) {
            if (!reported_missing[row.member]) {
                reported_missing[row.member] = true;
                outcome.missing_members.insert(forces.member_labels[row.member]);
            }
            continue;
        }
        if (cached_lc != row.LC) {
            cached_lc = row.LC;
            cached_slot.reset();
            if (const auto name = lcomb_lookup.find(row.LC); name != lcomb_lookup.end()) {
                const auto [slot, added] = load_case_slot.try_emplace(
                    row.LC, static_cast<std::uint32_t>(load_case_names.size()));
                if (added) {
                    load_case_names.push_back(name->second);
                    load_case_text.emplace_back();
                }
                cached_slot = slot->second;
            }
        }
        if (!cached_slot) {
            outcome.missing_lcs.insert(row.LC);
            continue;
        }
        const std::optional<double> fraction = section_fraction(row.Sec, outcome.detected_max_sec);
        if (!fraction) {
            outcome.missing_secs.insert(row.Sec);
            continue;
        }
        const std::pair<std::uint32_t, std::int64_t> pair{row.member, row.LC};
        if (current_pair != pair) {
            current_pair = pair;
            index = 0;
        }
        ++index;
        texts.add_row(member_text[row.member], forces.member_labels[row.member],
                      load_case_text[*cached_slot], load_case_names[*cached_slot]);
        written.push_back(
            WrittenRow{*fraction * *length_of[row.member], order[i], index, *cached_slot});
        if (progress_cb && i % step == 0) progress_cb(i, total);
    }
    if (progress_cb) progress_cb(total, total);

    outcome.rows_written = written.size();
    throw_if_too_many_rows(outcome.rows_written);

    // Excel tells sheet names apart without regard to case: a sheet of an earlier run under
    // another case is the same sheet and goes as well.
    if (const auto old = wb.sheet_name_ignoring_case(RESULT_SHEET_NAME)) wb.delete_sheet(*old);
    xlsx::Worksheet& sheet = wb.create_sheet(RESULT_SHEET_NAME);
    std::vector<corvenna::CellValue> headers;
    for (const ResultColumn& column : RESULT_COLUMNS)
        headers.emplace_back(std::string(column.header));
    sheet.append_row(headers);
    std::vector<std::uint32_t> member_text_ids(label_count);
    for (std::size_t l = 0; l < label_count; ++l) member_text_ids[l] = member_text[l].value_or(0);
    std::vector<std::uint32_t> load_case_text_ids(load_case_text.size());
    for (std::size_t c = 0; c < load_case_text.size(); ++c)
        load_case_text_ids[c] = load_case_text[c].value_or(0);
    std::shared_ptr<const ResultRows> rows = std::make_shared<ResultRows>(
        ResultRows{std::move(shared_forces), std::move(load_case_names), std::move(written)});
    sheet.attach_row_stream(
        std::make_unique<ResultRowStream>(rows, std::move(texts), std::move(member_text_ids),
                                          std::move(load_case_text_ids), result_number_style(wb)));
    ensure_table(sheet, RESULT_TABLE_NAME);
    apply_result_sheet_look(wb, sheet, forces.member_labels, lcomb_lookup);
    outcome.rows = std::move(rows);
    return outcome;
}

}  // namespace saf
