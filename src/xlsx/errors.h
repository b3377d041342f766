// The three ways reading or writing a workbook fails, kept apart so callers can guide the user.
#pragma once

#include <stdexcept>
#include <string>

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

/// The operating system refused an input/output operation; system_text() is its own wording.
class IoError : public std::runtime_error {
public:
    IoError(const std::string& message, std::string system_text)
        : std::runtime_error(message), system_text_(std::move(system_text)) {}
    const std::string& system_text() const noexcept { return system_text_; }

private:
    std::string system_text_;
};

/// The package is a ZIP but not a well-formed workbook (missing part, broken XML, bad reference).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace xlsx
