#include "cli/check_report.h"

#include <algorithm>

#include "common/format.h"

namespace cli {

namespace {

// The faults of that severity, which a finding may stand for several of.
std::size_t count(const std::vector<check::Finding>& findings, check::Severity severity) {
    std::size_t faults = 0;
    for (const check::Finding& finding : findings) {
        if (finding.severity == severity) faults += finding.count;
    }
    return faults;
}

std::string counted(std::size_t count, const std::string& noun) {
    return corvenna::with_thousands(static_cast<std::int64_t>(count)) + " " + noun +
           (count == 1 ? "" : "s");
}

}  // namespace

std::string finding_line(const check::Finding& finding) {
    const std::string place = check::place_of(finding);
    if (finding.sheet.empty())
        return std::string(check::severity_name(finding.severity)) + ": " + finding.message;
    return std::string(check::severity_name(finding.severity)) + ": " + finding.sheet +
           (place.empty() ? "" : " " + place) + ": " + finding.message;
}

std::string verdict_line(const std::vector<check::Finding>& findings) {
    const std::size_t errors = count(findings, check::Severity::error);
    const std::size_t warnings = count(findings, check::Severity::warning);
    if (errors > 0) {
        return "Not ready for import: " + counted(errors, "error") + ", " +
               counted(warnings, "warning") + ".";
    }
    if (warnings > 0) return "Ready for import, with " + counted(warnings, "warning") + ".";
    return "Ready for import: no findings.";
}

nlohmann::ordered_json check_report_json(const std::filesystem::path& file,
                                         const std::vector<check::Finding>& findings) {
    nlohmann::ordered_json json;
    json["file"] = corvenna::path_text(file);
    json["ready"] = count(findings, check::Severity::error) == 0;
    json["errors"] = count(findings, check::Severity::error);
    json["warnings"] = count(findings, check::Severity::warning);
    json["findings"] = nlohmann::ordered_json::array();
    for (const check::Finding& finding : findings) {
        nlohmann::ordered_json entry;
        entry["severity"] = check::severity_name(finding.severity);
        entry["fault"] = check::fault_code(finding.fault);
        entry["sheet"] = finding.sheet;
        entry["row"] =
            finding.row == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(finding.row);
        entry["cell"] = finding.column == 0 ? nlohmann::ordered_json()
                                            : nlohmann::ordered_json(check::place_of(finding));
        entry["message"] = finding.message;
        entry["count"] = finding.count;
        json["findings"].push_back(std::move(entry));
    }
    return json;
}

}  // namespace cli
