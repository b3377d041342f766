/*
 * Decodes one ZIP entry piece by piece along one of two paths that the constructor picks from the
 * directory entry. Plain deflate data is fetched raw by fill_input() and inflated in read(), which
 * carries the decoder state, byte count and checksum from call to call; for the rest, read()
 * passes on what libzip decodes. Errors leave through damaged() or failed(), which record what
 * happened before throwing, so that a later verify_rest() can repeat the damage or stay quiet.
 */
#include "xlsx/zip/entry_inflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "xlsx/errors.h"

namespace xlsx::detail {

EntryInflater::EntryInflater(zip_t* archive, zip_uint64_t index, std::string place)
    : place_(std::move(place)) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool known = zip_stat_index(archive, index, 0, &stat) == 0;
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    size_known_ = known && (stat.valid & ZIP_STAT_SIZE) != 0;
    if (size_known_) declared_size_ = stat.size;
    // The raw path needs every one of these fields: size and checksum are compared at the end, and
    // a compressed size above zero gives the input buffer at least one byte.
    raw_ = known && (stat.valid & needed) == needed && stat.comp_method == ZIP_CM_DEFLATE &&
           stat.encryption_method == ZIP_EM_NONE && stat.comp_size > 0;
    // A stored entry holds its bytes as they are: sizes that differ cannot both be right.
    if (known && (stat.valid & needed) == needed && stat.comp_method == ZIP_CM_STORE &&
        stat.encryption_method == ZIP_EM_NONE && stat.size != stat.comp_size) {
        damaged("its directory entry declares " + std::to_string(stat.size) +
                " bytes, but it stores " + std::to_string(stat.comp_size));
    }
    // With ZIP_FL_COMPRESSED libzip returns the stored bytes undecoded; with 0 it decodes them
    // itself.
    file_.handle = zip_fopen_index(archive, index, raw_ ? ZIP_FL_COMPRESSED : 0);
    if (file_.handle == nullptr) failed(zip_get_error(archive));
    if (!raw_) return;
    declared_crc_ = stat.crc;
    input_size_ = static_cast<std::size_t>(std::min<zip_uint64_t>(stat.comp_size, INPUT_BYTES));
    input_ = std::make_unique_for_overwrite<std::uint8_t[]>(input_size_);
    state_ = std::make_unique<inflate_state>();
    isal_inflate_init(state_.get());
}

// Defined here because the header only declares inflate_state, and unique_ptr needs the complete
// type to delete it.
EntryInflater::~EntryInflater() = default;

void EntryInflater::verify_rest() {
    if (!damage_.empty()) throw DamagedPartError(damage_);
    if (unreadable_) return;
    char scratch[16384];
    while (read(scratch, sizeof scratch) > 0) {
    }
}

std::size_t EntryInflater::read(char* data, std::size_t capacity) {
    if (!raw_) {
        const zip_int64_t n = zip_fread(file_.handle, data, capacity);
        if (n < 0) failed(zip_file_get_error(file_.handle));
        // Without a declared size, declared_size_ stays 0 and the first byte would count as too
        // many, hence the size_known_ test.
        produced_ += static_cast<std::uint64_t>(n);
        // libzip does not check the size of every entry (a deflated one that declares no
        // compressed bytes reads as empty): checked here as for the entries inflated here.
        if (size_known_) check_size(n == 0);
        return static_cast<std::size_t>(n);
    }
    if (finished_) return 0;
    inflate_state& state = *state_;
    state.next_out = reinterpret_cast<std::uint8_t*>(data);
    state.avail_out = static_cast<std::uint32_t>(capacity);
    while (state.avail_out > 0 && !finished_) {
        if (state.avail_in == 0 && !input_done_) fill_input();
        if (isal_inflate(&state) < 0) damaged("its compressed data is invalid");
        finished_ = state.block_state == ISAL_BLOCK_FINISH;
        // Input that has run out proves a cut-off stream only while output room is left; with a
        // full buffer the decoder may still hold bytes for the next call.
        if (!finished_ && state.avail_in == 0 && input_done_ && state.avail_out > 0)
            damaged("its compressed data ends early");
    }
    const std::size_t produced = capacity - state.avail_out;
    crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(data), produced);
    produced_ += produced;
    check_size(finished_);
    if (finished_ && crc_ != declared_crc_) damaged("CRC error");
    return produced;
}

void EntryInflater::check_size(bool finished) {
    // With 100 bytes declared, a running total of 80 passes until the entry is finished, while 120
    // throws at once.
    if (produced_ > declared_size_ || (finished && produced_ != declared_size_)) {
        damaged("it holds " + std::string(finished ? "" : "more than ") +
                std::to_string(produced_) + " bytes where its directory entry declares " +
                std::to_string(declared_size_));
    }
}

void EntryInflater::fill_input() {
    const zip_int64_t n = zip_fread(file_.handle, input_.get(), input_size_);
    if (n < 0) failed(zip_file_get_error(file_.handle));
    // Only an empty read marks the end; a short one just means another call.
    input_done_ = n == 0;
    state_->next_in = input_.get();
    state_->avail_in = static_cast<std::uint32_t>(n);
}

void EntryInflater::damaged(const std::string& problem) {
    damage_ = place_ + " is damaged: " + problem;
    throw DamagedPartError(damage_);
}

void EntryInflater::failed(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_CRC:
        case ZIP_ER_EOF:
        case ZIP_ER_INCONS:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            // damaged() never returns, so control cannot fall into the default case.
            damaged(zip_error_strerror(error));
        default:
            unreadable_ = true;
            throw FormatError(place_ + " cannot be read: " + zip_error_strerror(error));
    }
}

}  // namespace xlsx::detail
