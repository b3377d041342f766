// The save that assembles the package again in its original order, the worksheets written as
// they go.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/workbook.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

namespace {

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

// The saved package, read again before it replaces anything: its relationships lead to a
// workbook whose sheets are all there, its content types read, and no part that the package's
// root or the workbook leads to and that the loaded package held (`held`) is missing. A save
// that broke the package fails here, naming the file it was to replace, which it leaves as it
// was. (A relationship that led nowhere in the loaded package still does.)
void check_reads_back(const std::filesystem::path& written, const std::filesystem::path& target,
                      const std::function<bool(const std::string&)>& held) {
    const std::string file = corvenna::path_text(target);
    try {
        const ZipReader zip(written);
        const PackageMap map = read_package_map(zip);
        // The name a part is stored under, which may differ in case from the name it is reached
        // by; empty when the package lacks it.
        const auto stored = [&](const std::string& name) {
            const std::string* found =
                find_part_named(zip.entry_names(), name,
                                [](const std::string& n) -> const std::string& { return n; });
            return found != nullptr ? *found : std::string();
        };
        // The map read the content types.
        if (map.content_types_part.empty())
            throw FormatError("the package has no part " + std::string(CONTENT_TYPES_PART));
        if (!map.content_types) throw FormatError(map.content_types_failure);
        for (const std::string& source : {std::string(), map.workbook_part}) {
            const std::string rels = stored(rels_part_of(source));
            if (rels.empty()) continue;
            for (const Relationship& rel : Relationships(zip.read(rels), rels).list()) {
                const std::string part = resolve_target(source, rel.target);
                if (!rel.external && held(part) && stored(part).empty())
                    throw FormatError(rels + " leads to " + part + ", which the package lacks");
            }
        }
    } catch (const std::runtime_error& error) {
        // The reader's words name the temporary file; the user knows the file they chose.
        std::string text = error.what();
        const std::string temp = corvenna::path_text(written);
        for (std::size_t at; (at = text.find(temp)) != std::string::npos;)
            text.replace(at, temp.size(), file);
        if (text.starts_with(file + ": ")) text.erase(0, file.size() + 2);
        throw FormatError("Cannot write " + file +
                          ": the saved package does not read back as a workbook (" + text +
                          "); the file was left as it was");
    }
}

}  // namespace

void Workbook::save(const std::filesystem::path& path, const SaveOptions& options) const {
    WorkbookImpl& book = *impl_;
    SharedStringNumbering* const numbering = options.shared_strings;
    const auto text_form_gone = [&](const PackagePart& part) {
        return mentions_shared_strings(part.bytes()) ||
               (numbering != nullptr && mentions_inline_strings(part.bytes()));
    };
    // Sheets whose text cells must take another form are read now if they were not yet, and
    // written from their cells like the edited ones.
    // So are sheets whose parts were never read: what they hold is known once they are.
    for (SheetSlot& slot : book.sheets) {
        const PackagePart* part = book.find_part(slot.entry.part);
        if (slot.entry.is_worksheet && part != nullptr && (!part->held() || text_form_gone(*part)))
            book.parsed(slot);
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
                rewrite(table->impl_->part, detail::serialize_xml(table->impl_->definition()));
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
                                 (numbering != nullptr && sheet->holds_inline_strings));
        worksheets.push_back({part, anew ? sheet : nullptr});
    }
    // Each sheet's part is its own (the load refuses a part that two sheets lead to).
    std::sort(
        worksheets.begin(), worksheets.end(),
        [](const WorksheetPart& a, const WorksheetPart& b) { return a.part->name < b.part->name; });
    SaveProgress progress{options.progress};
    // The index each of the workbook's texts takes in this save, once it is first written.
    std::vector<std::size_t> numbered;
    const detail::TextCellForm form{numbering, &numbered};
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
    ZipWriter writer(path, options.make_folders);
    // A part that goes back as the loaded package holds it goes across as its compressed bytes:
    // one that nothing read is never inflated, and none is deflated again.
    const auto add_as_read = [&](const PackagePart& part) {
        if (part.stored_in() != nullptr)
            writer.add_copy(part.name, *part.stored_in(), part.name);
        else
            writer.add_view(part.name, part.bytes(), compression);
    };
    const auto add_worksheets = [&] {
        for (const WorksheetPart& worksheet : worksheets) {
            if (worksheet.sheet == nullptr) {
                add_as_read(*worksheet.part);
                continue;
            }
            writer.add_stream(
                worksheet.part->name,
                [&, producer = worksheet.sheet->producer(form, progress)](std::string& buffer) {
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
            add_as_read(part);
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
                for (; next < count && buffer.size() < SHARED_STRINGS_PIECE_BYTES; ++next) {
                    if (numbering->item_is_content(next)) {
                        append_shared_string_content(buffer, numbering->item(next));
                    } else {
                        append_shared_string_item(buffer, numbering->item(next));
                    }
                }
                if (next < count) return true;
                buffer += SHARED_STRINGS_CLOSING;
                return false;
            },
            compression);
    }
    writer.commit([&](const std::filesystem::path& written) {
        check_reads_back(written, path,
                         [&](const std::string& part) { return book.find_part(part) != nullptr; });
    });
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
