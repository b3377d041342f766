#include "forces/forces_file.h"

#include <algorithm>

namespace forces {

const std::array<std::string_view, 1> FORCES_SHEETS = {"Sections"};

std::optional<std::string> choose_forces_sheet(const std::vector<std::string>& sheet_names) {
    for (const std::string_view wanted : FORCES_SHEETS) {
        if (std::find(sheet_names.begin(), sheet_names.end(), wanted) != sheet_names.end())
            return std::string(wanted);
    }
    return std::nullopt;
}

}  // namespace forces
