#include "io/save_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <system_error>

#include "common/format.h"
#include "io/file_system.h"
#include "io/io_error.h"

namespace io {

namespace {

// A path in the same folder as `target` that does not exist yet: the rename then stays inside
// one file system.
std::filesystem::path unique_temp_path_beside(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = std::to_string(rd() ^ stamp) + "-" + std::to_string(counter++);
        std::filesystem::path candidate = target;
        candidate.replace_filename("." + corvenna::path_text(target.filename()) + ".corvenna-" +
                                   suffix + ".tmp");
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    throw IoError("Cannot choose a temporary file beside " + corvenna::path_text(target),
                  "too many temporary files");
}

std::FILE* open_replacement(const std::filesystem::path& temp,
                            const std::filesystem::path& target) {
    try {
        return open_for_writing(temp);
    } catch (const IoError& error) {
        const std::filesystem::path folder =
            target.has_parent_path() ? target.parent_path() : std::filesystem::current_path();
        throw IoError("Cannot write " + corvenna::path_text(target) +
                          ": cannot create a file in its folder " + corvenna::path_text(folder) +
                          ": " + error.system_text(),
                      error.system_text());
    }
}

}  // namespace

SaveFile::SaveFile(std::filesystem::path target, std::size_t buffer_bytes)
    : target_(std::move(target)), temp_(unique_temp_path_beside(target_)) {
    file_ = open_replacement(temp_, target_);
    if (buffer_bytes > 0) {
        buffer_ = std::make_unique_for_overwrite<char[]>(buffer_bytes);
        std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_bytes);
    }
}

SaveFile::~SaveFile() {
    if (!committed_) discard();
}

bool SaveFile::finish() noexcept {
    if (finished_) return !finish_failed_;
    finished_ = true;
    if (file_ == nullptr) {
        finish_failed_ = true;
        return false;
    }
    const bool flushed = flush_to_disk(file_);
    const int flush_errno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed) errno = flush_errno;
    finish_failed_ = !(flushed && closed);
    return !finish_failed_;
}

void SaveFile::commit(const std::function<void(const std::filesystem::path&)>& check_written) {
    if (!finish()) {
        const std::string text = std::system_category().message(errno);
        throw IoError("Cannot write " + corvenna::path_text(target_) + ": " + text, text);
    }
    if (check_written) check_written(temp_);  // a failure leaves the file to the destructor
    replace_file(temp_, target_);  // throws IoError; the destructor removes the file then
    committed_ = true;
}

void SaveFile::discard() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    finished_ = true;
    finish_failed_ = true;
    remove_quietly(temp_);
}

}  // namespace io
