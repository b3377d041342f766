// The workbook as a whole: loading the package part by part, the sheet list operations, and the
// save that assembles the package again in its original order.
#include "xlsx/workbook.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "xlsx/cell_xml.h"
#include "xlsx/errors.h"
#include "xlsx/shared_string_numbering.h"
#include "xlsx/shared_strings.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml_support.h"

namespace xlsx {

namespace {

constexpr const char* ROOT_RELS = "_rels/.rels";

std::string path_text(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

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

// Excel's rules for sheet names: 1 to 31 characters, none of : \ / ? * [ ], no apostrophe at
// either end, and not the name it reserves for its change history.
void check_sheet_name(const std::string& name, const std::string& file) {
    std::size_t characters = 0;
    for (const char ch : name) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++characters;
    }
    const bool valid = characters >= 1 && characters <= 31 &&
                       name.find_first_of(":\\/?*[]") == std::string::npos &&
                       name.front() != '\'' && name.back() != '\'' &&
                       !detail::equals_ignoring_case(name, "History");
    if (!valid) {
        throw FormatError(file + ": '" + name +
                          "' cannot name a sheet (1 to 31 characters, none of : \\ / ? * [ ], "
                          "no apostrophe at either end)");
    }
}

constexpr std::size_t SHARED_STRINGS_PIECE_BYTES = 1 << 20;

// A worksheet part goes back as it was read unless it holds a text form that the saved package
// no longer has: cells referring to the shared strings it was read with (the loaded part is
// dropped), or, when the save numbers every text cell into a new one, inline strings. The texts
// are searched for in the part's bytes; a text that merely contains them costs a rewrite, no more.
bool mentions_shared_strings(const std::string& xml) {
    return xml.find("t=\"s\"") != std::string::npos || xml.find("t='s'") != std::string::npos;
}

bool mentions_inline_strings(const std::string& xml) {
    return xml.find("inlineStr") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WorkbookImpl: the package

PackagePart* WorkbookImpl::find_part(std::string_view name) {
    for (PackagePart& part : parts) {
        if (part.name == name) return &part;
    }
    // Part names compare without regard to case in a package.
    for (PackagePart& part : parts) {
        if (detail::equals_ignoring_case(part.name, name)) return &part;
    }
    return nullptr;
}

const std::string& WorkbookImpl::part_bytes(std::string_view name) {
    const PackagePart* part = find_part(name);
    if (part == nullptr) throw FormatError(file + ": the package has no part " + std::string(name));
    return part->bytes;
}

void WorkbookImpl::add_generated_part(const std::string& name) { parts.push_back({name, {}}); }

void WorkbookImpl::remove_part(std::string_view name) {
    const std::string rels = rels_part_of(name);
    for (const std::string& gone : {std::string(name), rels}) {
        if (const PackagePart* part = find_part(gone)) {
            const std::string stored = part->name;
            parts.erase(std::find_if(parts.begin(), parts.end(),
                                     [&](const PackagePart& p) { return p.name == stored; }));
        }
        content_types->remove_override(gone);
    }
}

std::string WorkbookImpl::free_part_name(const std::string& folder, const std::string& stem,
                                         const std::string& extension) {
    const std::set<std::string> reached = reachable_parts();
    for (std::size_t n = 1;; ++n) {
        std::string name = folder + stem + std::to_string(n) + extension;
        const auto same = [&](std::string_view other) {
            return detail::equals_ignoring_case(other, name);
        };
        const bool taken = std::any_of(parts.begin(), parts.end(),
                                       [&](const PackagePart& p) { return same(p.name); }) ||
                           std::any_of(reached.begin(), reached.end(), same);
        if (!taken) return name;
    }
}

std::vector<Relationship> WorkbookImpl::relationships_of(const std::string& part) {
    if (part == workbook_part_name) return workbook_rels->list();
    for (const SheetSlot& slot : sheets) {
        if (slot.sheet && slot.entry.part == part) {
            const WorksheetImpl& sheet = *slot.sheet->impl_;
            return sheet.rels ? sheet.rels->list() : std::vector<Relationship>();
        }
    }
    const std::string rels_part = part.empty() ? std::string(ROOT_RELS) : rels_part_of(part);
    const PackagePart* rels = find_part(rels_part);
    return rels == nullptr ? std::vector<Relationship>()
                           : Relationships(rels->bytes, file + ": " + rels_part).list();
}

std::vector<const PackagePart*> WorkbookImpl::table_parts_of(const std::string& sheet_part) {
    std::vector<const PackagePart*> found;
    for (const Relationship& rel : relationships_of(sheet_part)) {
        if (rel.external || !is_relationship_kind(rel, "table")) continue;
        if (const PackagePart* part = find_part(resolve_target(sheet_part, rel.target)))
            found.push_back(part);
    }
    return found;
}

std::vector<TableIdentity> WorkbookImpl::table_identities() {
    std::vector<TableIdentity> identities;
    for (SheetSlot& slot : sheets) {
        if (!slot.entry.is_worksheet) continue;
        if (slot.sheet) {
            for (const auto& table : slot.sheet->impl_->tables) {
                identities.push_back({table->impl_->name, table->impl_->id});
            }
            continue;
        }
        // A sheet not parsed yet: read only the identities of its table parts.
        for (const PackagePart* part : table_parts_of(slot.entry.part)) {
            pugi::xml_document doc;
            detail::parse_xml(doc, part->bytes, file + ": " + part->name);
            const pugi::xml_node root = doc.document_element();
            identities.push_back({root.attribute("name").value(), root.attribute("id").as_uint()});
        }
    }
    return identities;
}

std::set<std::string> WorkbookImpl::reachable_parts() {
    std::set<std::string> reachable;
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        const std::string source = pending.front();
        pending.pop_front();
        for (const Relationship& rel : relationships_of(source)) {
            if (rel.external) continue;
            const std::string target = resolve_target(source, rel.target);
            if (reachable.insert(target).second) pending.push_back(target);
        }
    }
    return reachable;
}

void WorkbookImpl::refuse_shared_table_parts() {
    std::map<std::string, std::string> sheet_of_table;
    for (const SheetSlot& slot : sheets) {
        if (!slot.entry.is_worksheet) continue;
        // A relationship to a missing table part is reported when the sheet is read.
        for (const PackagePart* part : table_parts_of(slot.entry.part)) {
            const auto [first, added] = sheet_of_table.emplace(part->name, slot.entry.name);
            if (added) continue;
            throw FormatError(file + ": table part " + part->name +
                              (first->second == slot.entry.name
                                   ? " belongs to sheet '" + first->second + "' twice"
                                   : " belongs to sheet '" + first->second + "' and to sheet '" +
                                         slot.entry.name + "'") +
                              "; a table belongs to one sheet, once");
        }
    }
}

void WorkbookImpl::refuse_unnamed_or_repeated_sheets() const {
    std::map<std::u32string, std::string_view> sheet_of_key;
    for (const SheetSlot& slot : sheets) {
        const std::string& name = slot.entry.name;
        if (name.empty()) {
            throw FormatError(file + ": a sheet of " + workbook_part_name + " (part " +
                              slot.entry.part + ") has no name; Excel finds sheets by name");
        }
        const auto [first, added] = sheet_of_key.emplace(detail::case_key(name), name);
        if (!added) {
            throw FormatError(file + ": sheets '" + std::string(first->second) + "' and '" + name +
                              "' of " + workbook_part_name +
                              " share a name; Excel tells sheets apart by name without regard "
                              "to case");
        }
    }
}

void WorkbookImpl::drop_calc_chain() {
    for (const Relationship& rel : workbook_rels->list()) {
        if (rel.external || !is_relationship_kind(rel, "calcChain")) continue;
        workbook_rels->remove(rel.id);
        remove_part(resolve_target(workbook_part_name, rel.target));
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

Workbook::Workbook() : impl_(std::make_unique<WorkbookImpl>()) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::load(const std::filesystem::path& path) {
    Workbook workbook;
    WorkbookImpl& book = *workbook.impl_;
    book.file = path_text(path);
    PackageMap map;
    {
        ZipReader zip(path);
        map = read_package_map(zip);
        for (const std::string& name : zip.entry_names()) {
            if (name.ends_with('/')) continue;  // folder entries are no parts
            book.parts.push_back({name, zip.read(name)});
        }
    }
    book.content_types = std::make_unique<ContentTypes>(book.part_bytes(CONTENT_TYPES_PART),
                                                        book.file + ": " + CONTENT_TYPES_PART);

    book.workbook_part_name = map.workbook_part;
    book.workbook = std::make_unique<WorkbookPart>(book.part_bytes(map.workbook_part),
                                                   book.file + ": " + map.workbook_part);
    const std::string workbook_rels = rels_part_of(map.workbook_part);
    book.workbook_rels = std::make_unique<Relationships>(book.part_bytes(workbook_rels),
                                                         book.file + ": " + workbook_rels);

    // Every text cell is saved inline, so the shared-string part is read once and then dropped
    // together with its relationship and content type.
    if (!map.shared_strings_part.empty()) {
        book.shared_strings = parse_shared_strings(book.part_bytes(map.shared_strings_part),
                                                   book.file + ": " + map.shared_strings_part);
        for (const Relationship& rel : book.workbook_rels->list()) {
            if (!rel.external && is_relationship_kind(rel, "sharedStrings"))
                book.workbook_rels->remove(rel.id);
        }
        book.remove_part(map.shared_strings_part);
    }
    for (SheetEntry& entry : map.sheets) book.sheets.push_back({std::move(entry), nullptr});
    // Sheet edits follow the relationships of every part they reach; a relationships part that
    // cannot be read is reported at the load, not by the edit that would meet it.
    book.reachable_parts();
    book.refuse_unnamed_or_repeated_sheets();
    book.refuse_shared_table_parts();

    // The document properties list the sheet titles. They are no part of the workbook proper:
    // a file whose list cannot be read still loads, and the list then goes back as it was.
    for (const Relationship& rel : book.relationships_of("")) {
        if (rel.external || !is_relationship_kind(rel, "extended-properties")) continue;
        const PackagePart* part = book.find_part(resolve_target("", rel.target));
        if (part == nullptr) continue;
        try {
            book.app_properties =
                std::make_unique<AppProperties>(part->bytes, book.file + ": " + part->name);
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
    const PackageMap map = read_package_map(zip);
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
    for (std::size_t i = 0; i < owned.size(); ++i) {
        for (const Relationship& rel : book.relationships_of(owned[i])) {
            if (rel.external) continue;
            const std::string target = resolve_target(owned[i], rel.target);
            if (std::find(owned.begin(), owned.end(), target) == owned.end())
                owned.push_back(target);
        }
    }
    book.workbook->remove_sheet(found->entry.rel_id);
    book.workbook_rels->remove(found->entry.rel_id);
    if (book.app_properties) book.app_properties->remove_sheet(found->entry.name);
    book.sheets.erase(found);
    // Formulas elsewhere may have referred to the sheet; Excel rebuilds the chain on load.
    book.drop_calc_chain();

    // What the rest of the package still reaches stays (an image another drawing shows too).
    const std::set<std::string> reachable = book.reachable_parts();
    for (const std::string& part : owned) {
        if (reachable.count(part) == 0) book.remove_part(part);
    }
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
    return *book.sheets.back().sheet;
}

// ---------------------------------------------------------------------------------------------
// Saving

void Workbook::save(const std::filesystem::path& path, const SaveOptions& options) const {
    WorkbookImpl& book = *impl_;
    SharedStringNumbering* const numbering = options.shared_strings;
    const auto text_form_gone = [&](const PackagePart& part) {
        return mentions_shared_strings(part.bytes) ||
               (numbering != nullptr && mentions_inline_strings(part.bytes));
    };
    // Sheets whose text cells must take another form are read now if they were not yet, and
    // written from their cells like the edited ones.
    for (SheetSlot& slot : book.sheets) {
        const PackagePart* part = book.find_part(slot.entry.part);
        if (slot.entry.is_worksheet && part != nullptr && text_form_gone(*part)) book.parsed(slot);
    }
    book.register_shared_strings(numbering != nullptr);

    // Parts whose bytes are produced anew, each the part found under its name (which may differ
    // in case from the name it is stored under); every other part goes back as it was read.
    std::map<const PackagePart*, std::string> rewritten;
    const auto rewrite = [&](std::string_view name, std::string bytes) {
        rewritten[book.find_part(name)] = std::move(bytes);
    };
    if (book.content_types->changed()) rewrite(CONTENT_TYPES_PART, book.content_types->serialize());
    if (book.workbook->changed()) rewrite(book.workbook_part_name, book.workbook->serialize());
    if (book.workbook_rels->changed())
        rewrite(rels_part_of(book.workbook_part_name), book.workbook_rels->serialize());
    if (book.app_properties && book.app_properties->changed())
        rewrite(book.app_properties_part, book.app_properties->serialize());
    for (SheetSlot& slot : book.sheets) {
        if (!slot.sheet) continue;
        WorksheetImpl& sheet = *slot.sheet->impl_;
        if (sheet.rels && sheet.rels->changed())
            rewrite(rels_part_of(sheet.part), sheet.rels->serialize());
        for (const auto& table : sheet.tables) {
            if (table->impl_->changed)
                rewrite(table->impl_->part, detail::serialize_xml(table->impl_->doc));
        }
    }

    // The worksheets, as the workbook's relationships lead to them whatever their parts are named,
    // in plain character order of their part names (sheet10 before sheet2): the order in which a
    // numbering meets their text cells. Sheets that are edited or hold a text form that is gone
    // are written from their cells, the others copied as read.
    struct WorksheetPart {
        const PackagePart* part;
        WorksheetImpl* sheet;  ///< null: copied as read
    };
    std::vector<WorksheetPart> worksheets;
    for (SheetSlot& slot : book.sheets) {
        const PackagePart* part = book.find_part(slot.entry.part);
        if (!slot.entry.is_worksheet || part == nullptr) continue;
        WorksheetImpl* sheet = slot.sheet ? slot.sheet->impl_.get() : nullptr;
        const bool anew =
            sheet != nullptr && (sheet->edited || sheet->holds_shared_strings ||
                                 (numbering != nullptr && mentions_inline_strings(part->bytes)));
        worksheets.push_back({part, anew ? sheet : nullptr});
    }
    // Each sheet's part is its own (the load refuses a part that two sheets lead to).
    std::sort(
        worksheets.begin(), worksheets.end(),
        [](const WorksheetPart& a, const WorksheetPart& b) { return a.part->name < b.part->name; });
    SaveProgress progress{options.progress};
    for (const WorksheetPart& worksheet : worksheets) {
        if (worksheet.sheet != nullptr) progress.total += worksheet.sheet->rows_to_write();
    }

    // A numbering hears of the worksheets' start when the first one is first pulled and of their
    // end when the shared-string part is: the writer pulls entries one after the other, in the
    // order added, and the shared-string part is added last.
    bool worksheets_begun = false;
    const auto begin_worksheets = [&] {
        if (numbering != nullptr && !worksheets_begun) numbering->worksheets_begin();
        worksheets_begun = true;
    };
    const Compression compression = options.compression;
    ZipWriter writer(path);
    const auto add_worksheets = [&] {
        for (const WorksheetPart& worksheet : worksheets) {
            if (worksheet.sheet == nullptr) {
                writer.add_view(worksheet.part->name, worksheet.part->bytes, compression);
                continue;
            }
            writer.add_stream(
                worksheet.part->name,
                [&,
                 producer = worksheet.sheet->producer(numbering, progress)](std::string& buffer) {
                    begin_worksheets();
                    return producer(buffer);
                },
                compression);
        }
    };
    bool worksheets_added = false;
    for (const PackagePart& part : book.parts) {
        const bool is_worksheet =
            std::any_of(worksheets.begin(), worksheets.end(),
                        [&](const WorksheetPart& worksheet) { return worksheet.part == &part; });
        if (is_worksheet) {
            if (!worksheets_added) add_worksheets();  // together, where the first one stood
            worksheets_added = true;
        } else if (auto bytes = rewritten.find(&part); bytes != rewritten.end()) {
            writer.add(part.name, std::move(bytes->second), compression);
        } else {
            writer.add_view(part.name, part.bytes, compression);
        }
    }
    if (numbering != nullptr) {
        writer.add_stream(
            book.shared_strings_part,
            [&, next = std::size_t{0}, opened = false](std::string& buffer) mutable {
                if (!opened) {
                    begin_worksheets();
                    numbering->worksheets_end();
                    buffer += shared_strings_opening(numbering->item_count());
                    opened = true;
                }
                const std::size_t count = numbering->item_count();
                while (next < count && buffer.size() < SHARED_STRINGS_PIECE_BYTES)
                    append_shared_string_item(buffer, numbering->item(next++));
                if (next < count) return true;
                buffer += SHARED_STRINGS_CLOSING;
                return false;
            },
            compression);
    }
    writer.commit();
}

void WorkbookImpl::register_shared_strings(bool wanted) {
    if (wanted == !shared_strings_part.empty()) return;
    if (!wanted) {
        for (const Relationship& rel : workbook_rels->list()) {
            if (!rel.external && is_relationship_kind(rel, "sharedStrings"))
                workbook_rels->remove(rel.id);
        }
        content_types->remove_override(shared_strings_part);
        shared_strings_part.clear();
        return;
    }
    const std::string folder = workbook_part_name.substr(0, workbook_part_name.rfind('/') + 1);
    // The workbook's own shared-string part was dropped when it was loaded; a part that still
    // has the usual name is another part (a sheet, a theme) and keeps it.
    shared_strings_part = folder + "sharedStrings.xml";
    if (find_part(shared_strings_part) != nullptr)
        shared_strings_part = free_part_name(folder, "sharedStrings", ".xml");
    content_types->set_override(shared_strings_part, CT_SHARED_STRINGS);
    workbook_rels->add(REL_TYPE_SHARED_STRINGS,
                       relative_target(workbook_part_name, shared_strings_part));
}

}  // namespace xlsx
