// The target on the member forces reader's handling of the rows of a "Sections" sheet, fed cells
// the way the sheet reader hands them over, written as a row script (rows_script.h).
#include <cmath>
#include <set>

#include "forces/member_forces_reader.h"
#include "harness.h"
#include "rows_script.h"
#include "target_support.h"

namespace fuzzing {

void member_force_rows(std::string_view input) {
    const ScriptRows rows = parse_rows_script(input);
    forces::MemberForceTable table;
    // The reader's own failures name the file by its role.
    if (!succeeds_or_fails_clearly("Member Forces file", [&] {
            table = forces::transform_member_force_rows(
                [&](const xlsx::RowCallback& on_row, const xlsx::SizeHint& on_size) {
                    on_size(input.size());
                    deliver_rows(rows, on_row);
                });
        })) {
        return;
    }
    const std::set<std::string> labels(table.member_labels.begin(), table.member_labels.end());
    expect(labels.size() == table.member_labels.size(), "a member label is listed twice");
    std::vector<bool> used(table.member_labels.size());
    for (const forces::ForceRow& row : table.rows) {
        expect(row.member < table.member_labels.size(), "a row refers to no member label");
        used[row.member] = true;
        for (const double force :
             {row.N_kN, row.Vy_kN, row.Vz_kN, row.Mx_kNm, row.My_kNm, row.Mz_kNm}) {
            expect(std::isfinite(force), "a force is not finite");
        }
        expect(row.LC >= 0 && row.Sec >= 0, "a combination or section number is negative");
    }
    expect(std::find(used.begin(), used.end(), false) == used.end(), "a member label has no row");
    expect(std::is_sorted(table.flagged_lcs.begin(), table.flagged_lcs.end()) &&
               std::adjacent_find(table.flagged_lcs.begin(), table.flagged_lcs.end()) ==
                   table.flagged_lcs.end(),
           "the flagged combinations are not distinct and ascending");
}

}  // namespace fuzzing
