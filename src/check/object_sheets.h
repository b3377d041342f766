// The object sheets the check reads: their exact names, header row 1 with the columns the
// importer needs in each, and what their rows name (members with their lengths, load cases,
// combinations, load groups), which the rows of other sheets must refer to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/finding_list.h"
#include "saf/result_sheet.h"
#include "xlsx/rows/row_reader.h"

namespace check::detail {

// The object sheets as the check compares them (saf/sheet_names.h names them).
inline constexpr std::string_view MEMBER_SHEET = saf::MEMBER_SHEET;
inline constexpr std::string_view LOAD_CASE_SHEET = saf::LOAD_CASE_SHEET;
inline constexpr std::string_view LOAD_GROUP_SHEET = saf::LOAD_GROUP_SHEET;
inline constexpr std::string_view COMBINATION_SHEET = saf::COMBINATION_SHEET;
inline constexpr std::string_view RESULT_SHEET = saf::RESULT_SHEET_NAME;
inline constexpr std::string_view MODEL_SHEET = saf::MODEL_SHEET;

/// The object sheets whose rows the check reads, each found by its exact name.
inline constexpr std::array<std::string_view, 5> OBJECT_SHEETS = {
    MEMBER_SHEET, LOAD_GROUP_SHEET, LOAD_CASE_SHEET, COMBINATION_SHEET, RESULT_SHEET};

/// Receives the rows of one sheet as the streaming reader delivers them.
class RowScanner {
public:
    virtual ~RowScanner() = default;
    virtual void row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) = 0;
    /// Called after the last row, also when the sheet could not be read to its end.
    virtual void finish() {}
};

/// The cell of `cells` (in column order) in that column, or null.
const xlsx::StreamCell* cell_at(std::span<const xlsx::StreamCell> cells, std::uint32_t column);

/// Hashes texts so that a set of std::string is searched with a std::string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>()(text);
    }
};

/// The names that the rows of one object sheet give.
struct ObjectNames {
    bool sheet_present = false;  ///< the workbook holds the sheet
    bool names_read = false;     ///< it has its "Name" column, so `names` is complete
    std::unordered_set<std::string, TextHash, std::equal_to<>> names;

    bool known(std::string_view name) const { return names.find(name) != names.end(); }
};

/// Members by name with their length in metres (nothing where the sheet gives none).
struct MemberNames {
    bool sheet_present = false;
    bool names_read = false;
    std::unordered_map<std::string, std::optional<double>, TextHash, std::equal_to<>> lengths;
};

/// The first row of a sheet that names an object of another sheet, for the finding that the
/// other sheet is missing.
struct Reference {
    std::uint32_t row = 0;  ///< 0: no row refers to the sheet
    std::string name;
};

/// An object sheet: its headers in row 1, which must hold `required`; data rows from row 2.
class ObjectSheetScanner : public RowScanner {
public:
    void row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) final;
    void finish() override;

protected:
    ObjectSheetScanner(SheetFindings& findings, std::vector<std::string_view> required);

    /// Row 1 has been read: columns can be looked up.
    virtual void headers_read() {}
    /// A row below the header row that holds at least one cell.
    virtual void data_row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) = 0;

    /// The first column whose header in row 1 is exactly the text `header`.
    std::optional<std::uint32_t> column(std::string_view header) const;

    SheetFindings& findings_;

private:
    void read_headers(std::span<const xlsx::StreamCell> cells);

    std::vector<std::string_view> required_;
    std::vector<std::pair<std::string, std::uint32_t>> headers_;
    bool headers_found_ = false;
    std::uint32_t first_row_ = 0;
};

/// StructuralCurveMember: "Name" and "LCS"; the members and their "Length [m]".
std::unique_ptr<RowScanner> member_scanner(SheetFindings& findings, MemberNames& members);
/// StructuralLoadGroup: "Name", "Load group type" and "Relation"; the load groups.
std::unique_ptr<RowScanner> load_group_scanner(SheetFindings& findings, ObjectNames& groups);
/// StructuralLoadCase: "Name", "Action type", "Load group" and "Load type"; the load cases. Each
/// load group named must be one of `groups`; without their sheet, the first one named is kept in
/// `group_reference`.
std::unique_ptr<RowScanner> load_case_scanner(SheetFindings& findings, const ObjectNames& groups,
                                              ObjectNames& load_cases, Reference& group_reference);
/// StructuralLoadCombination: the combinations named in its "Name" column.
std::unique_ptr<RowScanner> combination_scanner(SheetFindings& findings, ObjectNames& combinations);
/// Model: the row "SAF Version" (name in column A, value in B) must give 2.1.0 or later when
/// the workbook holds results, which that version introduced.
std::unique_ptr<RowScanner> model_scanner(SheetFindings& findings, bool holds_results);

}  // namespace check::detail
