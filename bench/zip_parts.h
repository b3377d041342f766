// Read access to every part of an xlsx package, stored bytes or content, for the limit measure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct zip;

namespace bench {

/// One entry of a package as its central directory describes it.
struct PartInfo {
    std::string name;
    bool deflated = false;          ///< stored with deflate (otherwise stored as is)
    std::uint64_t size = 0;         ///< bytes of content
    std::uint64_t stored_size = 0;  ///< bytes in the file
};

/// A package open for reading; throws naming the file when it cannot be opened.
class ZipParts {
public:
    explicit ZipParts(const std::filesystem::path& path);
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;
    ~ZipParts();

    const std::vector<PartInfo>& parts() const noexcept { return parts_; }

    /// The bytes of part `index` as stored (a raw deflate stream for a deflated part).
    void read_stored(std::size_t index, std::vector<char>& bytes) const;

    /// The content of part `index`.
    void read_content(std::size_t index, std::vector<char>& bytes) const;

private:
    void read(std::size_t index, bool stored, std::size_t length, std::vector<char>& bytes) const;

    struct zip* archive_ = nullptr;
    std::filesystem::path path_;
    std::vector<PartInfo> parts_;
};

}  // namespace bench
