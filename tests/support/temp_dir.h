// A fresh folder per test, removed afterwards; its name holds a blank and non-ASCII letters so
// every test also exercises such paths.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    /// path() / name
    std::filesystem::path file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// SHA-256-free content fingerprint for "unchanged" checks: the file's bytes.
std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

/// The system's own wording of "no such file", as the core reports it: on Windows the text of its
/// error code, elsewhere that of errno.
std::string file_not_found_text();
/// The system's text for a path whose folder does not exist (on Windows not the text of a missing
/// file).
std::string path_not_found_text();

}  // namespace testsupport
