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

// Bytes of the target's name that a temporary name holds at most: the rest of it (the dot,
// ".corvenna-", the process id, a random number and ".tmp") takes under 50 bytes, so the name
// stays within the 255 that file systems allow for any target name they allow.
constexpr std::size_t NAME_BYTES_IN_TEMP = 200;
constexpr const char* TEMP_MARK = ".corvenna-";
constexpr const char* TEMP_EXTENSION = ".tmp";
// Symbolic links followed at most, as the systems do before they report a loop.
constexpr int MAX_LINKS = 40;

// The file that a save writes: the target, or the file that a symbolic link there leads to
// (through every link of a chain), so that the link stays a link.
std::filesystem::path through_links(const std::filesystem::path& target) {
    std::filesystem::path place = target;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(place, ec))) break;
        const std::filesystem::path link = std::filesystem::read_symlink(place, ec);
        if (ec) break;
        place = link.is_absolute() ? link : place.parent_path() / link;
    }
    return place;
}

// Makes the folders of `destination` that do not exist yet; the outermost of them (empty when
// there was none), which remove_made_folders() takes away again.
std::filesystem::path make_missing_folders(const std::filesystem::path& destination,
                                           const std::filesystem::path& target) {
    const std::filesystem::path folder = destination.parent_path();
    std::error_code ec;
    std::filesystem::path outermost = make_folders(folder, ec);
    if (ec) {
        throw IoError("Cannot write " + corvenna::path_text(target) +
                          ": cannot create its folder " + corvenna::path_text(folder) + ": " +
                          ec.message(),
                      ec.message());
    }
    return outermost;
}

// ".{start of the name}.corvenna-": what every temporary file of a target's begins with.
std::string temp_prefix(const std::filesystem::path& destination) {
    std::string name = corvenna::path_text(destination.filename());
    if (name.size() > NAME_BYTES_IN_TEMP) {
        std::size_t keep = NAME_BYTES_IN_TEMP;
        // Not inside a UTF-8 sequence: the name must stay valid text.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return "." + name + TEMP_MARK;
}

// Removes the temporary files of this naming beside `destination` whose process no longer runs
// (it was killed where no handler runs, or the machine stopped): nothing else removes them.
void remove_stale_temps(const std::filesystem::path& destination, const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = corvenna::path_text(it->path().filename());
        if (!name.starts_with(prefix) || !name.ends_with(TEMP_EXTENSION)) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t digits = rest.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos || rest[digits] != '-' || digits > 19) {
            continue;
        }
        const std::uint64_t pid = std::stoull(std::string(rest.substr(0, digits)));
        std::error_code regular_ec;
        if (!process_running(pid) && it->is_regular_file(regular_ec)) remove_quietly(it->path());
    }
}

// A path in the same folder as `destination` that does not exist yet: the rename then stays
// inside one file system. It names this process, so that a later run can tell it stale.
std::filesystem::path unique_temp_path_beside(const std::filesystem::path& destination,
                                              const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string prefix = temp_prefix(destination);
    remove_stale_temps(destination, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = std::to_string(process_id()) + "-" +
                                   std::to_string((rd() ^ stamp) & 0xFFFFFFFFu) + "-" +
                                   std::to_string(counter++ % 1000000u);
        std::filesystem::path candidate = destination;
        candidate.replace_filename(corvenna::path_from_text(prefix + suffix + TEMP_EXTENSION));
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return candidate;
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

SaveFile::SaveFile(std::filesystem::path target, std::size_t buffer_bytes, bool make_folders)
    : target_(std::move(target)),
      destination_(through_links(target_)),
      made_folder_(make_folders ? make_missing_folders(destination_, target_)
                                : std::filesystem::path()) {
    try {
        temp_ = unique_temp_path_beside(destination_, target_);
        // Registered before it exists: a signal that comes as it is made must find it.
        remove_at_signal(temp_);
        file_ = open_replacement(temp_, target_);
    } catch (...) {
        keep_at_signal(temp_);
        remove_made_folders(destination_.parent_path(), made_folder_);
        throw;
    }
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
    // The new file takes the old one's place with its mode and owner, as a file edited in place
    // would keep them.
    copy_mode_and_owner(destination_, temp_);
    replace_file(temp_, destination_);  // throws IoError; the destructor removes the file then
    keep_at_signal(temp_);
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
    keep_at_signal(temp_);
    // Folders made for a file that never came go too.
    remove_made_folders(destination_.parent_path(), made_folder_);
    made_folder_.clear();
}

}  // namespace io
