#include "pipeline/summary.h"

#include <algorithm>

#include "common/format.h"

namespace pipeline {

namespace {

// The count labels are padded so that the numbers start in one column.
constexpr std::size_t COUNT_LABEL_WIDTH = 37;
constexpr std::size_t SAMPLE_SIZE = 10;
// Detail lines start under the count of the WARNING line above them.
constexpr const char* DETAIL_INDENT = "           ";

std::size_t code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++count;
    }
    return count;
}

std::string count_line(std::string label, std::int64_t count) {
    label.append(COUNT_LABEL_WIDTH - std::min(COUNT_LABEL_WIDTH, code_points(label)), ' ');
    return label + corvenna::with_thousands(count);
}

/// The summary lines, and where among them the first WARNING line stands.
struct SummaryBlock {
    std::vector<std::string> lines;
    std::optional<std::size_t> first_warning;
};

void add_warning(SummaryBlock& block, const std::string& warning, const std::string& detail) {
    block.lines.emplace_back();
    if (!block.first_warning) block.first_warning = block.lines.size();
    block.lines.push_back("  WARNING: " + warning);
    block.lines.push_back(DETAIL_INDENT + detail);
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

bool raised_warning(const RunResult& result) {
    return first_warning_line(result).has_value() || post_run_warning(result).has_value();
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
                "before import.\n\nThe file was still saved so you can inspect it."};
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
            "was still saved so you can inspect it."};
}

}  // namespace pipeline
