#include "pipeline/summary.h"

#include <algorithm>

#include "common/format.h"
#include "common/text.h"
#include "xlsx/rows/cell_ref.h"

namespace pipeline {

namespace {

// The count labels are padded so that the numbers start in one column.
constexpr std::size_t COUNT_LABEL_WIDTH = 37;
constexpr std::size_t SAMPLE_SIZE = 10;
// Detail lines start under the count of the WARNING line above them.
constexpr const char* DETAIL_INDENT = "           ";

std::string count_line(std::string label, std::int64_t count) {
    label.append(COUNT_LABEL_WIDTH - std::min(COUNT_LABEL_WIDTH, corvenna::utf8_length(label)),
                 ' ');
    return label + corvenna::with_thousands(count);
}

/// The summary lines, and where among them the first WARNING line stands.
struct SummaryBlock {
    std::vector<std::string> lines;
    std::optional<std::size_t> first_warning;
};

void add_warning(SummaryBlock& block, const std::string& warning,
                 const std::vector<std::string>& details) {
    block.lines.emplace_back();
    if (!block.first_warning) block.first_warning = block.lines.size();
    block.lines.push_back("  WARNING: " + warning);
    for (const std::string& detail : details) block.lines.push_back(DETAIL_INDENT + detail);
}

void add_warning(SummaryBlock& block, const std::string& warning, const std::string& detail) {
    add_warning(block, warning, std::vector<std::string>{detail});
}

// Where the run's combinations went when fewer have a number than became load cases.
std::string combination_count_note(const RunResult& result) {
    return "  NOTE: " + std::to_string(result.lcombs_converted) +
           " combination(s) became load cases, but their names give " +
           (result.lcombs_in_saf == 0
                ? std::string("no combination number")
                : std::to_string(result.lcombs_in_saf) + " distinct combination number(s)") +
           " (LComb7 gives 7). The forces file's LC numbers are matched by these numbers, so " +
           (result.lcombs_in_saf == 0
                ? std::string("no load case")
                : "only " + std::to_string(result.lcombs_in_saf) + " load case(s)") +
           " can receive forces.";
}

std::string places_text(const std::vector<forces::UnreadForce>& places) {
    std::string text;
    for (const forces::UnreadForce& place : places) {
        if (!text.empty()) text += ", ";
        text += unread_force_place(place);
    }
    return text;
}

bool any_empty(const std::vector<forces::UnreadForce>& places) {
    return std::any_of(places.begin(), places.end(),
                       [](const forces::UnreadForce& place) { return place.empty; });
}

constexpr const char* EMPTY_FORCE_HINT =
    "An empty cell may be a formula saved without its result, as scripts save formulas; "
    "opening and saving the file in Excel stores the results.";

// "No section number: 3 row(s), rows [6, 7, 8]"; "first rows" when more were dropped than listed.
std::string dropped_detail(const char* kind, const forces::DroppedRows& rows) {
    std::vector<std::int64_t> numbers(rows.first_rows.begin(), rows.first_rows.end());
    return std::string(kind) + ": " + std::to_string(rows.count) + " row(s), " +
           (rows.count > rows.first_rows.size() ? "first rows " : "rows ") +
           corvenna::bracket_list(numbers);
}

void add_reader_warnings(SummaryBlock& block, const RunResult& result) {
    const forces::UnreadCells& unread = result.unread;
    if (result.wrote_nothing) {
        std::vector<std::string> causes;
        for (const ZeroRowsCause cause : result.zero_row_causes)
            causes.push_back("Likeliest cause: " + zero_rows_cause_text(cause) + ".");
        add_warning(block, "no force row was written to SAF: the saved file holds no results.",
                    causes);
    }
    if (unread.force_count > 0) {
        std::vector<std::string> details = {"First: " + places_text(unread.forces)};
        if (any_empty(unread.forces)) details.emplace_back(EMPTY_FORCE_HINT);
        add_warning(block,
                    std::to_string(unread.force_count) +
                        " force cell(s) in the forces file hold no number and were taken as 0.",
                    details);
    }
    if (unread.dropped_rows() > 0) {
        std::vector<std::string> details;
        if (unread.without_combination.count > 0)
            details.push_back(dropped_detail("No combination number", unread.without_combination));
        if (unread.without_member.count > 0)
            details.push_back(dropped_detail("No member", unread.without_member));
        if (unread.without_section.count > 0)
            details.push_back(dropped_detail("No section number", unread.without_section));
        add_warning(block,
                    std::to_string(unread.dropped_rows()) +
                        " row(s) of the forces file held values but were dropped and not "
                        "processed.",
                    details);
    }
}

SummaryBlock summary_block(const RunResult& result) {
    const std::string rule(60, '=');
    SummaryBlock block{{"", rule, "Summary", rule}, std::nullopt};
    std::vector<std::string>& lines = block.lines;
    lines.push_back(count_line("  LCS cells changed (Y\u2192Z by vector):", result.lcs_changed));
    lines.push_back(count_line("  Members loaded from SAF:", result.members_in_saf));
    lines.push_back(count_line("  Load combinations loaded from SAF:", result.lcombs_in_saf));
    lines.push_back(count_line("  Force rows processed:", result.force_rows));
    lines.push_back(count_line("  Force rows written to SAF:", result.rows_written));
    if (result.lcombs_converted > result.lcombs_in_saf) {
        lines.emplace_back();
        lines.push_back(combination_count_note(result));
    }
    add_reader_warnings(block, result);

    if (!result.missing_members.empty()) {
        const auto& members = result.missing_members;
        const std::vector<std::string> sample(
            members.begin(), members.begin() + std::min(members.size(), SAMPLE_SIZE));
        add_warning(block,
                    std::to_string(members.size()) +
                        " member name(s) in the forces file were not found in the SAF and were "
                        "skipped.",
                    "Sample: " + corvenna::bracket_list(sample));
    }
    if (!result.missing_lcs.empty()) {
        add_warning(block,
                    std::to_string(result.missing_lcs.size()) +
                        " LC number(s) in the forces file did not match any LComb in the SAF and "
                        "were skipped.",
                    "Unmatched: " + corvenna::bracket_list(result.missing_lcs));
    }
    if (!result.missing_secs.empty()) {
        add_warning(block,
                    std::to_string(result.missing_secs.size()) +
                        " section number(s) in the forces file could not be placed along a "
                        "member and were skipped.",
                    "Unplaced: " + corvenna::bracket_list(result.missing_secs));
    }
    return block;
}

}  // namespace

std::vector<std::string> summary_lines(const RunResult& result) {
    return summary_block(result).lines;
}

std::optional<std::size_t> first_warning_line(const RunResult& result) {
    return summary_block(result).first_warning;
}

std::string native_path_text(const std::filesystem::path& path) {
    std::filesystem::path native = path;
    native.make_preferred();
    return corvenna::path_text(native);
}

std::string saved_line(const RunResult& result) {
    return "\u2714 Saved: " + native_path_text(result.out_path);
}

std::string unread_force_place(const forces::UnreadForce& place) {
    // A long text (a note typed into a force cell) is cut short, at a character's start.
    constexpr std::size_t MAX_FOUND_BYTES = 40;
    std::string found = place.found;
    if (found.size() > MAX_FOUND_BYTES) {
        std::size_t cut = MAX_FOUND_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(found[cut]) & 0xc0) == 0x80) --cut;
        found = found.substr(0, cut) + "...";
    }
    return xlsx::cell_reference(place.row, place.column) + " (" + place.header + ") " +
           (place.empty ? std::string("empty") : "'" + found + "'");
}

std::string zero_rows_cause_text(ZeroRowsCause cause) {
    switch (cause) {
        case ZeroRowsCause::no_force_rows:
            return "the Member Forces file's sheet 'Sections' gave no force row";
        case ZeroRowsCause::no_member_matched:
            return "no member of the Member Forces file is in the SAF";
        case ZeroRowsCause::combination_names_without_numbers:
            return "the SAF's load combination names hold no number (LComb7 gives 7), so no LC "
                   "number of the Member Forces file can match them";
        case ZeroRowsCause::no_combination_matched:
            return "no LC number of the Member Forces file matched a load combination of the SAF";
        case ZeroRowsCause::no_section_placed:
            return "no section number of the Member Forces file could be placed along a member";
        case ZeroRowsCause::no_row_complete:
            return "no force row had its member and its load combination both in the SAF";
    }
    return {};
}

std::vector<PostRunWarning> post_run_warnings(const RunResult& result) {
    std::vector<PostRunWarning> warnings;
    if (result.wrote_nothing) {
        std::string causes;
        for (const ZeroRowsCause cause : result.zero_row_causes)
            causes += "\n- " + zero_rows_cause_text(cause) + ".";
        warnings.push_back(PostRunWarning{
            "No force rows were written",
            (result.force_rows == 0
                 ? std::string("The Member Forces file gave no force row")
                 : "The Member Forces file gave " + std::to_string(result.force_rows) +
                       " force row(s), but none of them could be placed in the SAF") +
                ", so the saved file holds no results.\n\nLikeliest cause:" + causes +
                "\n\nCheck that both files were exported from the same solved RISA model, and "
                "that the SAF names its load combinations with their numbers (LComb1, LComb2, "
                "...).\n\nThe file was still saved so you can inspect it.",
            WarningKind::zero_rows});
        return warnings;
    }
    if (auto warning = post_run_warning(result)) warnings.push_back(std::move(*warning));
    const forces::UnreadCells& unread = result.unread;
    if (unread.force_count > 0) {
        warnings.push_back(PostRunWarning{
            "Some forces were not numbers",
            std::to_string(unread.force_count) +
                " force cell(s) in the Member Forces file held no number (an error such as "
                "#DIV/0!, a text such as 147,09, or nothing at all) and were taken as "
                "0.\n\nFirst: " +
                places_text(unread.forces) +
                ".\n\nWherever such a cell stands for a real force, the saved file holds a WRONG "
                "value there. Check these cells in the Member Forces file and export it again." +
                (any_empty(unread.forces) ? " " + std::string(EMPTY_FORCE_HINT) : std::string()) +
                "\n\nThe file was still saved so you can inspect it.",
            WarningKind::non_number_forces});
    }
    return warnings;
}

std::vector<std::string> warning_dialog_lines(const std::vector<PostRunWarning>& warnings) {
    std::vector<std::string> lines;
    for (const PostRunWarning& warning : warnings) {
        lines.emplace_back();
        lines.push_back("  WARNING: " + warning.title);
        std::size_t start = 0;
        while (start <= warning.text.size()) {
            const std::size_t end = std::min(warning.text.find('\n', start), warning.text.size());
            if (end > start)
                lines.push_back(DETAIL_INDENT + warning.text.substr(start, end - start));
            start = end + 1;
        }
    }
    return lines;
}

bool raised_warning(const RunResult& result) {
    return first_warning_line(result).has_value() || !post_run_warnings(result).empty();
}

std::optional<PostRunWarning> post_run_warning(const RunResult& result) {
    const RenumberFinding& finding = result.renumber;
    if (finding.suspected) {
        const std::string saf_count = std::to_string(finding.saf_count);
        return PostRunWarning{
            "Check your load combination numbering",
            "The SAF contains " + saf_count + " load combination(s) numbered 1 to " + saf_count +
                " with no gaps, but the Member Forces file references load combination numbers "
                "up to " +
                std::to_string(finding.max_force_lc) +
                ".\n\nRISA's SAF exporter has been observed to drop load combinations and "
                "renumber the ones it keeps into a compact 1..N list. When that happens, the "
                "SAF's 'LComb1' is NOT the model's combination 1, and this tool will attach "
                "forces to the WRONG combination.\n\nBefore using this file, compare the "
                "combination Descriptions in the SAF against the RISA Load Combinations "
                "spreadsheet. If they do not line up, the SAF's numbering must be repaired "
                "before import.\n\nThe file was still saved so you can inspect it.",
            WarningKind::renumbering};
    }

    if (result.missing_lcs.empty() || result.lcombs_in_saf <= 0) return std::nullopt;
    const auto missing = static_cast<std::int64_t>(result.missing_lcs.size());
    const std::int64_t total = result.lcombs_in_saf + missing;
    // A quarter or more of the referenced combinations unmatched (exactly a quarter counts).
    if (4 * missing < total) return std::nullopt;
    return PostRunWarning{
        "Many load combinations were not matched",
        std::to_string(missing) + " of " + std::to_string(total) +
            " load combination(s) referenced in the Member Forces file had no matching entry in "
            "the SAF and were skipped.\n\nThat is a large share. Check that both files were "
            "exported from the same solved RISA model, and that RISA's SAF export did not filter "
            "out combinations.\n\nNote: if RISA also renumbered the combinations it did export, "
            "the combinations that DID match may be labelled incorrectly as well.\n\nThe file "
            "was still saved so you can inspect it.",
        WarningKind::unmatched_share};
}

}  // namespace pipeline
