// Excel's rules for the names it gives things: sheets, tables and defined names (tables and
// defined names share one namespace), and how it keeps names apart without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xlsx {

/// Throws FormatError naming `file` unless `name` can name a sheet: 1 to 31 characters, none of
/// : \ / ? * [ ], no apostrophe at either end, and not "History", which Excel keeps for its
/// change history.
void check_sheet_name(const std::string& name, const std::string& file);

/// Throws FormatError naming `context` unless `name` can name a table: a letter, '_' or '\'
/// first, then letters, digits, '_', '.' and '\'; nothing that reads as a cell reference (A1,
/// R1C1, R, C); at most 255 characters.
void check_table_name(const std::string& name, const std::string& context);

/// Names kept apart without regard to case (detail::case_key), as Excel keeps the names of a
/// table's columns, and the names of tables and defined names.
class NameSet {
public:
    explicit NameSet(const std::vector<std::string>& names);

    /// `base` or, when taken, base2, base3, ...: Excel's way of keeping names apart. The name is
    /// taken from then on; names are never given back, so the suffixes tried for a base before
    /// stay taken.
    std::string take_unique(const std::string& base);

private:
    std::unordered_set<std::u32string> keys_;
    std::unordered_map<std::u32string, std::uint64_t> next_suffix_;
};

}  // namespace xlsx
