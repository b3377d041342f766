#include "check/result_rows.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/cell_forms.h"
#include "common/format.h"
#include "saf/result_sheet.h"

namespace check::detail {

namespace {

constexpr std::size_t COLUMN_COUNT = std::tuple_size_v<decltype(saf::RESULT_COLUMNS)>;

// A column's slot: its place in the column table, found when the program starts.
std::size_t slot_of(std::uint32_t column) {
    if (column == 0) throw std::logic_error("no such result column");
    return column - 1;
}

const std::size_t RESULT_ON = slot_of(saf::result_column("Result on"));
const std::size_t MEMBER = slot_of(saf::result_column(saf::ResultSource::member_label));
const std::size_t RESULT_FOR = slot_of(saf::result_column("Result for"));
const std::size_t LOAD_CASE = slot_of(saf::result_column(saf::ResultSource::load_case_name));
const std::size_t LOAD_COMBINATION = slot_of(saf::result_column("Load combination"));
const std::size_t SECTION_AT = slot_of(saf::result_column(saf::ResultSource::section_position));
const std::size_t INDEX = slot_of(saf::result_column(saf::ResultSource::row_index));
// Every column that holds a force: N, Vy, Vz [kN], Mx, My, Mz [kNm].
std::vector<std::size_t> force_slots() {
    std::vector<std::size_t> slots;
    for (std::size_t slot = 0; slot < COLUMN_COUNT; ++slot) {
        if (saf::RESULT_COLUMNS[slot].source == saf::ResultSource::force) slots.push_back(slot);
    }
    return slots;
}
const std::vector<std::size_t> FORCE_SLOTS = force_slots();

// The headers the sheet must hold.
std::vector<std::string_view> result_headers() {
    std::vector<std::string_view> headers;
    for (const saf::ResultColumn& column : saf::RESULT_COLUMNS) headers.emplace_back(column.header);
    return headers;
}

constexpr std::uint8_t NO_SLOT = 0xFF;
// A double holds every whole number up to 2^53 exactly.
constexpr double MAX_WHOLE = 9007199254740992.0;
// A position computed as fraction times length may exceed the length by rounding.
constexpr double POSITION_TOLERANCE = 1e-9;

using RowCells = std::array<const xlsx::StreamCell*, COLUMN_COUNT>;

std::string header(std::size_t slot) { return in_quotes(saf::RESULT_COLUMNS[slot].header); }

// What a cell holds, for a message: "empty", "the text '12,5'", "the number 7".
std::string describe(const xlsx::StreamCell* cell) {
    if (cell == nullptr) return "empty";
    switch (cell->kind) {
        case xlsx::ValueKind::text:
        case xlsx::ValueKind::date:
        case xlsx::ValueKind::none:  // a streamed cell shows no other kinds
            return "the text " + in_quotes(cell->text);
        case xlsx::ValueKind::number:
            return "the number " + std::string(cell->text);
        case xlsx::ValueKind::boolean:
            return cell->text == "1" ? "the boolean TRUE" : "the boolean FALSE";
        case xlsx::ValueKind::error:
            return "the error " + std::string(cell->text);
    }
    return "unreadable";
}

// A number cell's value; a text that reads as a number is still a text to the importer.
std::optional<double> number_in(const xlsx::StreamCell* cell) {
    if (cell == nullptr || cell->kind != xlsx::ValueKind::number) return std::nullopt;
    return corvenna::parse_decimal(cell->text);
}

std::string_view text_in(const xlsx::StreamCell* cell) {
    return cell != nullptr && cell->kind == xlsx::ValueKind::text ? cell->text : std::string_view();
}

class ResultScanner final : public ObjectSheetScanner {
public:
    ResultScanner(SheetFindings& findings, const MemberNames& members,
                  const ObjectNames& load_cases, const ObjectNames& combinations,
                  ResultReferences& references)
        : ObjectSheetScanner(findings, result_headers()),
          members_(members),
          load_cases_(load_cases),
          combinations_(combinations),
          references_(references) {}

private:
    // The last member, load case and index pair looked up: rows come in runs of one member and
    // load case, so most rows need no lookup.
    struct Lookup {
        std::string name;
        bool valid = false;
        const std::optional<double>* length = nullptr;
        bool known = false;
    };
    struct LastIndex {
        double index = 0;
        std::uint32_t row = 0;
    };

    void headers_read() override {
        for (std::size_t slot = 0; slot < COLUMN_COUNT; ++slot) {
            const auto found = column(saf::RESULT_COLUMNS[slot].header);
            if (!found) continue;
            columns_[slot] = *found;
            if (slot_of_column_.size() <= *found) slot_of_column_.resize(*found + 1, NO_SLOT);
            slot_of_column_[*found] = static_cast<std::uint8_t>(slot);
        }
    }

    void data_row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) override {
        RowCells at{};
        for (const xlsx::StreamCell& cell : cells) {
            if (cell.column < slot_of_column_.size() && slot_of_column_[cell.column] != NO_SLOT)
                at[slot_of_column_[cell.column]] = &cell;
        }
        check_result_on(row, at);
        const std::optional<double>* length = check_member(row, at);
        const std::string_view load_case = check_load_case(row, at);
        check_position(row, at, length);
        check_index(row, at, load_case);
        for (const std::size_t slot : FORCE_SLOTS) {
            const std::optional<double> force = number_in(at[slot]);
            if (force && std::isfinite(*force)) continue;
            add(Fault::force_value, row, slot, [&] {
                return header(slot) + " is " + describe(at[slot]) + ", not a finite number";
            });
        }
    }

    template <typename Message>
    void add(Fault fault, std::uint32_t row, std::size_t slot, const Message& message) {
        // A column the sheet lacks was reported with the headers.
        if (columns_[slot] != 0) findings_.add(fault, row, columns_[slot], message);
    }

    void check_result_on(std::uint32_t row, const RowCells& at) {
        const std::string_view value = text_in(at[RESULT_ON]);
        if (value == "On beam" || value == "On rib") return;
        add(Fault::result_on, row, RESULT_ON, [&] {
            return header(RESULT_ON) + " is " + describe(at[RESULT_ON]) +
                   ", not 'On beam' or 'On rib'";
        });
    }

    // The length of the row's member, or null when it is unknown.
    const std::optional<double>* check_member(std::uint32_t row, const RowCells& at) {
        const std::string_view name = at[MEMBER] == nullptr ? "" : at[MEMBER]->text;
        if (name.empty()) {
            add(Fault::unknown_member, row, MEMBER,
                [] { return header(MEMBER) + " is empty: the row names no member"; });
            return nullptr;
        }
        if (!members_.sheet_present) {
            if (references_.members.row == 0) references_.members = {row, std::string(name)};
            return nullptr;
        }
        if (!members_.names_read) return nullptr;
        if (!member_.valid || member_.name != name) {
            const auto found = members_.lengths.find(name);
            member_ = {std::string(name), true,
                       found == members_.lengths.end() ? nullptr : &found->second, false};
        }
        if (member_.length == nullptr) {
            add(Fault::unknown_member, row, MEMBER, [&] {
                return "member " + in_quotes(name) + " is not in " + std::string(MEMBER_SHEET);
            });
        }
        return member_.length;
    }

    // The load case or combination the row is for ("" when it names none).
    std::string_view check_load_case(std::uint32_t row, const RowCells& at) {
        const std::string_view result_for = text_in(at[RESULT_FOR]);
        if (result_for == "Load case") {
            return check_named(row, at, LOAD_CASE, load_cases_, references_.load_cases,
                               LOAD_CASE_SHEET);
        }
        if (result_for == "Load combination") {
            return check_named(row, at, LOAD_COMBINATION, combinations_, references_.combinations,
                               COMBINATION_SHEET);
        }
        add(Fault::result_for, row, RESULT_FOR, [&] {
            return header(RESULT_FOR) + " is " + describe(at[RESULT_FOR]) +
                   ", not 'Load case' or 'Load combination'";
        });
        return {};
    }

    std::string_view check_named(std::uint32_t row, const RowCells& at, std::size_t slot,
                                 const ObjectNames& names, Reference& reference,
                                 std::string_view sheet) {
        const std::string_view name = at[slot] == nullptr ? "" : at[slot]->text;
        if (name.empty()) {
            add(Fault::unknown_load_case, row, slot, [&] {
                return header(slot) + " is empty, though " + header(RESULT_FOR) +
                       " names it as what the row is for";
            });
            return {};
        }
        if (!names.sheet_present) {
            if (reference.row == 0) reference = {row, std::string(name)};
            return name;
        }
        if (!names.names_read) return name;
        Lookup& last = slot == LOAD_CASE ? load_case_ : combination_;
        if (!last.valid || last.name != name)
            last = {std::string(name), true, nullptr, names.known(name)};
        if (!last.known) {
            add(Fault::unknown_load_case, row, slot,
                [&] { return in_quotes(name) + " is not in " + std::string(sheet); });
        }
        return name;
    }

    void check_position(std::uint32_t row, const RowCells& at,
                        const std::optional<double>* length) {
        const std::optional<double> position = number_in(at[SECTION_AT]);
        if (!position || !std::isfinite(*position)) {
            add(Fault::section_position, row, SECTION_AT, [&] {
                return header(SECTION_AT) + " is " + describe(at[SECTION_AT]) +
                       ", not a finite number";
            });
        } else if (*position < 0) {
            add(Fault::section_position, row, SECTION_AT, [&] {
                return header(SECTION_AT) + " is " + std::string(at[SECTION_AT]->text) +
                       ", before the start of the member";
            });
        } else if (length != nullptr && length->has_value() &&
                   *position > **length + POSITION_TOLERANCE * std::max(1.0, **length)) {
            add(Fault::section_position, row, SECTION_AT, [&] {
                return header(SECTION_AT) + " is " + std::string(at[SECTION_AT]->text) +
                       ", beyond the end of member " + in_quotes(at[MEMBER]->text) + " (" +
                       corvenna::shortest_number(**length) + " m long)";
            });
        }
    }

    void check_index(std::uint32_t row, const RowCells& at, std::string_view load_case) {
        const std::optional<double> index = number_in(at[INDEX]);
        if (!index || !(*index >= 1 && *index <= MAX_WHOLE && std::floor(*index) == *index)) {
            add(Fault::index, row, INDEX, [&] {
                return header(INDEX) + " is " + describe(at[INDEX]) +
                       ", not a positive whole number";
            });
            return;
        }
        const std::string_view member = at[MEMBER] == nullptr ? "" : at[MEMBER]->text;
        const std::string_view result_for = text_in(at[RESULT_FOR]);
        if (member.empty() || load_case.empty()) return;
        if (last_ == nullptr || pair_member_ != member || pair_for_ != result_for ||
            pair_case_ != load_case) {
            pair_member_ = member;
            pair_for_ = result_for;
            pair_case_ = load_case;
            std::string key = pair_member_;
            key.append(1, '\n').append(pair_for_).append(1, '\n').append(pair_case_);
            last_ = &last_index_[std::move(key)];
        }
        if (last_->row != 0 && *index <= last_->index) {
            add(Fault::index, row, INDEX, [&] {
                return header(INDEX) + " " + std::string(at[INDEX]->text) +
                       " does not rise along member " + in_quotes(member) + " and " +
                       in_quotes(load_case) + ": row " + std::to_string(last_->row) + " has " +
                       corvenna::shortest_number(last_->index);
            });
        }
        *last_ = LastIndex{*index, row};
    }

    const MemberNames& members_;
    const ObjectNames& load_cases_;
    const ObjectNames& combinations_;
    ResultReferences& references_;

    std::array<std::uint32_t, COLUMN_COUNT> columns_{};  ///< 0: the sheet lacks the column
    std::vector<std::uint8_t> slot_of_column_;

    Lookup member_;
    Lookup load_case_;
    Lookup combination_;

    std::unordered_map<std::string, LastIndex> last_index_;
    std::string pair_member_;
    std::string pair_for_;
    std::string pair_case_;
    LastIndex* last_ = nullptr;
};

}  // namespace

std::unique_ptr<RowScanner> result_scanner(SheetFindings& findings, const MemberNames& members,
                                           const ObjectNames& load_cases,
                                           const ObjectNames& combinations,
                                           ResultReferences& references) {
    return std::make_unique<ResultScanner>(findings, members, load_cases, combinations, references);
}

}  // namespace check::detail
