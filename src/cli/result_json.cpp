#include "cli/result_json.h"

#include "common/format.h"
#include "pipeline/summary.h"
#include "xlsx/rows/cell_ref.h"

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

std::string_view cause_code(pipeline::ZeroRowsCause cause) {
    switch (cause) {
        case pipeline::ZeroRowsCause::no_force_rows:
            return "no-force-rows";
        case pipeline::ZeroRowsCause::no_member_matched:
            return "no-member-matched";
        case pipeline::ZeroRowsCause::combination_names_without_numbers:
            return "combination-names-without-numbers";
        case pipeline::ZeroRowsCause::no_combination_matched:
            return "no-combination-matched";
        case pipeline::ZeroRowsCause::no_section_placed:
            return "no-section-placed";
        case pipeline::ZeroRowsCause::no_row_complete:
            return "no-row-complete";
    }
    return "unknown";
}

std::string_view dialog_code(pipeline::WarningKind kind) {
    switch (kind) {
        case pipeline::WarningKind::renumbering:
            return "renumbering";
        case pipeline::WarningKind::unmatched_share:
            return "unmatched-share";
        case pipeline::WarningKind::non_number_forces:
            return "non-number-forces";
        case pipeline::WarningKind::zero_rows:
            return "zero-rows";
    }
    return "unknown";
}

Json dropped(const forces::DroppedRows& rows) {
    return Json{{"count", rows.count}, {"first_rows", rows.first_rows}};
}

// Every WARNING of the summary and every dialog finding, each with its kind, its counts and its
// places; "dialog" holds the dialog's title and text where the window raises one for it.
Json warnings_json(const pipeline::RunResult& result,
                   const std::vector<pipeline::PostRunWarning>& dialogs) {
    const auto dialog_of = [&](pipeline::WarningKind kind) {
        for (const pipeline::PostRunWarning& dialog : dialogs) {
            if (dialog.kind == kind) return Json{{"title", dialog.title}, {"text", dialog.text}};
        }
        return Json();
    };
    const auto has_dialog = [&](pipeline::WarningKind kind) { return !dialog_of(kind).is_null(); };
    Json warnings = Json::array();
    if (result.wrote_nothing) {
        Json causes = Json::array();
        for (const auto cause : result.zero_row_causes) causes.push_back(cause_code(cause));
        warnings.push_back({{"kind", "zero-rows"},
                            {"force_rows", result.force_rows},
                            {"causes", causes},
                            {"dialog", dialog_of(pipeline::WarningKind::zero_rows)}});
    }
    const forces::UnreadCells& unread = result.unread;
    if (unread.force_count > 0) {
        Json places = Json::array();
        for (const forces::UnreadForce& place : unread.forces) {
            places.push_back({{"cell", xlsx::cell_reference(place.row, place.column)},
                              {"header", place.header},
                              {"found", place.empty ? Json() : Json(place.found)}});
        }
        warnings.push_back({{"kind", "non-number-forces"},
                            {"count", unread.force_count},
                            {"places", places},
                            {"dialog", dialog_of(pipeline::WarningKind::non_number_forces)}});
    }
    if (unread.dropped_rows() > 0) {
        warnings.push_back({{"kind", "dropped-rows"},
                            {"count", unread.dropped_rows()},
                            {"without_combination", dropped(unread.without_combination)},
                            {"without_member", dropped(unread.without_member)},
                            {"without_section", dropped(unread.without_section)}});
    }
    if (!result.missing_members.empty()) {
        warnings.push_back({{"kind", "missing-members"},
                            {"count", result.missing_members.size()},
                            {"members", result.missing_members}});
    }
    if (!result.missing_lcs.empty()) {
        warnings.push_back({{"kind", "missing-lcs"},
                            {"count", result.missing_lcs.size()},
                            {"numbers", result.missing_lcs}});
    }
    if (!result.missing_secs.empty()) {
        warnings.push_back({{"kind", "missing-secs"},
                            {"count", result.missing_secs.size()},
                            {"numbers", result.missing_secs}});
    }
    if (result.renumber.suspected) {
        warnings.push_back({{"kind", "renumbering"},
                            {"saf_count", result.renumber.saf_count},
                            {"max_force_lc", result.renumber.max_force_lc},
                            {"dialog", dialog_of(pipeline::WarningKind::renumbering)}});
    }
    if (has_dialog(pipeline::WarningKind::unmatched_share)) {
        const auto missing = static_cast<std::int64_t>(result.missing_lcs.size());
        warnings.push_back({{"kind", "unmatched-share"},
                            {"missing", missing},
                            {"total", result.lcombs_in_saf + missing},
                            {"dialog", dialog_of(pipeline::WarningKind::unmatched_share)}});
    }
    return warnings;
}

Json notes_json(const pipeline::RunResult& result, const std::vector<std::int64_t>& flagged) {
    Json notes = Json::array();
    if (!flagged.empty()) {
        notes.push_back({{"kind", "flagged-lcs"}, {"count", flagged.size()}, {"numbers", flagged}});
    }
    if (result.lcombs_converted > result.lcombs_in_saf) {
        notes.push_back({{"kind", "combination-numbers"},
                         {"converted", result.lcombs_converted},
                         {"numbered", result.lcombs_in_saf}});
    }
    return notes;
}

}  // namespace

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
    json["lcombs_converted"] = result.lcombs_converted;
    const std::vector<pipeline::PostRunWarning> dialogs = pipeline::post_run_warnings(result);
    json["warnings"] = warnings_json(result, dialogs);
    json["notes"] = notes_json(result, result.flagged_lcs);
    Json dialog_list = Json::array();
    for (const pipeline::PostRunWarning& dialog : dialogs) {
        dialog_list.push_back(
            {{"kind", dialog_code(dialog.kind)}, {"title", dialog.title}, {"text", dialog.text}});
    }
    json["dialogs"] = dialog_list;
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
