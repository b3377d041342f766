#include "xlsx/excel_names.h"

#include <algorithm>

#include "common/text.h"
#include "xlsx/errors.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

// Excel's rules for sheet names: 1 to 31 characters, none of : \ / ? * [ ], no apostrophe at
// either end, and not the name it reserves for its change history.
void check_sheet_name(const std::string& name, const std::string& file) {
    const std::size_t characters = corvenna::utf8_length(name);
    const bool valid = characters >= 1 && characters <= 31 &&
                       name.find_first_of(":\\/?*[]") == std::string::npos &&
                       name.front() != '\'' && name.back() != '\'' &&
                       !detail::equals_ignoring_case(name, "History");
    if (!valid) {
        throw FormatError(file + ": '" + name +
                          "' cannot name a sheet (1 to 31 characters, none of : \\ / ? * [ ], "
                          "no apostrophe at either end)");
    }
}

// Excel's rule for table names: a letter, '_' or '\' first, then letters, digits, '_', '.', '\';
// nothing that reads as a cell reference (A1, R1C1, R, C); at most 255 characters.
void check_table_name(const std::string& name, const std::string& context) {
    const auto is_letter = [](unsigned char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch >= 0x80;
    };
    bool valid =
        !name.empty() && name.size() <= 255 &&
        (is_letter(static_cast<unsigned char>(name[0])) || name[0] == '_' || name[0] == '\\');
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        valid =
            valid && (is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '\\');
    }
    const auto r1c1 = [&] {
        std::size_t i = 0;
        const auto part = [&](char letter) {
            if (i < name.size() && (name[i] == letter || name[i] == letter + ('a' - 'A'))) {
                ++i;
                while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
                return true;
            }
            return false;
        };
        const bool row = part('R');
        const bool column = part('C');
        return (row || column) && i == name.size();
    };
    if (!valid || parse_cell_reference(name) || r1c1()) {
        throw FormatError(
            context + ": '" + name +
            "' cannot name an Excel table (it must start with a letter or "
            "'_', hold only letters, digits, '_' and '.', and not read as a cell reference)");
    }
}

NameSet::NameSet(const std::vector<std::string>& names) {
    for (const std::string& name : names) keys_.insert(detail::case_key(name));
}

std::string NameSet::take_unique(const std::string& base) {
    std::string candidate = base;
    std::u32string key = detail::case_key(candidate);
    if (keys_.contains(key)) {
        std::uint64_t& n = next_suffix_[key];
        for (n = std::max<std::uint64_t>(n, 2); keys_.contains(key); ++n) {
            candidate = base + std::to_string(n);
            key = detail::case_key(candidate);
        }
    }
    keys_.insert(std::move(key));
    return candidate;
}

}  // namespace xlsx
