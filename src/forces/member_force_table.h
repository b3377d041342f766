// The rows of the member forces sheet, cleaned and converted to kN/kNm in the target's axes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace forces {

/// One member section under one load combination. Forces in kN and kNm, target axes and signs.
struct ForceRow {
    std::int64_t LC = 0;
    std::uint32_t member = 0;  ///< index into MemberForceTable::member_labels
    std::int64_t Sec = 0;
    double N_kN = 0, Vy_kN = 0, Vz_kN = 0, Mx_kNm = 0, My_kNm = 0, Mz_kNm = 0;
};

/// Places listed of a kind of cell or row that the reader could not use; the rest are counted.
inline constexpr std::size_t LISTED_PLACES = 10;

/// A force cell that held no number and was read as 0.
struct UnreadForce {
    std::uint32_t row = 0;  ///< sheet row
    std::uint32_t column = 0;
    std::string header;  ///< its column's header, trimmed
    /// What it held: the text or the error code, "TRUE" or "FALSE"; empty for an empty cell.
    std::string found;
    bool empty = false;  ///< no cell, or a cell without a value (a formula saved without one)
    bool operator==(const UnreadForce&) const = default;
};

/// Data rows of one kind that the reader dropped: how many, and the first LISTED_PLACES sheet
/// rows, ascending.
struct DroppedRows {
    std::size_t count = 0;
    std::vector<std::uint32_t> first_rows;
    bool operator==(const DroppedRows&) const = default;
};

/// What the reader could not use: force cells without a number and dropped rows that held a
/// value (the title and header rows and rows without any value are no data).
struct UnreadCells {
    std::size_t force_count = 0;      ///< force cells read as 0 without holding a number
    std::vector<UnreadForce> forces;  ///< the first LISTED_PLACES of them, in sheet order
    DroppedRows without_combination;  ///< no combination number (none above, or no digit)
    DroppedRows without_member;       ///< no member label (none above)
    DroppedRows without_section;      ///< no section number (empty, or no digit)
    bool operator==(const UnreadCells&) const = default;

    std::size_t dropped_rows() const noexcept {
        return without_combination.count + without_member.count + without_section.count;
    }
};

/// The member force table: rows in sheet order; member labels interned once each.
class MemberForceTable {
public:
    std::vector<ForceRow> rows;
    /// Distinct member labels in order of first appearance; ForceRow::member indexes it.
    std::vector<std::string> member_labels;

    /// Units of the force columns as read, normalized ("k", "kn-m"): the one unit of the axial
    /// and shear columns, of the torque column and of the two bending columns; where the columns
    /// of a class name different units, each unit with the fields it converts, such as
    /// "kn (Axial), k (yShear, zShear)".
    std::string force_unit = "k";
    std::string torque_unit = "k-in";
    std::string bending_unit = "k-in";
    /// Distinct flagged combination numbers, ascending.
    std::vector<std::int64_t> flagged_lcs;
    /// Force cells read as 0 and rows dropped, counted with their places.
    UnreadCells unread;

    std::size_t size() const noexcept { return rows.size(); }
    bool empty() const noexcept { return rows.empty(); }
    const std::string& member_of(const ForceRow& row) const { return member_labels[row.member]; }

    /// Index of `label` in member_labels, appending it when new. Labels are added only here,
    /// so the index below stays in step with member_labels.
    std::uint32_t intern_member(std::string_view label);

private:
    void grow_index();
    // Open addressing with linear probing: 0 is a free slot, otherwise a label's index + 1.
    std::vector<std::uint32_t> hash_slots_;
};

}  // namespace forces
