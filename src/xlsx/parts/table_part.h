// Table parts (xl/tables/tableN.xml) as every reader of them sees them: the root element and
// what it says about the table, and the escape that column names use for characters they cannot
// hold as they are.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

/// What a table part says about its table, as written (nothing checked but the root's name).
struct TablePartFacts {
    std::string name;
    std::string display_name;
    std::string id;
    std::string ref;
    unsigned header_rows = 1;
    unsigned totals_rows = 0;
    std::optional<std::string> filter_ref;  ///< the autoFilter's ref, when there is one
    std::vector<std::string> column_names;  ///< the tableColumns' names, escapes decoded
};

/// Parses a table part into `doc` as every part is parsed (xml_dom.h) and returns its root.
/// Throws FormatError naming `context` when it is malformed or its root is no table.
pugi::xml_node parse_table_part(pugi::xml_document& doc, std::string_view xml,
                                const std::string& context);

/// The facts that the root element of a table part states.
TablePartFacts table_part_facts(pugi::xml_node root);

/// A column name for a header text: characters below U+0020 (line breaks, tabs) become
/// "_x000A_"-style escapes, as Excel writes them, with lower-case digits.
std::string encode_column_name(std::string_view text);

/// The text a column name stands for: each "_xHHHH_" (hexadecimal digits of either case) is the
/// character U+HHHH, as Excel compares column names with header cells.
std::string decode_column_name(std::string_view name);

}  // namespace xlsx
