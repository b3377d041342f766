#include "forces/member_forces_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/cell_forms.h"
#include "common/errors.h"
#include "common/format.h"
#include "common/text.h"
#include "forces/forces_file.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/row_reader.h"

namespace forces {

namespace {

constexpr std::uint32_t HEADER_ROW = 2;

// The nine fields the reader finds by header; their names are those the missing-columns
// message lists.
enum Field : std::uint8_t {
    LC,
    MEMBER,
    SEC,
    AXIAL,
    Y_SHEAR,
    Z_SHEAR,
    TORQUE,
    MYY,
    MZZ,
    FIELD_COUNT
};
constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
    "LC", "Member", "Sec", "Axial", "yShear", "zShear", "Torque", "Myy", "Mzz"};
constexpr std::uint8_t NO_FIELD = FIELD_COUNT;

struct UnitFactor {
    std::string_view unit;
    double factor;
};

constexpr std::array<UnitFactor, 8> FORCE_FACTORS = {{
    {"k", KIP_TO_KN},
    {"kip", KIP_TO_KN},
    {"kips", KIP_TO_KN},
    {"kn", 1.0},
    {"lb", 0.0044482216},
    {"lbf", 0.0044482216},
    {"pound", 0.0044482216},
    {"pounds", 0.0044482216},
}};

constexpr std::array<UnitFactor, 17> MOMENT_FACTORS = {{
    {"k-in", KIP_IN_TO_KNM},
    {"kip-in", KIP_IN_TO_KNM},
    {"kip.in", KIP_IN_TO_KNM},
    {"kipin", KIP_IN_TO_KNM},
    {"kin", KIP_IN_TO_KNM},
    {"k-ft", 1.35581795},
    {"kip-ft", 1.35581795},
    {"kip.ft", 1.35581795},
    {"kipft", 1.35581795},
    {"kft", 1.35581795},
    {"kn-m", 1.0},
    {"knm", 1.0},
    {"kn.m", 1.0},
    {"lb-in", 0.000112984829},
    {"lbin", 0.000112984829},
    {"lb-ft", 0.001355817},
    {"lbft", 0.001355817},
}};

template <std::size_t N>
double factor_of(const std::array<UnitFactor, N>& table, std::string_view unit, double fallback) {
    for (const UnitFactor& entry : table) {
        if (entry.unit == unit) return entry.factor;
    }
    return fallback;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Cell values as the key and force columns read them

bool is_flagged_text(std::string_view text) {
    text = corvenna::trim(text);
    if (std::none_of(text.begin(), text.end(), is_digit)) return false;
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return !is_digit(c) && !corvenna::is_space(c) && c != '.'; });
}

// Error cells ("#N/A") read as the texts that they show.
bool holds_text(const xlsx::StreamCell& cell) {
    return cell.kind == xlsx::ValueKind::text || cell.kind == xlsx::ValueKind::error;
}

std::optional<std::int64_t> key_integer(const xlsx::StreamCell& cell) {
    if (holds_text(cell)) return corvenna::first_digit_run(cell.text);
    if (cell.kind != xlsx::ValueKind::number) return std::nullopt;
    // A stored number in exponent form has digits that are not its integer part.
    if (cell.text.find_first_of("eE") == std::string_view::npos)
        return corvenna::first_digit_run(cell.text);
    const std::optional<double> value = corvenna::parse_decimal(cell.text);
    return value ? corvenna::integer_part(*value) : std::nullopt;
}

// Empty for the forward fill: no cell, or a text of whitespace alone.
bool is_fill_blank(const xlsx::StreamCell* cell) {
    return cell == nullptr || (holds_text(*cell) && corvenna::trim(cell->text).empty());
}

// A member label cell's text: texts unchanged, whole numbers as their integer's digits (12,
// never 12.0) so that they match a SAF member named 12.
void member_text(const xlsx::StreamCell& cell, std::string& out) {
    out.clear();
    if (holds_text(cell)) {
        out = cell.text;
    } else if (cell.kind == xlsx::ValueKind::boolean) {
        out = cell.text == "0" ? "False" : "True";
    } else {
        const std::optional<double> value = corvenna::parse_decimal(cell.text);
        if (!value) {
            out = cell.text;
        } else if (*value == std::trunc(*value) && std::fabs(*value) < 9223372036854775808.0) {
            out = std::to_string(static_cast<std::int64_t>(*value));
        } else {
            out = corvenna::real_text_form(*value);
        }
    }
}

// A force cell's number; nothing for a cell that holds none (no cell, a boolean, an error, a
// text that reads as no decimal number), which the table takes as 0.
std::optional<double> force_value(const xlsx::StreamCell* cell) {
    if (cell == nullptr) return std::nullopt;
    if (cell->kind == xlsx::ValueKind::number) {
        // The sheet reader has read most numbers already, with the from_chars below.
        if (cell->has_number) return cell->number;
        // The sheet reader has checked a number's text, so it is read at once; only a magnitude
        // beyond the range of a double needs parse_decimal's answer.
        std::string_view text = cell->text;
        if (text.starts_with('+')) text.remove_prefix(1);
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size()) return value;
    } else if (!holds_text(*cell)) {
        return std::nullopt;
    }
    return corvenna::parse_decimal(cell->text);
}

// Whether a row holds any value: a cell that is not a text of whitespace alone.
bool holds_any_value(std::span<const xlsx::StreamCell> cells) {
    return std::any_of(cells.begin(), cells.end(), [](const xlsx::StreamCell& cell) {
        return !holds_text(cell) || !corvenna::trim(cell.text).empty();
    });
}

// ---------------------------------------------------------------------------------------------
// Headers

// The text between the leftmost '[' and the first ']' at least one character after it.
std::optional<std::string_view> bracketed_text(std::string_view header) {
    const std::size_t open = header.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = header.find(']', open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    return header.substr(open + 1, close - open - 1);
}

std::string normalized_unit(std::string_view bracketed) {
    std::string unit = lower(corvenna::trim(bracketed));
    std::erase(unit, ' ');
    return unit;
}

// The normalized unit a header names in brackets; nothing when it names none.
std::optional<std::string> header_unit(std::string_view raw) {
    const std::optional<std::string_view> bracketed = bracketed_text(corvenna::trim(raw));
    if (!bracketed) return std::nullopt;
    return normalized_unit(*bracketed);
}

std::uint8_t field_of_header(const std::string& raw) {
    const std::string_view header = corvenna::trim(raw);
    if (header == "LC") return LC;
    if (header == "Member Label") return MEMBER;
    if (header == "Sec") return SEC;
    const std::string low = lower(header);
    constexpr std::array<std::pair<std::string_view, Field>, 6> PREFIXES = {{
        {"axial", AXIAL},
        {"y shear", Y_SHEAR},
        {"z shear", Z_SHEAR},
        {"torque", TORQUE},
        {"y-y", MYY},
        {"z-z", MZZ},
    }};
    for (const auto& [prefix, field] : PREFIXES) {
        if (low.starts_with(prefix)) return field;
    }
    // Exports with plain field names ("Member", "yShear", "Myy") match on the text as read.
    for (std::uint8_t field = 0; field < FIELD_COUNT; ++field) {
        if (raw == FIELD_NAMES[field]) return field;
    }
    return NO_FIELD;
}

struct ColumnMap {
    std::array<std::uint32_t, FIELD_COUNT> column{};  // 0: no column supplies the field
    std::array<std::string, FIELD_COUNT> header;      // the header of that column, as read
    std::vector<std::uint8_t> field_of_column;        // indexed by column; NO_FIELD when unused
};

// When two headers supply the same field, the leftmost one does.
ColumnMap map_columns(const std::vector<std::pair<std::uint32_t, std::string>>& headers) {
    ColumnMap map;
    for (const auto& [column, text] : headers) {
        const std::uint8_t field = field_of_header(text);
        if (field == NO_FIELD || map.column[field] != 0) continue;
        map.column[field] = column;
        map.header[field] = text;
        if (map.field_of_column.size() <= column) map.field_of_column.resize(column + 1, NO_FIELD);
        map.field_of_column[column] = field;
    }
    std::vector<std::string> missing;
    for (std::uint8_t field = 0; field < FIELD_COUNT; ++field) {
        if (map.column[field] == 0) missing.emplace_back(FIELD_NAMES[field]);
    }
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        throw corvenna::MissingDataError(
            std::string(FORCES_FILE_SHORT) +
            " is missing expected columns: " + corvenna::bracket_list(missing));
    }
    return map;
}

// What the units line shows for a class of force columns: their one unit, or, when the columns
// differ, each unit with the fields it converts, in the order of the fields:
// "kn (Axial), k (yShear, zShear)".
std::string units_read(std::initializer_list<Field> fields,
                       const std::array<std::string, FIELD_COUNT>& unit) {
    std::vector<std::pair<std::string, std::string>> groups;  // unit, its fields
    for (const Field field : fields) {
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const auto& g) { return g.first == unit[field]; });
        if (group == groups.end()) {
            groups.emplace_back(unit[field], FIELD_NAMES[field]);
        } else {
            group->second += ", " + std::string(FIELD_NAMES[field]);
        }
    }
    if (groups.size() == 1) return groups.front().first;
    std::string text;
    for (const auto& [group_unit, group_fields] : groups) {
        if (!text.empty()) text += ", ";
        text += group_unit + " (" + group_fields + ")";
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The pass over the rows

class SectionsReader {
public:
    static constexpr std::uint64_t MIN_ROW_XML_BYTES = 128;

    void on_row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
        if (row < HEADER_ROW) return;
        if (!columns_) {
            std::vector<std::pair<std::uint32_t, std::string>> headers;
            if (row == HEADER_ROW) {
                for (const auto& cell : cells)
                    headers.emplace_back(cell.column, std::string(cell.text));
            }
            start(headers);
            if (row == HEADER_ROW) return;
        }
        read_data_row(row, cells);
    }

    /// Makes room for the rows that a sheet of `xml_bytes` can hold, so that the table is not
    /// copied as it grows: a force row takes well over MIN_ROW_XML_BYTES of sheet XML (nine
    /// cells). Pages of the reserve are only touched as rows arrive.
    void reserve_for(std::uint64_t xml_bytes) {
        table_.rows.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(xml_bytes / MIN_ROW_XML_BYTES, xlsx::MAX_ROWS)));
    }

    MemberForceTable finish() {
        if (!columns_) start({});
        std::sort(table_.flagged_lcs.begin(), table_.flagged_lcs.end());
        table_.flagged_lcs.erase(std::unique(table_.flagged_lcs.begin(), table_.flagged_lcs.end()),
                                 table_.flagged_lcs.end());
        return std::move(table_);
    }

private:
    void start(const std::vector<std::pair<std::uint32_t, std::string>>& headers) {
        columns_ = map_columns(headers);
        std::vector<std::string> texts;
        for (const auto& header : headers) texts.push_back(header.second);
        const HeaderUnits class_units = detail::detect_units(texts);

        // Each force column converts by the unit that its own header names, so that a sheet
        // mixing units converts every column right; a header that names none takes the unit
        // that the headers give its class.
        std::array<std::string, FIELD_COUNT> unit;
        const auto set_unit = [&](Field field, const std::string& class_unit, auto factor_of) {
            unit[field] = header_unit(columns_->header[field]).value_or(class_unit);
            factor_[field] = factor_of(unit[field]);
        };
        for (const Field field : {AXIAL, Y_SHEAR, Z_SHEAR})
            set_unit(field, class_units.force, detail::force_factor);
        set_unit(TORQUE, class_units.torque, detail::moment_factor);
        for (const Field field : {MYY, MZZ})
            set_unit(field, class_units.bending, detail::moment_factor);
        // The signs of the transform: axial forces, z shear and both moments change sign.
        for (const Field field : {AXIAL, Z_SHEAR, MYY, MZZ}) factor_[field] = -factor_[field];
        for (std::uint32_t column = 0; column < columns_->field_of_column.size(); ++column) {
            if (columns_->field_of_column[column] >= AXIAL &&
                columns_->field_of_column[column] != NO_FIELD)
                force_columns_.push_back(column);
        }
        table_.force_unit = units_read({AXIAL, Y_SHEAR, Z_SHEAR}, unit);
        table_.torque_unit = units_read({TORQUE}, unit);
        table_.bending_unit = units_read({MYY, MZZ}, unit);
    }

    void read_data_row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
        std::array<const xlsx::StreamCell*, FIELD_COUNT> value{};
        const auto& field_of_column = columns_->field_of_column;
        for (const xlsx::StreamCell& cell : cells) {
            if (cell.column >= field_of_column.size()) break;
            const std::uint8_t field = field_of_column[cell.column];
            if (field != NO_FIELD) value[field] = &cell;
        }

        // The combination and the member stand on the first row of their block only: each
        // later row takes the last one above it.
        if (!is_fill_blank(value[LC])) {
            lc_ = key_integer(*value[LC]);
            lc_flagged_ = holds_text(*value[LC]) && is_flagged_text(value[LC]->text);
            lc_flag_collected_ = false;
            has_lc_ = true;
        }
        if (!is_fill_blank(value[MEMBER])) {
            member_text(*value[MEMBER], label_);
            member_.reset();
            has_member_ = true;
        }
        const xlsx::StreamCell* sec = value[SEC];
        UnreadCells& unread = table_.unread;
        if (!has_lc_ || !has_member_ || sec == nullptr || (holds_text(*sec) && sec->text.empty())) {
            drop(row, cells,
                 !has_lc_       ? unread.without_combination
                 : !has_member_ ? unread.without_member
                                : unread.without_section);
            return;
        }
        // Flags count for every complete row, before rows whose numbers have no digits go.
        if (lc_flagged_ && !lc_flag_collected_ && lc_) {
            table_.flagged_lcs.push_back(*lc_);
            lc_flag_collected_ = true;
        }
        const std::optional<std::int64_t> section = key_integer(*sec);
        if (!lc_ || !section) {
            drop(row, cells, !lc_ ? unread.without_combination : unread.without_section);
            return;
        }

        // RISA-3D's z shear and z-z moment are the target's y components, its y shear and y-y
        // moment the z components; axial forces turn from compression to tension positive.
        // Labels are interned only for rows that are kept, so every label has a row.
        if (!member_) member_ = table_.intern_member(label_);
        ForceRow out;
        out.LC = *lc_;
        out.member = *member_;
        out.Sec = *section;
        // In the sheet's column order, so that the places of unread cells are listed in it.
        std::array<double, FIELD_COUNT> force{};
        for (const std::uint32_t column : force_columns_) {
            const auto field = static_cast<Field>(columns_->field_of_column[column]);
            force[field] = converted(row, value[field], field);
        }
        out.N_kN = force[AXIAL];
        out.Vy_kN = force[Z_SHEAR];
        out.Vz_kN = force[Y_SHEAR];
        out.Mx_kNm = force[TORQUE];
        out.My_kNm = force[MZZ];
        out.Mz_kNm = force[MYY];
        table_.rows.push_back(out);
    }

    // A data row dropped: counted when it holds a value, as a row of the kind it lacks.
    static void drop(std::uint32_t row, std::span<const xlsx::StreamCell> cells,
                     DroppedRows& rows) {
        if (!holds_any_value(cells)) return;
        if (++rows.count <= LISTED_PLACES) rows.first_rows.push_back(row);
    }

    // A raw force times its column's signed factor; +0.0 turns a negative zero into zero. A
    // cell without a number counts as 0 and is counted with its place. An infinite result
    // cannot be written to a workbook, so it ends the run naming the cell.
    double converted(std::uint32_t row, const xlsx::StreamCell* cell, Field field) {
        const std::optional<double> raw = force_value(cell);
        if (!raw) count_unread(row, cell, field);
        const double result = raw.value_or(0.0) * factor_[field] + 0.0;
        if (!std::isfinite(result)) {
            const bool moment = field == TORQUE || field == MYY || field == MZZ;
            throw corvenna::UserDataError(
                std::string(FORCES_FILE_SHORT) + ": the force " +
                std::string(corvenna::trim(cell->text)) + " in cell " +
                xlsx::cell_reference(row, columns_->column[field]) + " of sheet '" +
                std::string(FORCES_SHEETS[0]) + "' is too large to convert to " +
                (moment ? "kNm" : "kN") + ". Check that cell in the export.");
        }
        return result;
    }

    void count_unread(std::uint32_t row, const xlsx::StreamCell* cell, Field field) {
        UnreadCells& unread = table_.unread;
        if (++unread.force_count > LISTED_PLACES) return;
        UnreadForce place;
        place.row = row;
        place.column = columns_->column[field];
        place.header = std::string(corvenna::trim(columns_->header[field]));
        place.empty = cell == nullptr;
        if (cell != nullptr && cell->kind == xlsx::ValueKind::boolean) {
            place.found = cell->text == "0" ? "FALSE" : "TRUE";
        } else if (cell != nullptr) {
            place.found = std::string(cell->text);
        }
        unread.forces.push_back(std::move(place));
    }

    MemberForceTable table_;
    std::optional<ColumnMap> columns_;
    std::array<double, FIELD_COUNT> factor_{};  ///< signed kN or kNm per unit of each force
    std::vector<std::uint32_t> force_columns_;  ///< the six force columns, ascending

    // The values the forward fill carries down, read once per block.
    bool has_lc_ = false;
    std::optional<std::int64_t> lc_;
    bool lc_flagged_ = false;
    bool lc_flag_collected_ = false;
    bool has_member_ = false;
    std::string label_;
    std::optional<std::uint32_t> member_;  // label_'s index once a row has used it
};

// Reports the rows read against the rows a sheet of its size usually holds: RISA-3D writes about
// 260 bytes of XML per row (nine cells, the combination and member on the first row of their
// block only). The estimate grows when the sheet holds more.
class RowProgress {
public:
    explicit RowProgress(const corvenna::CountCallback& report) : report_(report) {}

    void expect(std::uint64_t xml_bytes) {
        expected_ = static_cast<std::size_t>(xml_bytes / TYPICAL_ROW_XML_BYTES) + 1;
    }

    void count_row() {
        if (!report_ || ++rows_ % ROWS_PER_REPORT != 0) return;
        if (rows_ >= expected_) expected_ = rows_ + rows_ / 8 + 1;
        report_(rows_, expected_);
    }

    void finish() {
        if (report_) report_(rows_, rows_);
    }

private:
    static constexpr std::uint64_t TYPICAL_ROW_XML_BYTES = 260;
    static constexpr std::size_t ROWS_PER_REPORT = 1024;

    const corvenna::CountCallback& report_;
    std::size_t rows_ = 0;
    std::size_t expected_ = 1;
};

}  // namespace

MemberForceTable load_and_transform_member_forces(const std::filesystem::path& forces_path,
                                                  std::stop_token stop,
                                                  const corvenna::CountCallback& progress) {
    return transform_member_force_rows(
        [&](const xlsx::RowCallback& on_row, const xlsx::SizeHint& on_size) {
            // The sheet is chosen as the input checks choose it, in the one package opened here.
            const xlsx::WorkbookRows book(forces_path);
            std::vector<std::string> names;
            for (const xlsx::SheetEntry& sheet : book.map().sheets) names.push_back(sheet.name);
            book.read(choose_forces_sheet(names).value_or(std::string(FORCES_SHEETS[0])), on_row,
                      on_size);
        },
        stop, progress);
}

MemberForceTable transform_member_force_rows(const SectionsRows& read_rows, std::stop_token stop,
                                             const corvenna::CountCallback& progress) {
    SectionsReader reader;
    RowProgress rows(progress);
    read_rows(
        [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
            if (stop.stop_requested()) throw ReadStopped();
            reader.on_row(row, cells);
            rows.count_row();
        },
        [&](std::uint64_t xml_bytes) {
            reader.reserve_for(xml_bytes);
            rows.expect(xml_bytes);
        });
    rows.finish();
    return reader.finish();
}

HeaderUnits detail::detect_units(const std::vector<std::string>& headers) {
    HeaderUnits units;
    for (const std::string& raw : headers) {
        std::optional<std::string> found = header_unit(raw);
        if (!found) continue;
        std::string unit = std::move(*found);
        const std::string low = lower(corvenna::trim(raw));
        if (low.starts_with("axial") || low.ends_with("shear[" + unit + "]") ||
            low.find(" shear[") != std::string::npos) {
            units.force = std::move(unit);
        } else if (low.starts_with("torque")) {
            units.torque = std::move(unit);
        } else if (low.starts_with("y-y") || low.starts_with("z-z")) {
            units.bending = std::move(unit);
        }
    }
    return units;
}

double detail::force_factor(std::string_view unit) {
    return factor_of(FORCE_FACTORS, unit, KIP_TO_KN);
}

double detail::moment_factor(std::string_view unit) {
    return factor_of(MOMENT_FACTORS, unit, KIP_IN_TO_KNM);
}

bool detail::is_flagged(const corvenna::CellValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr && is_flagged_text(*text);
}

}  // namespace forces
