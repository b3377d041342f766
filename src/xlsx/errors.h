// The ways reading or writing a workbook fails, kept apart so callers can guide the user; the
// operating system's refusals are io::IoError, which the file-system seam throws.
#pragma once

#include <stdexcept>
#include <string>

#include "io/io_error.h"

namespace xlsx {

/// The file's content is not a ZIP package (also an empty or truncated file).
class NotZipError : public std::runtime_error {
public:
    explicit NotZipError(const std::string& message) : std::runtime_error(message) {}
};

/// A part of the ZIP package is damaged: its data fails its checksum, holds more or fewer bytes
/// than its directory entry declares, or cannot be inflated. The copy of the file is corrupted,
/// so it counts as content that is no ZIP package, wherever the reading meets the damage.
class DamagedPartError : public NotZipError {
public:
    using NotZipError::NotZipError;
};

/// The package is a ZIP but not a well-formed workbook (missing part, broken XML, bad reference).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace xlsx
