#include "pipeline/run_pipeline.h"

#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/format.h"
#include "pipeline/forces_read_ahead.h"
#include "pipeline/input_checks.h"
#include "saf/combinations.h"
#include "saf/member_sheet.h"
#include "saf/result_sheet.h"
#include "saf/tables.h"
#include "shared_strings/shared_string_save.h"
#include "xlsx/workbook.h"

namespace pipeline {

namespace {

// Up to this many section positions are listed one by one; more are described by their step.
constexpr std::size_t MAX_LISTED_POSITIONS = 7;

std::string units_line(const forces::MemberForceTable& forces) {
    return "  Detected RISA units: forces=[" + forces.force_unit + "] torque=[" +
           forces.torque_unit + "] bending=[" + forces.bending_unit + "]";
}

std::string flag_note(const std::vector<std::int64_t>& flagged_lcs) {
    return "  NOTE: RISA marked " + std::to_string(flagged_lcs.size()) +
           " load combination(s) with a '*' in the export. In RISA this usually flags a "
           "combination containing an overstrength (seismic amplified) term, and can also "
           "indicate other RISA solution notes. The '*' was ignored and the combination imported "
           "by its number: " +
           corvenna::bracket_list(flagged_lcs);
}

std::string renumbering_warning(const RenumberFinding& finding) {
    const std::string saf_count = std::to_string(finding.saf_count);
    return "  *** WARNING: possible RISA SAF renumbering. The SAF contains a gapless run of " +
           saf_count + " load combination(s) numbered 1.." + saf_count +
           ", but the forces file references LC numbers up to " +
           std::to_string(finding.max_force_lc) +
           ". RISA's SAF exporter has been seen to drop combinations and renumber the survivors "
           "into a compact 1..N list, in which case the SAF's 'LComb1' is NOT the model's "
           "combination 1 and forces will be attached to the WRONG combination. Check the SAF's "
           "combination Descriptions against the RISA Load Combinations spreadsheet before using "
           "these results. ***";
}

// Runs `work`, which reads or writes `path` in its `role`; running out of memory there becomes a
// failure that names the file, not the library's bare "std::bad_alloc".
template <typename Work>
auto naming_the_file_out_of_memory(const char* doing, const std::string& role,
                                   const std::filesystem::path& path, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Not enough memory to " + std::string(doing) + " the " + role +
                                 " " + corvenna::path_text(path) +
                                 ". Close other programs and run again; a file that needs more "
                                 "memory than the machine has is no RISA export of a usual size.");
    }
}

template <typename T>
std::vector<T> ascending(const std::set<T>& items) {
    return std::vector<T>(items.begin(), items.end());
}

// Why no force row was placed: the key of which no row matched the SAF (members, then
// combinations), sections when rows matched both, or that no row matched both.
std::vector<ZeroRowsCause> zero_row_causes(const RunResult& result,
                                           const forces::MemberForceTable& forces,
                                           const saf::MemberLengths& member_lengths,
                                           const saf::CombinationLookup& lcomb_lookup) {
    if (forces.empty()) return {ZeroRowsCause::no_force_rows};
    std::vector<bool> member_known(forces.member_labels.size());
    for (std::size_t m = 0; m < member_known.size(); ++m)
        member_known[m] = member_lengths.contains(forces.member_labels[m]);
    bool any_member = false;
    bool any_combination = false;
    bool any_both = false;
    for (const forces::ForceRow& row : forces.rows) {
        const bool member = member_known[row.member];
        const bool combination = lcomb_lookup.contains(row.LC);
        any_member = any_member || member;
        any_combination = any_combination || combination;
        any_both = any_both || (member && combination);
    }
    std::vector<ZeroRowsCause> causes;
    if (!any_member) causes.push_back(ZeroRowsCause::no_member_matched);
    if (!any_combination) {
        causes.push_back(result.lcombs_in_saf == 0 && result.lcombs_converted > 0
                             ? ZeroRowsCause::combination_names_without_numbers
                             : ZeroRowsCause::no_combination_matched);
    }
    if (any_both) causes.push_back(ZeroRowsCause::no_section_placed);
    if (causes.empty()) causes.push_back(ZeroRowsCause::no_row_complete);
    return causes;
}

}  // namespace

std::string describe_section_count(std::int64_t detected_max_sec) {
    // The fractions are those the result writer places sections at; they are computed here
    // rather than taken from a map, since a stray section number of a billion must not build one.
    if (detected_max_sec > static_cast<std::int64_t>(MAX_LISTED_POSITIONS)) {
        const double step = 1.0 / static_cast<double>(detected_max_sec - 1);
        return "evenly spaced every " + corvenna::general_number(step, 4) +
               " of member length, end to end";
    }
    std::string out = "positions ";
    for (const auto& [section, fraction] : saf::build_section_fractions(detected_max_sec)) {
        if (section > 1) out += '/';
        out += corvenna::general_number(fraction, 6);
    }
    return out + " of member length";
}

RunResult run_pipeline(const std::filesystem::path& saf_path,
                       const std::filesystem::path& forces_path,
                       const std::filesystem::path& out_path, const StatusCallback& status_cb,
                       const ProgressCallback& progress_cb) {
    const auto report = [&](Stage stage, std::size_t done, std::size_t total) {
        if (progress_cb) progress_cb(Progress{stage, done, total});
    };
    const auto reporter = [&](Stage stage) -> corvenna::CountCallback {
        if (!progress_cb) return {};
        return
            [&report, stage](std::size_t done, std::size_t total) { report(stage, done, total); };
    };
    const auto open_stage = [&](Stage stage, const std::string& details = {}) {
        report(stage, 0, 0);
        status_cb(std::string(stage_title(stage)) + details + "...");
    };
    RunResult result;
    result.out_path = out_path;

    // The forces are read while the SAF workbook is checked and edited; what the reading finds,
    // failures included, is taken up at its own stage below, in the stages' order.
    ForcesReadAhead forces_ahead(forces_path);
    report(Stage::checking_inputs, 0, 0);
    xlsx::Workbook wb = naming_the_file_out_of_memory("read", SAF_ROLE, saf_path, [&] {
        return preflight_checks(saf_path, forces_path, status_cb);
    });

    open_stage(Stage::updating_lcs);
    result.lcs_changed = static_cast<std::int64_t>(saf::update_structural_curve_member_lcs(wb));

    open_stage(Stage::building_lookups);
    const saf::MemberLengths member_lengths = saf::build_member_length_lookup(wb);
    std::size_t converted = 0;
    const saf::CombinationLookup lcomb_lookup =
        saf::extract_and_convert_combinations(wb, status_cb, &converted);
    result.lcombs_converted = static_cast<std::int64_t>(converted);
    result.load_case_descriptions = saf::load_case_descriptions(wb);
    result.members_in_saf = static_cast<std::int64_t>(member_lengths.size());
    result.lcombs_in_saf = static_cast<std::int64_t>(lcomb_lookup.size());

    open_stage(Stage::reading_forces);
    // Shared with the result sheet's rows, which the save serializes from it and the RunResult
    // hands on. Its progress counts from where the reading stood when the stage began.
    std::optional<std::size_t> read_before;
    const std::shared_ptr<const forces::MemberForceTable> shared_forces =
        naming_the_file_out_of_memory("read", FORCES_ROLE, forces_path, [&] {
            return std::make_shared<forces::MemberForceTable>(
                forces_ahead.take([&](std::size_t done, std::size_t total) {
                    if (!read_before) read_before = done;
                    report(Stage::reading_forces, done - *read_before, total - *read_before);
                }));
        });
    const forces::MemberForceTable& forces = *shared_forces;
    result.force_rows = static_cast<std::int64_t>(forces.size());
    result.unread = forces.unread;
    result.flagged_lcs = forces.flagged_lcs;
    status_cb(units_line(forces));
    if (!forces.flagged_lcs.empty()) status_cb(flag_note(forces.flagged_lcs));

    result.renumber = detect_compacted_numbering(lcomb_lookup, &forces);
    if (result.renumber.suspected) status_cb(renumbering_warning(result.renumber));

    open_stage(Stage::writing_results,
               " (" + corvenna::with_thousands(result.force_rows) + " rows)");
    const saf::ResultSheetOutcome outcome = saf::append_result_internal_force_sheet(
        wb, shared_forces, member_lengths, lcomb_lookup, reporter(Stage::writing_results));
    result.rows_written = static_cast<std::int64_t>(outcome.rows_written);
    result.result_rows = outcome.rows;
    result.missing_members = ascending(outcome.missing_members);
    result.missing_lcs = ascending(outcome.missing_lcs);
    result.missing_secs = ascending(outcome.missing_secs);
    result.detected_max_sec = outcome.detected_max_sec;
    if (result.rows_written == 0) {
        result.wrote_nothing = true;
        result.zero_row_causes = zero_row_causes(result, forces, member_lengths, lcomb_lookup);
    }
    status_cb("  Detected " + std::to_string(result.detected_max_sec) + " section(s) per member (" +
              describe_section_count(result.detected_max_sec) + ").");

    open_stage(Stage::resyncing_tables);
    const std::size_t n_tables = saf::resync_existing_tables(wb);
    status_cb("  " + std::to_string(n_tables) + " table(s) verified.");

    // One pass from the edited workbook to the output: the text cells of every worksheet are
    // numbered into the shared-string table as the package is written. The conversion's opening
    // line comes when the first worksheet is written, its count of cells once the last one is;
    // the converted line once the package has replaced the output.
    open_stage(Stage::saving, " to " + corvenna::path_text(out_path.filename()));
    const std::size_t n_cells =
        naming_the_file_out_of_memory("write", "combined SAF file", out_path, [&] {
            return shared_strings::save_in_shared_string_form(wb, out_path, status_cb,
                                                              reporter(Stage::saving));
        });
    status_cb("  Converted " + corvenna::with_thousands(static_cast<std::int64_t>(n_cells)) +
              " string cells.");

    status_cb("Done.");
    report(Stage::done, 1, 1);
    return result;
}

}  // namespace pipeline
