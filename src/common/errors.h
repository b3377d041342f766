// Failure kinds that every layer of the conversion may raise and the front ends tell apart.
#pragma once

#include <stdexcept>
#include <string>

namespace corvenna {

/// A required sheet or column is absent; the message is one fixed sentence for the user.
class MissingDataError : public std::runtime_error {
public:
    explicit MissingDataError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace corvenna
