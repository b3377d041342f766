// Reads the sheet "Sections" of RISA-3D's member section forces export, streaming.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/callbacks.h"
#include "common/cell_value.h"
#include "forces/member_force_table.h"
#include "xlsx/rows/row_reader.h"

namespace forces {

inline constexpr double KIP_TO_KN = 4.4482216;
inline constexpr double KIP_IN_TO_KNM = 0.112984829;

/// Thrown by the reader when its caller asked it to stop before the sheet was read.
class ReadStopped : public std::runtime_error {
public:
    ReadStopped() : std::runtime_error("The member forces reading was stopped.") {}
};

/// Reads and transforms "Sections" in one streaming pass. Throws corvenna::MissingDataError
/// when a field has no column, corvenna::UserDataError naming the cell when a force is too large
/// to convert; reader failures (xlsx::NotZipError, io::IoError, FormatError) pass on unchanged.
/// When `stop` is requested the reading ends at the next row with ReadStopped. `progress` (may be
/// empty) hears the sheet rows read of the rows expected: an estimate from the size of the
/// sheet's XML until the last call, which gives the rows read twice.
MemberForceTable load_and_transform_member_forces(const std::filesystem::path& forces_path,
                                                  std::stop_token stop = {},
                                                  const corvenna::CountCallback& progress = {});

/// Delivers the rows of a sheet "Sections" to the callback, having told the size hint the size of
/// its XML, as xlsx::read_sheet_rows does.
using SectionsRows = std::function<void(const xlsx::RowCallback&, const xlsx::SizeHint&)>;

/// The transformation of load_and_transform_member_forces on rows from elsewhere; fails as it
/// does, and with whatever `read_rows` throws.
MemberForceTable transform_member_force_rows(const SectionsRows& read_rows,
                                             std::stop_token stop = {},
                                             const corvenna::CountCallback& progress = {});

/// Normalized unit texts that a header row names for each class of forces; the defaults when no
/// header names one. A force column whose own header names no unit converts by its class's.
struct HeaderUnits {
    std::string force = "k";
    std::string torque = "k-in";
    std::string bending = "k-in";
    bool operator==(const HeaderUnits&) const = default;
};

// The reader's rules, open to tests.
namespace detail {

/// Units from the bracketed texts of the headers, in column order, the last of each class winning.
HeaderUnits detect_units(const std::vector<std::string>& headers);

/// Force unit (normalized) → kN factor.
double force_factor(std::string_view unit);
/// Moment unit (normalized) → kNm factor.
double moment_factor(std::string_view unit);
/// A text holding a digit and a character that is no digit, whitespace or '.'.
bool is_flagged(const corvenna::CellValue& value);

}  // namespace detail

}  // namespace forces
