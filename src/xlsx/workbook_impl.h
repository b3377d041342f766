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
#include "xlsx/zip/zip_writer.h"

namespace xlsx {

/// One entry of the package: its name and its bytes as read (empty for a part generated later).
struct PackagePart {
    std::string name;
    std::string bytes;
    /// A worksheet part whose bytes still lie in the loaded file: read as the sheet is parsed,
    /// streamed from the inflater, never held whole.
    bool unread = false;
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
    pugi::xml_document doc;
    bool changed = false;
    // Mirrors of the root attributes, so accessors can hand out references.
    std::uint32_t id = 0;
    std::string name;
    std::string display_name;
    std::string ref;

    /// Parses a table part; throws FormatError naming `context`.
    TableImpl(WorksheetImpl& owner, std::string part_name, std::string relationship,
              std::string_view xml, const std::string& context);

    /// Table::set_ref: the range, and the definition made to fit it.
    void set_ref(const std::string& range);
};

struct WorksheetImpl {
    WorkbookImpl* book = nullptr;
    std::string name;
    std::string part;
    std::string context;     ///< "{file}: sheet '{name}'" for messages
    pugi::xml_document doc;  ///< the part with its rows replaced by a placeholder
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
    std::string file;                ///< the loaded file's path, for messages
    std::filesystem::path source;    ///< the loaded file, which unread parts are read from
    std::vector<PackagePart> parts;  ///< archive order; generated parts at the end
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

    /// The part named `name`, or else the first whose name equals it without regard to case
    /// (find_part_named's rule), looked up in an index: a package of many parts is searched once
    /// per lookup, not part by part.
    PackagePart* find_part(std::string_view name);
    /// Marks the index of `parts` stale; every change of `parts` calls it.
    void parts_changed() noexcept { part_index_stale_ = true; }
    /// The bytes of a part; throws FormatError naming it when the package lacks it.
    const std::string& part_bytes(std::string_view name);
    /// Registers a part whose bytes an object produces at save time.
    void add_generated_part(const std::string& name);
    /// True for a part that the package needs as a whole and that no sheet owns: the content
    /// types, any relationships part, the workbook part and what the package's root or the
    /// workbook lead to (styles, shared strings, theme, document properties, the sheets).
    bool is_package_level_part(std::string_view name);
    /// Drops a part, its content-type entry and its relationships part.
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
    /// Hands a part's bytes to `sink`: those held, or an unread part's from the loaded file, in
    /// pieces as they are inflated. Throws what the ZIP reader throws.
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
