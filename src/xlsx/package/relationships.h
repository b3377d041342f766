// A relationships part (*.rels): which parts a part refers to. Kept as its text and compact
// records (a package of many sheets holds one such part per sheet); a changed part is written
// from its text with only the added and removed entries changed, so that entries we do not touch
// go back exactly as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

inline constexpr const char* REL_TYPE_WORKSHEET =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* REL_TYPE_TABLE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr const char* REL_TYPE_STYLES =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* REL_TYPE_SHARED_STRINGS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

/// One `<Relationship>`.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;  ///< TargetMode="External": a URL, no part of the package
};

/// True when the relationship type ends in "/{kind}" ("worksheet", "table", "sharedStrings"),
/// which covers the transitional and the strict namespace alike.
bool is_relationship_kind(const Relationship& rel, std::string_view kind);

class Relationships {
public:
    /// An empty relationships part (for a part that had none).
    Relationships();
    /// Parses a relationships part; throws FormatError naming `part_name`.
    Relationships(std::string_view xml, const std::string& part_name);

    std::vector<Relationship> list() const;
    /// The relationship with that id, or an empty one (id "") when absent.
    Relationship find(std::string_view id) const;

    /// Adds a relationship and returns its id: "rId{n}", n one more than the highest number of the
    /// ids of that form ("rId2" and "rId10" give "rId11"; none gives "rId1").
    std::string add(const std::string& type, const std::string& target);
    /// Removes the relationship with that id; false when there is none.
    bool remove(std::string_view id);

    /// True once add() or remove() changed the part.
    bool changed() const noexcept { return changed_; }
    std::string serialize() const;

private:
    struct Entry {
        Relationship rel;
        bool added = false;  ///< by add(), not in `source_`
    };
    std::string source_;  ///< the part as read
    std::vector<Entry> entries_;
    bool changed_ = false;
};

}  // namespace xlsx
