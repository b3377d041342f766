// Checks both inputs before any work, turning reader failures into messages the user can act on.
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/callbacks.h"
#include "forces/forces_file.h"
#include "saf/sheet_conventions.h"
#include "xlsx/workbook.h"

namespace pipeline {

/// An input file the user can fix; its message is a finished multi-line text shown unchanged.
class InputFileError : public std::runtime_error {
public:
    explicit InputFileError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* SAF_ROLE = saf::SAF_FILE;
inline constexpr const char* FORCES_ROLE = forces::FORCES_FILE;

/// Loads the SAF workbook in full, every worksheet the run writes back read (so that a malformed
/// part fails here, not later), and checks both inputs' sheets; returns the SAF workbook.
/// Throws InputFileError; other reader failures pass on unchanged.
xlsx::Workbook preflight_checks(const std::filesystem::path& saf_path,
                                const std::filesystem::path& forces_path,
                                const corvenna::StatusCallback& status_cb = {});

namespace detail {

/// Loads a workbook in full, mapping "not a ZIP" and OS errors to InputFileError.
xlsx::Workbook safe_load_workbook(const std::filesystem::path& path, const std::string& role);

/// Rethrows `failure`, a reader's failure on the input at `path`: content that is no ZIP package
/// (a damaged part included) and an operating-system error become an InputFileError naming the
/// input by its role; every other failure passes on unchanged.
[[noreturn]] void rethrow_as_input_error(std::exception_ptr failure,
                                         const std::filesystem::path& path,
                                         const std::string& role);

/// Guidance text for a file whose content is not a workbook package.
std::string describe_unreadable_file(const std::filesystem::path& path, const std::string& role);

}  // namespace detail

}  // namespace pipeline
