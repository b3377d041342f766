// The few things the command-line front end needs from the platform's console, in one place.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

/// True when the stream is an interactive terminal (not a file or a pipe).
bool is_terminal(std::FILE* stream);

/// Makes the console show UTF-8 output as such (a no-op where that is already so); on Windows its
/// output code page becomes UTF-8 until the program ends. Call once, at the start.
void prepare_console();

/// The program's arguments as UTF-8 texts, the program name first (on Windows taken from the
/// wide command line, so that paths with non-ASCII letters survive).
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace cli
