// Edits a saved ZIP package in place, to build deliberately broken or unusual workbooks from a
// good one (a table part with a wrong ref, an entry removed, a part added).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace testsupport {

/// Gives the entries named in `replace` new content (an absent one is added at the end), drops
/// the entries named in `remove`, and keeps every other entry in its place. Throws
/// std::runtime_error naming the file when libzip fails.
void edit_package(const std::filesystem::path& xlsx,
                  const std::map<std::string, std::string>& replace,
                  const std::set<std::string>& remove = {});

/// Replaces the first occurrence of `from` by `to` in one entry's text; throws
/// std::runtime_error when the entry does not hold `from` (the edit would test nothing).
void edit_entry_text(const std::filesystem::path& xlsx, const std::string& entry,
                     const std::string& from, const std::string& to);

/// The part that holds the worksheet of that name ("xl/worksheets/sheet7.xml"), found through the
/// workbook part and its relationships.
std::string sheet_part(const std::filesystem::path& xlsx, const std::string& sheet_name);

/// Replaces the cell element `<c r="{ref}" ...>` of a worksheet part by `cells` (XML of any
/// number of cells); throws std::runtime_error when the part holds no such cell.
void replace_cell(const std::filesystem::path& xlsx, const std::string& part,
                  const std::string& ref, const std::string& cells);

}  // namespace testsupport
