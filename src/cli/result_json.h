// The JSON that corvenna-cli prints for scripts: the run's result, or why a command failed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "pipeline/run_pipeline.h"

namespace cli {

/// Every field of the result under its own name, in the record's order; `renumber` is an
/// object of its three fields and `out_path` a string. Then `lcombs_converted`; `warnings`, each
/// WARNING of the summary and each dialog finding as an object with its `kind`
/// ("zero-rows", "non-number-forces", "dropped-rows", "missing-members", "missing-lcs",
/// "missing-secs", "renumbering", "unmatched-share"), its counts, its places and, where the
/// window raises one, its `dialog` (title and text); `notes` ("flagged-lcs",
/// "combination-numbers"); and `dialogs`, the window's warning dialogs in order.
nlohmann::ordered_json run_result_json(const pipeline::RunResult& result);

/// The same as one line of text. Bytes that are not valid UTF-8 become U+FFFD.
std::string run_result_json_line(const pipeline::RunResult& result);

/// What made a command fail, as scripts tell it apart.
enum class FailureKind {
    usage,         ///< bad usage (exit status 2)
    refused,       ///< the paths were refused before any work
    input_file,    ///< an input the user can fix: missing sheet, not a workbook, locked
    missing_data,  ///< a required sheet or column is absent
    failed,        ///< anything else went wrong while running
    unreadable,    ///< a file to check is no readable workbook
};

/// "usage", "refused", "input-file", "missing-data", "failed" or "unreadable".
const char* failure_kind_name(FailureKind kind);

/// {"error": {"kind": ..., "message": ...}}.
nlohmann::ordered_json failure_json(FailureKind kind, const std::string& message);

/// The JSON text on one line; bytes that are not valid UTF-8 become U+FFFD.
std::string json_line(const nlohmann::ordered_json& json);

}  // namespace cli
