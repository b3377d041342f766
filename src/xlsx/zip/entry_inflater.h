// Reads one entry of a ZIP package a chunk at a time, checking it as it goes. A deflated entry is
// inflated here with ISA-L, at about twice zlib's speed, from the raw bytes that libzip hands
// over; its size and checksum are then checked here, as libzip checks them. Entries in any other
// form (stored, other methods, encrypted) go through libzip. Only the ZIP reader uses it.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct inflate_state;

namespace xlsx::detail {

class EntryInflater {
public:
    /// Opens entry `index` of `archive`; failures name `place` (file and part). Throws
    /// DamagedPartError for a stored entry whose sizes disagree, FormatError when libzip
    /// cannot open it.
    EntryInflater(zip_t* archive, zip_uint64_t index, std::string place);
    ~EntryInflater();
    EntryInflater(const EntryInflater&) = delete;
    EntryInflater& operator=(const EntryInflater&) = delete;

    /// The entry's size as its directory entry declares it; 0 when unknown.
    std::uint64_t declared_size() const noexcept { return declared_size_; }

    /// Reads what is left of the entry, so that its size and checksum are checked: throws
    /// DamagedPartError when the entry is damaged (also when the damage was met before).
    void verify_rest();

    /// Fills up to `capacity` bytes of `data`; 0 once the entry is complete. Throws
    /// DamagedPartError (checksum, size, invalid or short data) or FormatError.
    std::size_t read(char* data, std::size_t capacity);

private:
    static constexpr std::size_t INPUT_BYTES = 256 * 1024;

    // Checked as the bytes come, so that a part far larger than it claims stops early.
    void check_size(bool finished);
    void fill_input();
    [[noreturn]] void damaged(const std::string& problem);
    // A failure that libzip reports: damaged data, or another reason (a password, a compression
    // method it does not know) that is no damage of the copy.
    [[noreturn]] void failed(zip_error_t* error);

    std::string place_;
    std::string damage_;       ///< the damage met, for a later verify_rest()
    bool unreadable_ = false;  ///< libzip refused the entry for a reason that is no damage
    // Closes the entry also when the constructor fails after opening it.
    struct File {
        zip_file_t* handle = nullptr;
        ~File() {
            if (handle != nullptr) zip_fclose(handle);
        }
    };
    File file_;
    bool raw_ = false;
    bool size_known_ = false;
    std::uint64_t declared_size_ = 0;
    std::uint32_t declared_crc_ = 0;
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t input_size_ = 0;
    bool input_done_ = false;
    bool finished_ = false;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace xlsx::detail
