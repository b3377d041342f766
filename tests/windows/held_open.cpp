#include "held_open.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace testsupport {

HeldOpen::HeldOpen(const std::filesystem::path& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot hold " << path.string() << " open: error " << GetLastError();
        handle_ = nullptr;
    }
}

HeldOpen::~HeldOpen() { release(); }

void HeldOpen::release() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

}  // namespace testsupport
