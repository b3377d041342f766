// run_program on Windows: CreateProcessW with a command line quoted as the C runtime splits it,
// UTF-16 throughout, and both outputs read through pipes on threads of their own.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "support/process.h"

namespace testsupport {

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::string system_text(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds a blank
// or a quote (or is empty), backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The environment block of this process with `extra` set on top.
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        bool replaced = false;
        for (const auto& [name, value] : extra) {
            if (_wcsicmp(text.substr(0, equals).c_str(), wide(name).c_str()) == 0) replaced = true;
        }
        if (!replaced) block += text + L'\0';
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : extra) block += wide(name) + L'=' + wide(value) + L'\0';
    return block + L'\0';
}

// Owns a handle; closes it when still open.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
        value = nullptr;
    }
};

// A pipe whose write end the child inherits.
struct Pipe {
    Handle read;
    Handle write;
    Pipe() {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read.value, &write.value, &inherit, 0)) {
            throw std::runtime_error("CreatePipe: " + system_text(GetLastError()));
        }
        SetHandleInformation(read.value, HANDLE_FLAG_INHERIT, 0);
    }
};

// Everything the child writes, with its line ends as a text-mode read gives them ("\r\n" read as
// "\n"), so that tests compare the same texts on every system.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        sink.append(buffer, got);
    std::string text;
    text.reserve(sink.size());
    for (std::size_t i = 0; i < sink.size(); ++i) {
        if (sink[i] == '\r' && i + 1 < sink.size() && sink[i + 1] == '\n') continue;
        text += sink[i];
    }
    sink.swap(text);
}

}  // namespace

ProcessResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env,
                          std::chrono::seconds limit) {
    Pipe out_pipe;
    Pipe err_pipe;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));

    std::wstring command_line = quoted(program.wstring());
    for (const auto& arg : args) command_line += L' ' + quoted(wide(arg));
    std::wstring environment = environment_block(env);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.value;
    startup.hStdOutput = out_pipe.write.value;
    startup.hStdError = err_pipe.write.value;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                        &startup, &info)) {
        throw std::runtime_error("cannot start " + program.string() + ": " +
                                 system_text(GetLastError()));
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    out_pipe.write.close();
    err_pipe.write.close();

    ProcessResult result;
    std::thread out_reader(drain, out_pipe.read.value, std::ref(result.out));
    std::thread err_reader(drain, err_pipe.read.value, std::ref(result.err));
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    if (WaitForSingleObject(process.value, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT) {
        result.timed_out = true;
        TerminateProcess(process.value, 1);
        WaitForSingleObject(process.value, INFINITE);
    }
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    GetExitCodeProcess(process.value, &code);
    result.exit_code = result.timed_out ? -1 : static_cast<int>(code);
    return result;
}

}  // namespace testsupport
