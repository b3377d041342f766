// The records a run's worker thread posts to the window: status lines, progress, the result or
// the failure.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <variant>

#include "pipeline/run_pipeline.h"

namespace ui {

/// "status": one status line of the pipeline.
struct StatusMessage {
    std::string line;
};

/// "progress": `cur` out of `tot` of the whole run.
struct ProgressMessage {
    std::size_t cur = 0;
    std::size_t tot = 0;
};

/// "done": the run's summary record; always the run's last record.
struct DoneMessage {
    pipeline::RunResult result;
};

/// "error": the failure itself, so the window can tell its kind, and its diagnostic text;
/// always the run's last record.
struct ErrorMessage {
    std::exception_ptr failure;
    std::string diagnostic;
};

/// One record of the worker message queue.
using WorkerMessage = std::variant<StatusMessage, ProgressMessage, DoneMessage, ErrorMessage>;

}  // namespace ui
