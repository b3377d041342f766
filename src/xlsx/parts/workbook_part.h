// The workbook part (xl/workbook.xml): the sheet list, defined names and workbook views, edited
// in place so that everything else in it goes back as it was read.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class WorkbookPart {
public:
    /// Parses the part; throws FormatError naming `part_name` when it is malformed or has no
    /// sheet list.
    WorkbookPart(std::string_view xml, std::string part_name);

    /// Removes the `<sheet>` whose r:id is `rel_id` and the names scoped to it, shifts the scope
    /// of later sheets' names, turns references into it into #REF! and keeps
    /// activeTab/firstSheet on an existing (visible) sheet.
    void remove_sheet(std::string_view rel_id);
    /// Appends `<sheet name sheetId r:id>` with a sheetId not used yet.
    void append_sheet(const std::string& name, const std::string& rel_id);

    /// Makes sheet `index` (0-based, in the sheet list) the one every workbook view opens on,
    /// creating the view when the part has none.
    void set_active_tab(unsigned index);
    /// Sets the defined name `name` scoped to sheet `index` to `formula`, adding it if needed.
    void set_sheet_name_formula(const std::string& name, unsigned index,
                                const std::string& formula);

    /// Names of every defined name (table names must differ from them).
    std::vector<std::string> defined_names() const;

    bool changed() const noexcept { return changed_; }
    std::string serialize() const;

private:
    pugi::xml_node sheets_node() const;

    pugi::xml_document doc_;
    std::string part_name_;
    bool changed_ = false;
};

}  // namespace xlsx
