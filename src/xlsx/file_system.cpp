#include "xlsx/file_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "xlsx/errors.h"

namespace xlsx::fs {

namespace {

std::mutex hook_mutex;
std::function<void(Operation, const std::filesystem::path&)> fault_hook;

void run_hook(Operation op, const std::filesystem::path& path) {
    std::function<void(Operation, const std::filesystem::path&)> hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = fault_hook;
    }
    if (hook) hook(op, path);
}

std::string display(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

[[noreturn]] void throw_io(const std::string& what, const std::filesystem::path& path, std::error_code ec) {
    throw IoError(what + " " + display(path) + ": " + ec.message(), ec.message());
}

}  // namespace

std::FILE* open_for_reading(const std::filesystem::path& path) {
    run_hook(Operation::open_for_reading, path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw_io("Cannot read", path, std::make_error_code(std::errc::is_a_directory));
    }
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) throw_io("Cannot read", path, std::error_code(errno, std::generic_category()));
    return file;
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
    run_hook(Operation::open_for_writing, path);
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) throw_io("Cannot create", path, std::error_code(errno, std::generic_category()));
    return file;
}

bool seek(std::FILE* file, std::int64_t offset, int whence) noexcept {
#ifdef _WIN32
    return _fseeki64(file, offset, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

std::int64_t tell(std::FILE* file) noexcept {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<std::int64_t>(ftello(file));
#endif
}

bool flush_to_disk(std::FILE* file) noexcept {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

std::filesystem::path unique_temp_path_beside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = std::to_string(rd() ^ stamp) + "-" + std::to_string(counter++);
        std::filesystem::path candidate = target;
        candidate.replace_filename("." + display(target.filename()) + ".corvenna-" + suffix +
                                   ".tmp");
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    throw IoError("Cannot choose a temporary file beside " + display(target), "too many temporary files");
}

void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    run_hook(Operation::replace_file, to);
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw_io("Cannot replace", to, ec);
}

void remove_quietly(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void set_fault_hook(std::function<void(Operation, const std::filesystem::path&)> hook) {
    std::lock_guard lock(hook_mutex);
    fault_hook = std::move(hook);
}

}  // namespace xlsx::fs
