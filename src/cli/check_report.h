// How `corvenna-cli check` shows its findings: one line per finding and a closing verdict, or
// one JSON object for scripts.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/finding.h"

namespace cli {

/// "error: ResultInternalForce1D J5: {message}"; "row 5" for a row, nothing for a whole sheet.
std::string finding_line(const check::Finding& finding);

/// "Ready for import: no findings.", "Ready for import, with 1 warning." or
/// "Not ready for import: 3 errors, 1 warning.", counting faults (a finding may stand for many).
std::string verdict_line(const std::vector<check::Finding>& findings);

/// {"file", "ready", "errors", "warnings", "findings": [{"severity", "fault", "sheet", "row",
/// "cell", "message", "count"}]}; "row" and "cell" are null where the finding is about a whole row
/// or sheet, "sheet" is "" for the workbook as a whole; "errors" and "warnings" count faults, and
/// "count" the faults a finding stands for.
nlohmann::ordered_json check_report_json(const std::filesystem::path& file,
                                         const std::vector<check::Finding>& findings);

}  // namespace cli
