// A file held open the way Excel holds the workbooks it shows: readable and writable by others,
// but neither deletable nor replaceable while open. Windows only.
#pragma once

#include <filesystem>

namespace testsupport {

class HeldOpen {
public:
    /// Opens `path` (which must exist) without sharing its deletion; fails the test when it
    /// cannot.
    explicit HeldOpen(const std::filesystem::path& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    /// Closes the file before the object's end; idempotent.
    void release();

private:
    void* handle_;
};

}  // namespace testsupport
