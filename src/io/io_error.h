// The one failure of the file-system seam: the operating system refused an input/output
// operation.
#pragma once

#include <stdexcept>
#include <string>

namespace io {

/// The operating system refused an input/output operation; system_text() is its own wording.
class IoError : public std::runtime_error {
public:
    IoError(const std::string& message, std::string system_text)
        : std::runtime_error(message), system_text_(std::move(system_text)) {}
    const std::string& system_text() const noexcept { return system_text_; }

private:
    std::string system_text_;
};

}  // namespace io
