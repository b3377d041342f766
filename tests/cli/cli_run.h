// Runs the built corvenna-cli as a user runs it, for the tests of its commands.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace clitest {

/// corvenna-cli with these arguments, waited for.
inline testsupport::ProcessResult run_cli(const std::vector<std::string>& args) {
    return testsupport::run_program(CORVENNA_CLI, args);
}

/// The lines of a program's output, without their line breaks.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace clitest
