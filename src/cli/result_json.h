// The run's result as JSON, for scripts that drive the command-line front end.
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

}  // namespace cli
