#include "forces/member_force_table.h"

#include <algorithm>
#include <functional>

namespace forces {

namespace {

// Slots stay at most half full, so probe runs stay short.
constexpr std::size_t MIN_SLOTS = 64;

std::size_t hash_of(std::string_view label) { return std::hash<std::string_view>{}(label); }

}  // namespace

std::uint32_t MemberForceTable::intern_member(std::string_view label) {
    if ((member_labels.size() + 1) * 2 > hash_slots_.size()) grow_index();
    const std::size_t mask = hash_slots_.size() - 1;
    for (std::size_t i = hash_of(label) & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = hash_slots_[i];
        if (slot == 0) {
            member_labels.emplace_back(label);
            hash_slots_[i] = static_cast<std::uint32_t>(member_labels.size());
            return hash_slots_[i] - 1;
        }
        if (member_labels[slot - 1] == label) return slot - 1;
    }
}

void MemberForceTable::grow_index() {
    std::vector<std::uint32_t> slots(std::max(MIN_SLOTS, hash_slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t index = 0; index < member_labels.size(); ++index) {
        std::size_t i = hash_of(member_labels[index]) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = index + 1;
    }
    hash_slots_ = std::move(slots);
}

}  // namespace forces
