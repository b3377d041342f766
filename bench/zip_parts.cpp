#include "zip_parts.h"

#include <zip.h>

#include <stdexcept>

namespace bench {

ZipParts::ZipParts(const std::filesystem::path& path) : path_(path) {
    int code = 0;
    archive_ = zip_open(path.string().c_str(), ZIP_RDONLY, &code);
    if (archive_ == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Cannot open " + path.string() + ": " + text);
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            throw std::runtime_error("Cannot read entry " + std::to_string(i) + " of " +
                                     path.string());
        }
        parts_.push_back(
            {stat.name, stat.comp_method == ZIP_CM_DEFLATE, stat.size, stat.comp_size});
    }
}

ZipParts::~ZipParts() {
    if (archive_ != nullptr) zip_discard(archive_);
}

void ZipParts::read_stored(std::size_t index, std::vector<char>& bytes) const {
    read(index, true, parts_.at(index).stored_size, bytes);
}

void ZipParts::read_content(std::size_t index, std::vector<char>& bytes) const {
    read(index, false, parts_.at(index).size, bytes);
}

void ZipParts::read(std::size_t index, bool stored, std::size_t length,
                    std::vector<char>& bytes) const {
    const std::string where = parts_.at(index).name + " of " + path_.string();
    zip_file_t* file =
        zip_fopen_index(archive_, index, stored ? static_cast<zip_flags_t>(ZIP_FL_COMPRESSED) : 0);
    if (file == nullptr) throw std::runtime_error("Cannot open " + where);
    bytes.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const zip_int64_t got = zip_fread(file, bytes.data() + done, length - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    zip_fclose(file);
    if (done != length) throw std::runtime_error("Cannot read " + where);
}

}  // namespace bench
