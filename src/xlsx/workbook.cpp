// The workbook as a whole: loading the package part by part and the sheet list operations.
#include "xlsx/workbook.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/excel_names.h"
#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// A new worksheet as Excel starts one: no cells, one view, default margins.
constexpr const char* EMPTY_WORKSHEET =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/>"
    "</worksheet>";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

Workbook::Workbook() : impl_(std::make_unique<WorkbookImpl>()) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::load(const std::filesystem::path& path) {
    Workbook workbook;
    WorkbookImpl& book = *workbook.impl_;
    book.file = corvenna::path_text(path);
    // The file is read into memory and closed at once; its parts are inflated only when first
    // asked for, so that one that nothing reads (an image, a part of another program) costs its
    // compressed bytes, and a save copies it as they are; worksheet parts, the largest of a
    // package, are streamed from the inflater as their sheets are parsed. One that cannot be
    // copied so (encrypted, another method) is read now, so that its failure is the load's.
    book.package = std::make_unique<const ZipReader>(ZipReader::held_in_memory(path));
    const ZipReader& zip = *book.package;
    PackageMap map = read_package_map(zip);
    for (const std::string& name : zip.entry_names()) {
        if (name.ends_with('/')) continue;  // folder entries are no parts
        if (zip.copies_compressed(name))
            book.parts.emplace_back(name, zip);
        else
            book.parts.emplace_back(name, zip.read(name));
    }
    book.parts_changed();
    if (!map.content_types) {
        throw FormatError(book.file + ": " +
                          (map.content_types_part.empty()
                               ? "the package has no part " + std::string(CONTENT_TYPES_PART)
                               : map.content_types_failure));
    }
    book.content_types = map.content_types;

    book.workbook_part_name = map.workbook_part;
    book.workbook = std::make_unique<WorkbookPart>(book.part_bytes(map.workbook_part),
                                                   book.file + ": " + map.workbook_part);
    const std::string workbook_rels = rels_part_of(map.workbook_part);
    book.workbook_rels = std::make_unique<Relationships>(book.part_bytes(workbook_rels),
                                                         book.file + ": " + workbook_rels);

    // The shared-string part is read once and then dropped together with its relationship and
    // content type: a save numbers the texts of its cells anew (or writes them inline).
    if (!map.shared_strings_part.empty()) {
        for (SharedStringItem& item :
             read_shared_string_items(book.part_bytes(map.shared_strings_part),
                                      book.file + ": " + map.shared_strings_part)) {
            book.texts.push_back({std::move(item.text), std::move(item.runs)});
        }
        book.shared_string_count = book.texts.size();
        for (const Relationship& rel : book.workbook_rels->list()) {
            if (!rel.external && is_relationship_kind(rel, "sharedStrings"))
                book.workbook_rels->remove(rel.id);
        }
        book.remove_part(map.shared_strings_part);
    }
    for (SheetEntry& entry : map.sheets) book.sheets.push_back({std::move(entry), nullptr});
    book.sheets_changed();
    // Sheet edits follow the relationships of every part they reach; a relationships part that
    // cannot be read is reported at the load, not by the edit that would meet it.
    book.reachable_parts();
    // The styles part is read now too, as add_number_format() edits it: a damaged copy of it
    // fails the load rather than that edit.
    for (const Relationship& rel : book.workbook_rels->list()) {
        if (rel.external || !is_relationship_kind(rel, "styles")) continue;
        if (const PackagePart* part = book.find_part(resolve_target(map.workbook_part, rel.target)))
            part->bytes();
    }
    book.refuse_unnamed_or_repeated_sheets();
    book.refuse_shared_table_parts();

    // The document properties list the sheet titles. They are no part of the workbook proper:
    // a file whose list cannot be read still loads, and the list then goes back as it was.
    for (const Relationship& rel : book.relationships_of("")) {
        if (rel.external || !is_relationship_kind(rel, "extended-properties")) continue;
        const PackagePart* part = book.find_part(resolve_target("", rel.target));
        if (part == nullptr) continue;
        const std::string& bytes = part->bytes();  // a part that cannot be read fails the load
        try {
            book.app_properties =
                std::make_unique<AppProperties>(bytes, book.file + ": " + part->name);
            book.app_properties_part = part->name;
        } catch (const FormatError&) {
            book.app_properties.reset();
        }
    }
    return workbook;
}

void Workbook::read_worksheets(std::string_view unread) {
    for (SheetSlot& slot : impl_->sheets) {
        if (slot.entry.is_worksheet && slot.entry.name != unread) impl_->parsed(slot);
    }
}

std::vector<std::string> Workbook::read_sheet_names(const std::filesystem::path& path) {
    ZipReader zip(path);
    PackageMap map = read_package_map(zip);
    std::vector<std::string> names;
    names.reserve(map.sheets.size());
    for (const SheetEntry& entry : map.sheets) names.push_back(entry.name);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Sheets

std::vector<std::string> Workbook::sheet_names() const {
    std::vector<std::string> names;
    names.reserve(impl_->sheets.size());
    for (const SheetSlot& slot : impl_->sheets) names.push_back(slot.entry.name);
    return names;
}

bool Workbook::has_sheet(std::string_view name) const {
    return std::any_of(impl_->sheets.begin(), impl_->sheets.end(),
                       [&](const SheetSlot& slot) { return slot.entry.name == name; });
}

std::optional<std::string> Workbook::sheet_name_ignoring_case(std::string_view name) const {
    for (const SheetSlot& slot : impl_->sheets) {
        if (detail::equals_ignoring_case(slot.entry.name, name)) return slot.entry.name;
    }
    return std::nullopt;
}

Worksheet* Workbook::find_sheet(std::string_view name) {
    for (SheetSlot& slot : impl_->sheets) {
        if (slot.entry.name == name)
            return slot.entry.is_worksheet ? &impl_->parsed(slot) : nullptr;
    }
    return nullptr;
}

Worksheet& Workbook::sheet(std::string_view name) {
    Worksheet* sheet = find_sheet(name);
    if (sheet == nullptr)
        throw FormatError(impl_->file + ": the workbook has no worksheet '" + std::string(name) +
                          "'");
    return *sheet;
}

std::vector<Worksheet*> Workbook::worksheets() {
    std::vector<Worksheet*> list;
    for (SheetSlot& slot : impl_->sheets) {
        if (slot.entry.is_worksheet) list.push_back(&impl_->parsed(slot));
    }
    return list;
}

void Workbook::delete_sheet(std::string_view name) {
    WorkbookImpl& book = *impl_;
    const auto found = std::find_if(book.sheets.begin(), book.sheets.end(),
                                    [&](const SheetSlot& slot) { return slot.entry.name == name; });
    if (found == book.sheets.end())
        throw FormatError(book.file + ": the workbook has no sheet '" + std::string(name) + "'");
    if (book.sheets.size() == 1) {
        throw FormatError(book.file + ": sheet '" + std::string(name) +
                          "' is the workbook's only sheet and cannot go");
    }

    // The parts only this sheet leads to (tables, drawings, comments, ...), found before the
    // sheet's own state is dropped.
    std::vector<std::string> owned{found->entry.part};
    std::set<std::string> listed{found->entry.part};
    for (std::size_t i = 0; i < owned.size(); ++i) {
        for (const Relationship& rel : book.relationships_of(owned[i])) {
            if (rel.external) continue;
            std::string target = resolve_target(owned[i], rel.target);
            if (listed.insert(target).second) owned.push_back(std::move(target));
        }
    }
    book.workbook->remove_sheet(found->entry.rel_id);
    book.workbook_rels->remove(found->entry.rel_id);
    if (book.app_properties) book.app_properties->remove_sheet(found->entry.name);
    book.sheets.erase(found);
    book.sheets_changed();
    // Formulas elsewhere may have referred to the sheet; Excel rebuilds the chain on load.
    book.drop_calc_chain();

    // What the rest of the package still reaches stays (an image another drawing shows too), and
    // so does every part that the package itself needs whatever a relationship says: a target
    // may name the content types or a relationships part, which no relationship reaches. Part
    // names compare without regard to case.
    std::set<std::u32string> kept;
    for (const std::string& part : book.reachable_parts()) kept.insert(detail::case_key(part));
    const std::set<std::u32string> package_level = book.package_level_parts();
    std::vector<std::string> gone;
    for (std::string& part : owned) {
        if (kept.count(detail::case_key(part)) == 0 &&
            !WorkbookImpl::is_package_level_part(part, package_level))
            gone.push_back(std::move(part));
    }
    book.remove_parts(gone);
}

Worksheet& Workbook::create_sheet(const std::string& name) {
    WorkbookImpl& book = *impl_;
    check_sheet_name(name, book.file);
    for (const SheetSlot& slot : book.sheets) {
        if (detail::equals_ignoring_case(slot.entry.name, name)) {
            throw FormatError(book.file + ": the workbook already has a sheet named '" +
                              slot.entry.name + "'");
        }
    }
    const std::string folder =
        book.workbook_part_name.substr(0, book.workbook_part_name.rfind('/') + 1);
    SheetEntry entry;
    entry.name = name;
    entry.part = book.free_part_name(folder + "worksheets/", "sheet", ".xml");
    entry.rel_id = book.workbook_rels->add(REL_TYPE_WORKSHEET,
                                           relative_target(book.workbook_part_name, entry.part));
    book.workbook->append_sheet(name, entry.rel_id);
    if (book.app_properties && !book.sheets.empty())
        book.app_properties->add_sheet(name, book.sheets.back().entry.name);
    book.content_types->set_override(entry.part, CT_WORKSHEET);
    book.add_generated_part(entry.part);

    auto impl = book.parse_sheet(entry, EMPTY_WORKSHEET);
    impl->edited = true;
    book.sheets.push_back(
        {std::move(entry), std::unique_ptr<Worksheet>(new Worksheet(std::move(impl)))});
    book.sheets_changed();
    return *book.sheets.back().sheet;
}

}  // namespace xlsx
