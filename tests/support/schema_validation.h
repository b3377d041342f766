// Validates one XML part of a workbook against the ECMA-376 transitional schemas that the tests
// carry, after reading it as a consumer that follows the markup-compatibility rules would: the
// extensions Excel marks ignorable are dropped, alternate content becomes its fallback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace checks {

/// What validating one part found.
struct PartValidation {
    bool checked = false;  ///< false for a part no carried schema covers (docProps/core.xml, ...)
    std::vector<std::string> problems;  ///< "line N: message" per fault; empty when valid
};

/// Validates `xml`, the part named `part_name` (its name in the package or a file name), against
/// the schema its name or root element calls for. Each schema is loaded once per process; throws
/// std::runtime_error when one cannot be loaded.
PartValidation validate_part(const std::string& part_name, std::string_view xml);

}  // namespace checks
