// The summary block a finished run shows, and the warning dialogs it may call for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pipeline/run_pipeline.h"

namespace pipeline {

/// Summary lines as the log shows them: an empty line, the head, five counts, a NOTE when fewer
/// combinations have a number than became load cases, and the WARNING blocks (a run that wrote
/// nothing, force cells without a number, dropped rows, then skipped members, combinations and
/// sections); the empty line and the saved_line() that follow them are not included.
std::vector<std::string> summary_lines(const RunResult& result);

/// Index in summary_lines() of the first WARNING line; nothing when the summary has none.
std::optional<std::size_t> first_warning_line(const RunResult& result);

/// Native path text of a path (backslashes on Windows).
std::string native_path_text(const std::filesystem::path& path);

/// The line naming the saved file: "✔ Saved: {out_path}" in native path form.
std::string saved_line(const RunResult& result);

/// Whether the run raised any warning: a WARNING line in the summary or a post-run warning.
bool raised_warning(const RunResult& result);

/// The findings that raise a warning dialog after the run.
enum class WarningKind { renumbering, unmatched_share, non_number_forces, zero_rows };

/// A warning dialog to raise after the run.
struct PostRunWarning {
    std::string title;
    std::string text;
    WarningKind kind = WarningKind::renumbering;
};

/// Of the two findings about the combinations, at most one: the renumbering one first, else a
/// large unmatched share.
std::optional<PostRunWarning> post_run_warning(const RunResult& result);

/// Every warning dialog to raise after the run, in this order. A run that wrote nothing raises
/// only its own dialog: the others are about rows that were not written. Otherwise the
/// combination finding (post_run_warning), then the one about forces without a number.
std::vector<PostRunWarning> post_run_warnings(const RunResult& result);

/// The post-run warnings as the command line prints them after the summary: for each an empty
/// line, "  WARNING: {title}" and each paragraph of its text indented under it.
std::vector<std::string> warning_dialog_lines(const std::vector<PostRunWarning>& warnings);

/// A force cell taken as 0: "D3 (Axial) '#DIV/0!'", "E4 (y Shear[k]) empty".
std::string unread_force_place(const forces::UnreadForce& place);

/// The words for a cause of a run that wrote nothing, such as "no member of the Member Forces
/// file is in the SAF".
std::string zero_rows_cause_text(ZeroRowsCause cause);

}  // namespace pipeline
