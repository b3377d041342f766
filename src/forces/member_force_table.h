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
