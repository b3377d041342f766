// The inside of Workbook, Worksheet and Table: the package held in memory part by part, and the
// parsed state of the parts the program reads or edits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/package/content_types.h"
#include "xlsx/package/package_map.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/parts/app_properties.h"
#include "xlsx/parts/workbook_part.h"
#include "xlsx/rows/sheet_data.h"
#include "xlsx/workbook.h"
#include "xlsx/zip/zip_reader.h"
#include "xlsx/zip/zip_writer.h"

namespace xlsx {

/// One entry of the package: its name and its bytes, read from the loaded package when first
/// asked for (a part that nothing reads is never inflated), or produced by the program (empty for
/// a part generated at save time). A part that goes back as the package holds it, read or not,
/// is copied by a save as its compressed bytes.
struct PackagePart {
    /// A part produced by the program.
    PackagePart(std::string part_name, std::string content)
        : name(std::move(part_name)), bytes_(std::move(content)) {}
    /// A part of `package` as stored there, read on first use; `package` outlives the part.
    PackagePart(std::string part_name, const ZipReader& package)
        : name(std::move(part_name)), stored_in_(&package) {}

    std::string name;

    /// The part's bytes, read now if they were not yet; throws what ZipReader::read throws.
    const std::string& bytes() const {
        if (!held()) {
            bytes_ = stored_in_->read(name);
            read_ = true;
        }
        return bytes_;
    }
    void set_bytes(std::string content) {
        bytes_ = std::move(content);
        stored_in_ = nullptr;
    }
    /// True when the bytes are in memory: read, or produced by the program.
    bool held() const noexcept { return stored_in_ == nullptr || read_; }
    /// The package that holds the part as it stands, to copy it from; null once the part was
    /// given other bytes, and for a part the program produced.
    const ZipReader* stored_in() const noexcept { return stored_in_; }

private:
    mutable std::string bytes_;
    const ZipReader* stored_in_ = nullptr;
    mutable bool read_ = false;
};

/// Rows of worksheets written so far in a save, reported as they go.
struct SaveProgress {
    corvenna::CountCallback report;
    std::size_t done = 0;
    std::size_t total = 0;

    void advance(std::size_t rows) {
        done += rows;
        if (report && rows > 0) report(done, total);
    }
};

struct TableImpl {
    WorksheetImpl* sheet = nullptr;
    std::string part;
    std::string rel_id;
    /// The part's text as read, until definition() parses it: a table read only for the facts
    /// below keeps no document (a workbook of thousands of tables would keep one each).
    std::string source;
    bool changed = false;
    // Mirrors of the root attributes, so accessors can hand out references.
    std::uint32_t id = 0;
    std::string name;
    std::string display_name;
    std::string ref;
    std::uint32_t totals_rows = 0;

    /// Parses a table part; throws FormatError naming `context`.
    TableImpl(WorksheetImpl& owner, std::string part_name, std::string relationship,
              std::string_view xml, const std::string& context);

    /// Table::set_ref: the range, and the definition made to fit it.
    void set_ref(const std::string& range);
    /// The part's document, parsed from `source` on first need.
    pugi::xml_document& definition();

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

struct WorksheetImpl {
    WorkbookImpl* book = nullptr;
    std::string name;
    std::string part;
    std::string context;  ///< "{file}: sheet '{name}'" for messages
    /// The part without its rows, until document() parses it: a sheet that is only read keeps
    /// no document (a workbook of thousands of sheets would keep one each).
    std::string skeleton;
    /// The placeholder's name, a processing instruction's that the part itself does not hold.
    std::string rows_placeholder;
    detail::SheetData data;
    bool edited = false;
    bool holds_shared_strings = false;
    bool holds_inline_strings = false;
    std::unique_ptr<Relationships> rels;  ///< null while the sheet has no relationships part
    std::vector<std::unique_ptr<Table>> tables;
    std::unique_ptr<RowStream> stream;
    std::uint32_t stream_first_row = 0;

    Extent extent() const;
    /// True when an attached row stream writes that row.
    bool row_in_stream(std::uint32_t row) const;
    /// Writes a cell value (position checked by the caller), marking the sheet edited.
    void write_cell(std::uint32_t row, std::uint32_t column, corvenna::CellValue value);
    /// The sheet's relationships, created (and registered in the package) on first need.
    Relationships& relationships();
    /// Number of rows the save writes: the stored rows and the stream's.
    std::size_t rows_to_write() const;
    /// The part's bytes produced during the save (worksheet_writer.cpp): head, rows, stream rows,
    /// tail. Text cells are written in `form`.
    ZipWriter::ChunkProducer producer(const detail::TextCellForm& form, SaveProgress& progress);
    /// The part with its rows replaced by the placeholder, parsed from `skeleton` on first need
    /// and kept for edits.
    pugi::xml_document& document();
    /// True once document() parsed the outline (`skeleton` is empty then).
    bool document_parsed() const noexcept { return doc_ != nullptr; }
    /// `skeleton` parsed, with the placeholder in sheetData; throws FormatError naming
    /// `part_context` when it is no worksheet's.
    std::unique_ptr<pugi::xml_document> parse_skeleton(const std::string& part_context) const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

/// A sheet of the workbook; worksheets are parsed on first use.
struct SheetSlot {
    SheetEntry entry;
    std::unique_ptr<Worksheet> sheet;
};

/// Name and id of a table anywhere in the workbook (both must be unique).
struct TableIdentity {
    std::string name;
    std::uint32_t id = 0;
};

struct WorkbookImpl {
    std::string file;  ///< the loaded file's path, for messages
    /// The loaded file, held in memory (the file itself is closed after the load): the parts
    /// not read yet are read, streamed or copied by a save from here.
    std::unique_ptr<const ZipReader> package;
    std::vector<PackagePart> parts;               ///< archive order; generated parts at the end
    std::shared_ptr<ContentTypes> content_types;  ///< the package map's
    std::string workbook_part_name;
    std::unique_ptr<WorkbookPart> workbook;
    std::unique_ptr<Relationships> workbook_rels;
    /// The texts cells show, each held once: first the loaded shared-string part's items, which
    /// cells of type "s" refer to, then inline strings with runs.
    detail::TextItems texts;
    std::size_t shared_string_count = 0;
    std::string shared_strings_part;  ///< the part a save registered for its numbered texts
    std::vector<SheetSlot> sheets;
    std::string app_properties_part;
    std::unique_ptr<AppProperties> app_properties;  ///< null when absent or unreadable
    PartIndex part_index_;                          ///< find_part's index of `parts`
    bool part_index_stale_ = true;
    std::size_t indexed_parts_ = 0;
    // slot_of_part's index of `sheets`, by part name.
    std::unordered_map<std::string, std::size_t> slot_by_part_;
    bool slot_index_stale_ = true;
    /// relationships_of's parsed relationships parts of parts other than the workbook and the
    /// sheets, by relationships part (the entry of one that is added or removed is dropped).
    std::unordered_map<std::string, std::vector<Relationship>> relationships_read_;

    /// The part named `name`, or else the first whose name equals it without regard to case
    /// (find_part_named's rule), looked up in an index: a package of many parts is searched once
    /// per lookup, not part by part.
    PackagePart* find_part(std::string_view name);
    /// The slot of the sheet whose part is `part`, or null, looked up in an index of `sheets`.
    SheetSlot* slot_of_part(const std::string& part);
    /// Marks the index of `sheets` stale; every change of `sheets` calls it.
    void sheets_changed() noexcept { slot_index_stale_ = true; }
    /// Marks the index of `parts` stale; every change of `parts` calls it.
    void parts_changed() noexcept { part_index_stale_ = true; }
    /// The bytes of a part; throws FormatError naming it when the package lacks it.
    const std::string& part_bytes(std::string_view name);
    /// Registers a part whose bytes an object produces at save time.
    void add_generated_part(const std::string& name);
    /// The parts that the package needs as a whole and that no sheet owns, as case keys
    /// (detail::case_key): the content types, the workbook part, the shared strings and what the
    /// package's root or the workbook lead to (styles, theme, document properties, the sheets).
    std::set<std::u32string> package_level_parts();
    /// True for any relationships part and for a part of `package_level` (package_level_parts()).
    static bool is_package_level_part(std::string_view name,
                                      const std::set<std::u32string>& package_level);
    /// Drops parts, their content-type entries and their relationships parts.
    void remove_parts(const std::vector<std::string>& names);
    void remove_part(std::string_view name);
    /// "{folder}{stem}{n}{extension}" for the lowest n ≥ 1 that names no part yet and that no
    /// relationship leads to (one whose part is missing would lead to the new part).
    std::string free_part_name(const std::string& folder, const std::string& stem,
                               const std::string& extension);

    /// Parses a worksheet part given whole or in pieces; throws FormatError naming the file,
    /// sheet and part.
    std::unique_ptr<WorksheetImpl> parse_sheet(const SheetEntry& entry, std::string_view xml);
    std::unique_ptr<WorksheetImpl> parse_sheet(const SheetEntry& entry,
                                               const detail::PartPieces& pieces);
    /// Hands a part's bytes to `sink`: those held, or an unread part's from the loaded package,
    /// in pieces as they are inflated (and not kept). Throws what the ZIP reader throws.
    void stream_part(const PackagePart& part, const detail::PieceSink& sink) const;
    /// The worksheet of a slot, parsed now if it was not yet.
    Worksheet& parsed(SheetSlot& slot);

    /// The table parts that a worksheet's relationships lead to and the package holds.
    std::vector<const PackagePart*> table_parts_of(const std::string& sheet_part);
    /// Every table of every worksheet (parsed or not).
    std::vector<TableIdentity> table_identities();
    /// Throws FormatError when a table part belongs to two worksheets or to one twice: saved,
    /// the workbook would hold two tables of one name and id, which Excel refuses.
    void refuse_shared_table_parts();
    /// Throws FormatError for a sheet without a name or two sheets whose names are equal
    /// without regard to case: Excel finds a sheet by its name, so one of them would be lost.
    void refuse_unnamed_or_repeated_sheets() const;
    /// Removes the calculation chain: it lists formula cells and must not name gone ones.
    void drop_calc_chain();
    /// Registers the shared-string part that a save with a numbering writes (its content type and
    /// the workbook's relationship to it), or removes that registration.
    void register_shared_strings(bool wanted);
    /// Relationships of a part as they stand now (edited ones included).
    std::vector<Relationship> relationships_of(const std::string& part);
    /// Every part that the relationships reach from the package's root, as they stand now;
    /// throws FormatError for a relationships part on the way that cannot be read.
    std::set<std::string> reachable_parts();
};

}  // namespace xlsx
