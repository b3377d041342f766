// corvenna-cli: combines a RISA-3D SAF export and its member section forces export into one SAF
// workbook (`convert`), or checks SAF workbooks for import (`check`), from a terminal or a
// script.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
    cli::prepare_console();
    std::vector<std::string> words = cli::utf8_arguments(argc, argv);
    if (!words.empty()) words.erase(words.begin());
    return cli::run_command_line(words);
}
