/*
 * Builds the labels and the flag rule from a number alone, so separate callers agree.
 */
#include "input_shape.h"

namespace bench {

std::string member_label(std::int64_t number) { return "M" + std::to_string(number); }

std::string combination_name(std::int64_t number) { return "LComb" + std::to_string(number); }

// Flags numbers ending in 7: 7, 17, 27.
bool is_flagged_combination(std::int64_t number) { return number % 10 == 7; }

}  // namespace bench
