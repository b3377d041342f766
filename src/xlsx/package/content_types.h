// The package's "[Content_Types].xml": the media type of every part, by extension (Default)
// or by part name (Override).
#pragma once

#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr const char* CONTENT_TYPES_PART = "[Content_Types].xml";
inline constexpr const char* CT_WORKSHEET =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* CT_TABLE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
inline constexpr const char* CT_STYLES =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* CT_SHARED_STRINGS =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* CT_RELATIONSHIPS =
    "application/vnd.openxmlformats-package.relationships+xml";

class ContentTypes {
public:
    /// Parses the part; throws FormatError, its message opening with `context` (file and part),
    /// when it is malformed or no content-types part.
    explicit ContentTypes(std::string_view xml, const std::string& context = CONTENT_TYPES_PART);
    // The index refers to nodes of the document, which stays where it was made.
    ContentTypes(const ContentTypes&) = delete;
    ContentTypes& operator=(const ContentTypes&) = delete;

    /// The type of one part (name without leading '/'): its Override, else the Default of its
    /// extension, names and extensions compared without regard to case; empty when the package
    /// gives it none. Looked up in an index: a package of thousands of parts is not scanned once
    /// per part.
    std::string type_of(std::string_view part) const;

    /// Declares the type of one part (name without leading '/'), replacing an earlier Override.
    void set_override(std::string_view part, const std::string& type);
    /// Removes the Override of a part, if any.
    void remove_override(std::string_view part);
    /// Removes, in one pass, the Overrides of every part whose detail::case_key is in `parts`.
    void remove_overrides(const std::set<std::u32string>& parts);
    /// Adds a Default for an extension ("rels") unless one is there.
    void ensure_default(std::string_view extension, const std::string& type);

    /// True once the part was changed.
    bool changed() const noexcept { return changed_; }
    std::string serialize() const;

private:
    pugi::xml_node find_override(std::string_view part) const;
    void index();

    pugi::xml_document doc_;
    /// The first Override of each part name and the first Default of each extension, by the key
    /// under which they compare without regard to case.
    std::map<std::u32string, pugi::xml_node> overrides_;
    std::map<std::u32string, pugi::xml_node> defaults_;
    bool changed_ = false;
};

}  // namespace xlsx
