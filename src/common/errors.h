// Failure kinds about the user's data that every layer of the conversion may raise. Their
// messages are written for the user, naming the file, sheet and cell where they can: the front
// ends show them as they stand, as they show every other failure's message (the window's failure
// report names the kind beside it); none tells these kinds apart from other failures.
#pragma once

#include <stdexcept>
#include <string>

namespace corvenna {

/// The inputs hold data the conversion cannot use: a value that is no number, a product beyond
/// the range of a number, more rows than a sheet can hold.
class UserDataError : public std::runtime_error {
public:
    explicit UserDataError(const std::string& message) : std::runtime_error(message) {}
};

/// A required sheet or column is absent; the message is one fixed sentence for the user.
class MissingDataError : public UserDataError {
public:
    explicit MissingDataError(const std::string& message) : UserDataError(message) {}
};

}  // namespace corvenna
