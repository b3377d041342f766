// Recognises a combination numbering that RISA-3D's SAF export compacted into 1..N.
#pragma once

#include <cstdint>

#include "forces/member_force_table.h"
#include "saf/combinations.h"

namespace pipeline {

struct RenumberFinding {
    bool suspected = false;
    std::int64_t saf_count = 0;
    std::int64_t max_force_lc = 0;
    bool operator==(const RenumberFinding&) const = default;
};

/// Suspected when the lookup's numbers are exactly 1..N and the forces refer to a number above N.
/// `forces` may be null.
RenumberFinding detect_compacted_numbering(const saf::CombinationLookup& lcomb_lookup,
                                           const forces::MemberForceTable* forces);

}  // namespace pipeline
