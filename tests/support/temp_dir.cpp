#include "support/temp_dir.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace testsupport {

namespace {

// A blank and letters outside ASCII in every test folder, so path handling is always exercised.
constexpr std::u8string_view PREFIX = u8"corvenna tést ü-";

std::u8string random_suffix() {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(LETTERS) - 2);
    std::u8string suffix;
    for (int i = 0; i < 8; ++i) suffix += static_cast<char8_t>(LETTERS[pick(generator)]);
    return suffix;
}

}  // namespace

TempDir::TempDir() {
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / std::filesystem::path(std::u8string(PREFIX) + random_suffix());
        // create_directory returns false when the folder already exists: try another name.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::file(const std::string& name) const {
    // Test code holds names as UTF-8 text, whatever the platform's narrow encoding is.
    return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Linux has one text for both; Windows tells a missing file from a missing folder.
std::string not_found_text([[maybe_unused]] int windows_error) {
#ifdef _WIN32
    return std::system_category().message(windows_error);
#else
    return std::generic_category().message(ENOENT);
#endif
}

}  // namespace

std::string file_not_found_text() { return not_found_text(2); }  // ERROR_FILE_NOT_FOUND

std::string path_not_found_text() { return not_found_text(3); }  // ERROR_PATH_NOT_FOUND

}  // namespace testsupport
