// The diagnostic text of a failure caught on the worker thread. C++ exceptions carry no call
// chain, so the report gives the failure's kind and message, the failures nested inside it, and
// the last pipeline stage reported before it, which tells the reader where the run stopped, and
// the program's version.
#pragma once

#include <exception>
#include <string>

namespace ui {

/// Readable name of the failure's type ("corvenna::MissingDataError"); "unknown" when none.
std::string failure_kind(const std::exception_ptr& failure);

/// The failure's message (std::exception::what), or "" for a failure that has none.
std::string failure_message(const std::exception_ptr& failure);

/// Multi-line report: kind and message, each nested cause, `last_stage` when not empty, and the
/// version of the program.
std::string describe_failure(const std::exception_ptr& failure, const std::string& last_stage);

}  // namespace ui
