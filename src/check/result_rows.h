// The rows of the sheet ResultInternalForce1D as the importer reads them: what each row is on
// and for, the member and load case it names, its position along the member, its index and the
// six internal forces.
#pragma once

#include <memory>

#include "check/object_sheets.h"

namespace check::detail {

/// What the result rows refer to in other sheets, for the findings of a missing sheet.
struct ResultReferences {
    Reference members;
    Reference load_cases;
    Reference combinations;
};

/// The result sheet: its fifteen headers in row 1 and every data row. Members, load cases and
/// combinations are looked up in the names read before; where a sheet is absent the first row
/// naming one of its objects is kept in `references` instead.
std::unique_ptr<RowScanner> result_scanner(SheetFindings& findings, const MemberNames& members,
                                           const ObjectNames& load_cases,
                                           const ObjectNames& combinations,
                                           ResultReferences& references);

}  // namespace check::detail
