// Rewrites a saved xlsx package so that inline-string cells refer to a shared-string table,
// the only text form the importing application reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace package {

using StatusSink = std::function<void(const std::string&)>;

/// Converts `path` in place through "{path}.tmp"; returns the number of cells converted.
/// A failure leaves `path` as it was (the temporary file may remain beside it).
std::size_t convert_inline_strings_to_shared(const std::filesystem::path& path,
                                             const StatusSink& status_cb = {});

}  // namespace package
