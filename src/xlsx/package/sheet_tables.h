// The tables of a worksheet: the one way every reader of a workbook finds them. A worksheet's
// `<tableParts>` names each of its tables by a relationship id (r:id of a `<tablePart>`, which
// SheetCursor::table_part_ids reads), and the sheet's relationships lead that id to a table part;
// Excel takes the tables so. A table part that a relationship leads to but no `<tablePart>`
// names is no table of the sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xlsx/package/relationships.h"

namespace xlsx {

/// One table that a worksheet names.
struct SheetTablePart {
    std::string rel_id;  ///< the id its `<tablePart>` names
    std::string part;    ///< the table part, resolved from the sheet's part; empty: none

    /// Whether the id leads to a table part.
    bool found() const noexcept { return !part.empty(); }
    /// Why a table that is not found() cannot be read: "table relationship '{id}' leads nowhere".
    std::string fault() const;
};

/// The parts that the table relationships among `rels`, relationships of `source_part`, lead
/// to: every table part that a sheet's relationships reach, whether or not the sheet names it.
std::vector<std::string> table_parts_among(const std::vector<Relationship>& rels,
                                           std::string_view source_part);

/// The tables of the worksheet `sheet_part`, in the order its `<tableParts>` names them
/// (`named_ids`), each id resolved through `rels`, the sheet's relationships. An id that names no
/// relationship, one to a target outside the package or one of another kind than a table is
/// not found().
std::vector<SheetTablePart> sheet_table_parts(const std::vector<std::string>& named_ids,
                                              const std::vector<Relationship>& rels,
                                              std::string_view sheet_part);

}  // namespace xlsx
