#include "cli/result_json.h"

#include "common/format.h"

namespace cli {

nlohmann::ordered_json run_result_json(const pipeline::RunResult& result) {
    nlohmann::ordered_json json;
    json["lcs_changed"] = result.lcs_changed;
    json["members_in_saf"] = result.members_in_saf;
    json["lcombs_in_saf"] = result.lcombs_in_saf;
    json["force_rows"] = result.force_rows;
    json["rows_written"] = result.rows_written;
    json["missing_members"] = result.missing_members;
    json["missing_lcs"] = result.missing_lcs;
    json["missing_secs"] = result.missing_secs;
    json["detected_max_sec"] = result.detected_max_sec;
    json["renumber"] = {{"suspected", result.renumber.suspected},
                        {"saf_count", result.renumber.saf_count},
                        {"max_force_lc", result.renumber.max_force_lc}};
    json["out_path"] = corvenna::path_text(result.out_path);
    return json;
}

std::string run_result_json_line(const pipeline::RunResult& result) {
    // A member label is whatever the forces file held; one broken byte must not lose the report.
    return json_line(run_result_json(result));
}

const char* failure_kind_name(FailureKind kind) {
    switch (kind) {
        case FailureKind::usage:
            return "usage";
        case FailureKind::refused:
            return "refused";
        case FailureKind::input_file:
            return "input-file";
        case FailureKind::missing_data:
            return "missing-data";
        case FailureKind::failed:
            return "failed";
        case FailureKind::unreadable:
            return "unreadable";
    }
    return "failed";
}

nlohmann::ordered_json failure_json(FailureKind kind, const std::string& message) {
    nlohmann::ordered_json error;
    error["kind"] = failure_kind_name(kind);
    error["message"] = message;
    nlohmann::ordered_json json;
    json["error"] = std::move(error);
    return json;
}

std::string json_line(const nlohmann::ordered_json& json) {
    // Paths, sheet names and cell texts are whatever the user's files held; a broken byte must
    // not lose the report.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cli
