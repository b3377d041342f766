#include "pipeline/renumbering.h"

#include <algorithm>

namespace pipeline {

RenumberFinding detect_compacted_numbering(const saf::CombinationLookup& lcomb_lookup,
                                           const forces::MemberForceTable* forces) {
    RenumberFinding finding;
    if (lcomb_lookup.empty() || forces == nullptr || forces->empty()) return finding;

    finding.saf_count = static_cast<std::int64_t>(lcomb_lookup.size());
    const auto highest = std::max_element(
        forces->rows.begin(), forces->rows.end(),
        [](const forces::ForceRow& a, const forces::ForceRow& b) { return a.LC < b.LC; });
    finding.max_force_lc = highest->LC;

    // The lookup's numbers are distinct and ascending, so they are exactly 1..N when the first
    // is 1 and the last is N.
    const bool gapless_from_one =
        lcomb_lookup.begin()->first == 1 && lcomb_lookup.rbegin()->first == finding.saf_count;
    finding.suspected = gapless_from_one && finding.max_force_lc > finding.saf_count;
    return finding;
}

}  // namespace pipeline
