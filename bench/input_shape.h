// The shape of a generated input pair: members, combinations and sections of the forces sheet,
// and the rules both generated workbooks share (labels, flagged combinations).
#pragma once

#include <cstdint>
#include <string>

namespace bench {

/// How many members, load combinations and sections per member the inputs describe.
struct InputShape {
    std::int64_t members = 0;
    std::int64_t combinations = 0;
    std::int64_t sections = 5;
    std::uint64_t seed = 1;

    /// Rows of the forces sheet: one per combination, member and section.
    std::int64_t force_rows() const { return members * combinations * sections; }
};

/// The member label of member `number` (from 1): "M1", "M2", …
std::string member_label(std::int64_t number);

/// The combination name of combination `number` (from 1): "LComb1", …
std::string combination_name(std::int64_t number);

/// True for combinations the exporter flags with a "*" beside their number (seismic ones).
bool is_flagged_combination(std::int64_t number);

}  // namespace bench
