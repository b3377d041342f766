/*
 * Splits the command line into a subcommand and its words, runs that subcommand, and holds the
 * parsing and usage reporting that subcommands share. run_command_line calls choose_command first,
 * then passes the remaining words to run_check, run_share_strings or run_convert, or prints the
 * help or version itself. A line that asks for nothing else ends up at convert, the default of
 * ChosenCommand.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <iostream>

#include "cli/check_command.h"
#include "cli/convert_command.h"
#include "cli/exit_status.h"
#include "cli/result_json.h"
#include "cli/share_strings_command.h"
#include "common/version.h"

namespace cli {

namespace {

// A further name must be added both to is_subcommand_name and to the choice in choose_command; a
// name known only to the former would run convert.
constexpr const char* CONVERT_NAME = "convert";
constexpr const char* CHECK_NAME = "check";
constexpr const char* SHARE_STRINGS_NAME = "share-strings";

// A lone "-" and an empty word count as no option; the size test also keeps front() off an empty
// string.
bool is_option(const std::string& word) { return word.size() > 1 && word.front() == '-'; }

bool is_help(const std::string& word) { return word == "--help" || word == "-h"; }

constexpr const char* PROGRAM_HEAD =
    R"(corvenna-cli: combines a RISA-3D SAF export and its member section forces export into one
SAF workbook for KIRV Lorvane, and checks SAF workbooks for import.

Usage: corvenna-cli [OPTIONS] SAF FORCES OUT          the same as "convert"
       corvenna-cli convert [OPTIONS] SAF FORCES OUT
       corvenna-cli check [OPTIONS] FILE...
       corvenna-cli share-strings IN [OUT]
       corvenna-cli --help | --version

Subcommands:
  convert    combine SAF and FORCES into OUT
  check      check SAF workbooks, ours or another program's, for import readiness
  share-strings
             put every text cell of a workbook into its shared-string table
Each has its own --help, which prints its part of this manual.

Options:
  -h,--help  Print this manual and exit
  --version  Print the version and exit

Exit status, of every subcommand:
  0  done: the workbook was written, or every checked file is ready for import
  1  the run was refused or failed, or a checked file is not ready for import
  2  bad usage: an unknown option, a missing or extra argument
  3  with --strict: done as for 0, but a warning was raised
)";

std::string rule_line(const std::string& title) {
    return "\n" + std::string(16, '-') + " " + title + " " + std::string(16, '-') + "\n";
}

}  // namespace

bool is_subcommand_name(const std::string& word) {
    return word == CONVERT_NAME || word == CHECK_NAME || word == SHARE_STRINGS_NAME;
}

ChosenCommand choose_command(const std::vector<std::string>& words) {
    const auto named = std::find_if(words.begin(), words.end(),
                                    [](const std::string& word) { return !is_option(word); });
    ChosenCommand chosen;
    if (named != words.end() && is_subcommand_name(*named)) {
        chosen.command = *named == CHECK_NAME           ? Command::check
                         : *named == SHARE_STRINGS_NAME ? Command::share_strings
                                                        : Command::convert;
        // Leaves out only the naming word, so options on both sides of it survive in order:
        // "--json check a.xlsx" gives "--json a.xlsx".
        chosen.words.assign(words.begin(), named);
        chosen.words.insert(chosen.words.end(), named + 1, words.end());
        return chosen;
    }
    chosen.words = words;
    // Only when every word is an option is help or version the program's own; "a.xlsx --help"
    // stays with convert, whose parser prints its own help. Help wins when both are given.
    if (named == words.end()) {
        if (std::any_of(words.begin(), words.end(), is_help))
            chosen.command = Command::help;
        else if (std::find(words.begin(), words.end(), "--version") != words.end())
            chosen.command = Command::version;
    }
    return chosen;
}

std::optional<int> parse_words(CLI::App& app, const std::vector<std::string>& words, bool json) {
    // CLI11 takes the words from the back of the vector, so the first word must stand last.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        // A help request also arrives as an exception and is a kind of ParseError, so its handler
        // must come first, or --help would be reported as bad usage.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help() << std::flush;
        return EXIT_OK;
    } catch (const CLI::ParseError& error) {
        return usage_error(app, error.what(), json);
    }
    return std::nullopt;
}

int usage_error(const CLI::App& app, const std::string& reason, bool json) {
    std::cerr << "corvenna-cli: " << reason << '\n'
              << CLI::Formatter().make_usage(&app, app.get_name()) << "Try 'corvenna-cli --help'"
              << std::endl;
    // The text above goes to stderr, so the JSON line does not mix with it on stdout.
    if (json) std::cout << json_line(failure_json(FailureKind::usage, reason)) << std::endl;
    return EXIT_BAD_USAGE;
}

int run_command_line(const std::vector<std::string>& words) {
    const ChosenCommand chosen = choose_command(words);
    switch (chosen.command) {
        case Command::help:
            std::cout << PROGRAM_HEAD << rule_line("corvenna-cli convert") << convert_manual()
                      << rule_line("corvenna-cli check") << check_manual()
                      << rule_line("corvenna-cli share-strings") << share_strings_manual()
                      << std::flush;
            return EXIT_OK;
        case Command::version:
            std::cout << "corvenna-cli " << corvenna::VERSION << std::endl;
            return EXIT_OK;
        case Command::check:
            return run_check(chosen.words);
        case Command::share_strings:
            return run_share_strings(chosen.words);
        // Leaves the switch for the call below it, so that the function returns a status on every
        // path.
        case Command::convert:
            break;
    }
    return run_convert(chosen.words);
}

}  // namespace cli
