// The exit statuses of corvenna-cli, which scripts rely on.
#pragma once

namespace cli {

/// The workbook was written, or every checked file is ready for import.
inline constexpr int EXIT_OK = 0;
/// The run was refused or failed, or a checked file is not ready or no readable workbook.
inline constexpr int EXIT_FAILED = 1;
/// Bad usage: an unknown option, a missing or extra argument.
inline constexpr int EXIT_BAD_USAGE = 2;
/// With --strict: the work was done (and saved) but raised a warning.
inline constexpr int EXIT_WARNED = 3;

}  // namespace cli
