// The application properties part (docProps/app.xml): its list of sheet titles follows the
// sheets that are deleted and created, so no removed sheet is still named there.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace xlsx {

class AppProperties {
public:
    /// Parses the part; throws FormatError naming `part_name` when it is malformed.
    AppProperties(std::string_view xml, const std::string& part_name);

    /// Removes a sheet's title and the titles of names scoped to it ("'Sheet'!Name").
    void remove_sheet(std::string_view name);
    /// Adds a sheet's title after the other sheets' titles; `neighbour` is a sheet already listed.
    void add_sheet(const std::string& name, std::string_view neighbour);

    bool changed() const noexcept { return changed_; }
    std::string serialize() const;

private:
    pugi::xml_document doc_;
    bool changed_ = false;
};

}  // namespace xlsx
