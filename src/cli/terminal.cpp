#include "cli/terminal.h"

#ifdef _WIN32
// <shellapi.h> needs the declarations of <windows.h> before it.
// clang-format off
#include <io.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>

namespace cli {

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void prepare_console() {
#ifdef _WIN32
    // The program writes UTF-8 (✔, →, member and file names in any script). The console shows
    // it as such once its output code page is UTF-8; the user's own code page comes back at exit,
    // since the console outlives the program.
    static const UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit([] { SetConsoleOutputCP(previous); });
    }
#else
    // A reader that goes away (`| head`) must not end a conversion halfway, leaving its work
    // undone: a write to the closed pipe fails instead, and the run finishes with the exit code
    // of its outcome.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    // argv holds the arguments in the ANSI code page, which cannot spell every file name.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            const int size =
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
            out.push_back(std::move(text));
        }
        LocalFree(wide);
        return out;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace cli
