// The summary block a finished run shows, and the warning dialog it may call for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pipeline/run_pipeline.h"

namespace pipeline {

/// Summary lines as the log shows them: an empty line, the head, five counts and the WARNING
/// blocks; the empty line and the saved_line() that follow them are not included.
std::vector<std::string> summary_lines(const RunResult& result);

/// Index in summary_lines() of the first WARNING line; nothing when no item was skipped.
std::optional<std::size_t> first_warning_line(const RunResult& result);

/// Native path text of a path (backslashes on Windows).
std::string native_path_text(const std::filesystem::path& path);

/// The line naming the saved file: "✔ Saved: {out_path}" in native path form.
std::string saved_line(const RunResult& result);

/// Whether the run raised any warning: a WARNING line in the summary or a post-run warning.
bool raised_warning(const RunResult& result);

/// A warning dialog to raise after the run.
struct PostRunWarning {
    std::string title;
    std::string text;
};

/// At most one warning: the renumbering one first, else a large unmatched share.
std::optional<PostRunWarning> post_run_warning(const RunResult& result);

}  // namespace pipeline
