#include "pipeline/renumbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pipeline {
namespace {

saf::CombinationLookup lookup_of(const std::vector<std::int64_t>& numbers) {
    saf::CombinationLookup lookup;
    for (const auto n : numbers) lookup[n] = "LComb" + std::to_string(n);
    return lookup;
}

forces::MemberForceTable table_of(const std::vector<std::int64_t>& lcs) {
    forces::MemberForceTable table;
    const std::uint32_t member = table.intern_member("M1");
    for (const auto lc : lcs) table.rows.push_back(forces::ForceRow{lc, member, 1});
    return table;
}

TEST(DetectCompactedNumbering, SignatureOfACompactedRun) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> saf_numbers;
        std::vector<std::int64_t> force_lcs;
        RenumberFinding expected;
    };
    const Case cases[] = {
        {"forces beyond a gapless 1..N", {1, 2, 3}, {1, 5, 2}, {true, 3, 5}},
        {"highest equal to N", {1, 2, 3}, {3, 1}, {false, 3, 3}},
        {"highest below N", {1, 2, 3}, {2}, {false, 3, 2}},
        {"a gap in the SAF numbers", {1, 2, 4}, {10}, {false, 3, 10}},
        {"run not starting at 1", {2, 3, 4}, {10}, {false, 3, 10}},
        {"a single combination", {1}, {2}, {true, 1, 2}},
        {"highest first in the table", {1, 2}, {9, 1, 1}, {true, 2, 9}},
        {"empty lookup", {}, {1, 5}, {false, 0, 0}},
        {"empty table", {1, 2, 3}, {}, {false, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lookup = lookup_of(c.saf_numbers);
        const auto table = table_of(c.force_lcs);
        EXPECT_EQ(detect_compacted_numbering(lookup, &table), c.expected);
    }
}

TEST(DetectCompactedNumbering, AbsentTableKeepsTheDefaults) {
    EXPECT_EQ(detect_compacted_numbering(lookup_of({1, 2, 3}), nullptr), RenumberFinding{});
}

}  // namespace
}  // namespace pipeline
