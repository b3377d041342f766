#include "support/package_checks.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "check/import_check.h"
#include "common/format.h"
#include "support/process.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
#include "xlsx/package/part_names.h"

namespace checks {

namespace {

// The child elements of a worksheet in the order the schema's sequence prescribes; Excel
// refuses a sheet whose children stand in another order.
constexpr std::array<const char*, 39> WORKSHEET_CHILDREN = {"sheetPr",
                                                            "dimension",
                                                            "sheetViews",
                                                            "sheetFormatPr",
                                                            "cols",
                                                            "sheetData",
                                                            "sheetCalcPr",
                                                            "sheetProtection",
                                                            "protectedRanges",
                                                            "scenarios",
                                                            "autoFilter",
                                                            "sortState",
                                                            "dataConsolidate",
                                                            "customSheetViews",
                                                            "mergeCells",
                                                            "phoneticPr",
                                                            "conditionalFormatting",
                                                            "dataValidations",
                                                            "hyperlinks",
                                                            "printOptions",
                                                            "pageMargins",
                                                            "pageSetup",
                                                            "headerFooter",
                                                            "rowBreaks",
                                                            "colBreaks",
                                                            "customProperties",
                                                            "cellWatches",
                                                            "ignoredErrors",
                                                            "smartTags",
                                                            "drawing",
                                                            "legacyDrawing",
                                                            "legacyDrawingHF",
                                                            "drawingHF",
                                                            "picture",
                                                            "oleObjects",
                                                            "controls",
                                                            "webPublishItems",
                                                            "tableParts",
                                                            "extLst"};

constexpr std::size_t MAX_LISTED_PROBLEMS = 25;

// ----- the package as a set of named entries -----

struct Package {
    std::vector<std::string> names;
    std::map<std::string, std::string> entries;

    bool has(const std::string& name) const { return entries.contains(name); }
    const std::string& text(const std::string& name) const { return entries.at(name); }
};

Package read_package(const std::filesystem::path& xlsx) {
    int error = 0;
    zip_t* archive = zip_open(corvenna::path_text(xlsx).c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const std::string reason = zip_error_strerror(&details);
        zip_error_fini(&details);
        throw std::runtime_error("cannot open " + xlsx.string() + " as a ZIP package: " + reason);
    }
    Package package;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_file_t* file = nullptr;
        if (zip_stat_index(archive, index, 0, &stat) != 0 ||
            (file = zip_fopen_index(archive, index, 0)) == nullptr) {
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot read entry " + std::to_string(i) + " of " +
                                     xlsx.string() + ": " + reason);
        }
        std::string bytes(stat.size, '\0');
        const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
            zip_discard(archive);
            throw std::runtime_error(std::string("cannot read entry ") + stat.name + " of " +
                                     xlsx.string());
        }
        package.names.emplace_back(stat.name);
        package.entries.emplace(stat.name, std::move(bytes));
    }
    zip_discard(archive);
    return package;
}

// ----- small helpers -----

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string local_name(const char* name) {
    const std::string text = name;
    const auto colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

// An attribute by its local name, whatever prefix the writer bound its namespace to.
pugi::xml_attribute attribute(const pugi::xml_node& node, const std::string& name) {
    for (auto attr : node.attributes()) {
        if (local_name(attr.name()) == name) return attr;
    }
    return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& node, const std::string& name) {
    std::vector<pugi::xml_node> result;
    for (auto child : node.children()) {
        if (child.type() == pugi::node_element && local_name(child.name()) == name)
            result.push_back(child);
    }
    return result;
}

pugi::xml_node child(const pugi::xml_node& node, const std::string& name) {
    const auto found = children(node, name);
    return found.empty() ? pugi::xml_node{} : found.front();
}

std::string directory_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

std::string percent_decoded(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The part a relationship target names, relative to the folder of its source part.
std::string resolve_target(const std::string& source_part, const std::string& target) {
    std::string joined =
        target.starts_with('/') ? target.substr(1) : directory_of(source_part) + target;
    std::vector<std::string> segments;
    std::stringstream stream(percent_decoded(joined));
    for (std::string segment; std::getline(stream, segment, '/');) {
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
    }
    std::string result;
    for (const auto& segment : segments) result += (result.empty() ? "" : "/") + segment;
    return result;
}

// "xl/_rels/workbook.xml.rels" → "xl/workbook.xml"; "_rels/.rels" → "" (the package itself).
std::optional<std::string> rels_source(const std::string& rels_name) {
    const auto marker = rels_name.rfind("_rels/");
    if (!rels_name.ends_with(".rels") || marker == std::string::npos ||
        (marker != 0 && rels_name[marker - 1] != '/')) {
        return std::nullopt;
    }
    const auto file = rels_name.substr(marker + 6, rels_name.size() - marker - 6 - 5);
    return rels_name.substr(0, marker) + file;
}

std::string rels_name_of(const std::string& part) {
    const auto dir = directory_of(part);
    return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

struct CellPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

std::optional<CellPosition> parse_cell(const std::string& ref) {
    CellPosition position;
    std::size_t i = 0;
    while (i < ref.size() && ref[i] == '$') ++i;
    const auto letters_start = i;
    while (i < ref.size() && std::isupper(static_cast<unsigned char>(ref[i]))) {
        position.column = position.column * 26 + static_cast<std::uint32_t>(ref[i] - 'A' + 1);
        ++i;
    }
    if (i == letters_start || i - letters_start > 3) return std::nullopt;
    if (i < ref.size() && ref[i] == '$') ++i;
    const auto digits_start = i;
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i]))) {
        position.row = position.row * 10 + static_cast<std::uint32_t>(ref[i] - '0');
        if (position.row > 1048576) return std::nullopt;
        ++i;
    }
    if (i == digits_start || i != ref.size() || position.row == 0 || position.column > 16384) {
        return std::nullopt;
    }
    return position;
}

std::string column_letters(std::uint32_t column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    }
    return letters;
}

struct Range {
    CellPosition first;
    CellPosition last;
    bool contains(const Range& other) const {
        return other.first.row >= first.row && other.last.row <= last.row &&
               other.first.column >= first.column && other.last.column <= last.column;
    }
    bool overlaps(const Range& other) const {
        return !(other.last.row < first.row || other.first.row > last.row ||
                 other.last.column < first.column || other.first.column > last.column);
    }
};

std::optional<Range> parse_range(const std::string& ref) {
    const auto colon = ref.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto first = parse_cell(ref.substr(0, colon));
    const auto last = parse_cell(ref.substr(colon + 1));
    if (!first || !last || first->row > last->row || first->column > last->column)
        return std::nullopt;
    return Range{*first, *last};
}

::testing::AssertionResult verdict(const std::vector<std::string>& problems,
                                   const std::filesystem::path& xlsx) {
    if (problems.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << problems.size() << " problem(s) in " << xlsx.string() << ":";
    for (std::size_t i = 0; i < problems.size() && i < MAX_LISTED_PROBLEMS; ++i) {
        failure << "\n  " << problems[i];
    }
    if (problems.size() > MAX_LISTED_PROBLEMS) failure << "\n  ...";
    return failure;
}

// ----- the parsed package: relationships, workbook, sheets -----

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  ///< resolved part name, or the raw target when external
    bool external = false;
};

struct SheetEntry {
    std::string name;
    std::string part;  ///< empty when its relationship does not resolve
    bool worksheet = false;
};

class PackageView {
public:
    PackageView(const std::filesystem::path& xlsx, std::vector<std::string>& problems)
        : package_(read_package(xlsx)), problems_(problems) {}

    const Package& package() const { return package_; }

    // Parses a part once; a part that is not well-formed XML is reported and gives nullptr.
    const pugi::xml_document* xml(const std::string& part) {
        if (const auto found = documents_.find(part); found != documents_.end())
            return found->second.get();
        auto& slot = documents_[part];
        if (!package_.has(part)) return nullptr;
        auto document = std::make_unique<pugi::xml_document>();
        const auto& text = package_.text(part);
        const auto result = document->load_buffer(text.data(), text.size(),
                                                  pugi::parse_default | pugi::parse_ws_pcdata);
        if (!result) {
            problems_.push_back(part + ": not well-formed XML at byte " +
                                std::to_string(result.offset) + ": " + result.description());
            return nullptr;
        }
        slot = std::move(document);
        return slot.get();
    }

    std::vector<Relationship> relationships(const std::string& source_part) {
        std::vector<Relationship> result;
        const auto* document = xml(source_part.empty() ? "_rels/.rels" : rels_name_of(source_part));
        if (document == nullptr) return result;
        for (auto node : children(document->document_element(), "Relationship")) {
            Relationship rel{node.attribute("Id").value(), node.attribute("Type").value(),
                             node.attribute("Target").value(),
                             std::string(node.attribute("TargetMode").value()) == "External"};
            if (!rel.external) rel.target = resolve_target(source_part, rel.target);
            result.push_back(std::move(rel));
        }
        return result;
    }

    std::optional<Relationship> relationship(const std::string& source_part,
                                             const std::string& id) {
        for (auto& rel : relationships(source_part)) {
            if (rel.id == id) return rel;
        }
        return std::nullopt;
    }

    std::string workbook_part() {
        for (const auto& rel : relationships("")) {
            if (rel.type.ends_with("/officeDocument")) return rel.target;
        }
        return {};
    }

    std::vector<SheetEntry> sheets() {
        std::vector<SheetEntry> result;
        const auto book = workbook_part();
        const auto* document = xml(book);
        if (document == nullptr) return result;
        for (auto node : children(child(document->document_element(), "sheets"), "sheet")) {
            SheetEntry entry{node.attribute("name").value(), {}, false};
            if (const auto rel = relationship(book, attribute(node, "id").value())) {
                entry.part = rel->target;
                entry.worksheet = rel->type.ends_with("/worksheet");
            }
            result.push_back(std::move(entry));
        }
        return result;
    }

    // Item texts of the shared-string part (runs joined), or nothing when there is none.
    std::optional<std::vector<std::string>> shared_strings() {
        const auto book = workbook_part();
        for (const auto& rel : relationships(book)) {
            if (!rel.type.ends_with("/sharedStrings")) continue;
            std::vector<std::string> items;
            if (const auto* document = xml(rel.target)) {
                for (auto item : children(document->document_element(), "si"))
                    items.push_back(item_text(item));
            }
            return items;
        }
        return std::nullopt;
    }

    static std::string item_text(const pugi::xml_node& item) {
        if (const auto t = child(item, "t")) return t.text().get();
        std::string text;
        for (auto run : children(item, "r")) text += child(run, "t").text().get();
        return text;
    }

private:
    Package package_;
    std::vector<std::string>& problems_;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> documents_;
};

// The displayed text of a cell as a table header must match it.
std::string cell_text(const pugi::xml_node& cell, const std::vector<std::string>& shared) {
    const std::string type = cell.attribute("t").value();
    if (type == "inlineStr") return PackageView::item_text(child(cell, "is"));
    const std::string value = child(cell, "v").text().get();
    if (type == "s") {
        const auto index = child(cell, "v").text().as_ullong(~0ull);
        return index < shared.size() ? shared[index] : std::string{};
    }
    if (type == "b") return value == "1" ? "TRUE" : "FALSE";
    return value;
}

bool holds_value(const pugi::xml_node& cell) {
    return child(cell, "v") || child(cell, "is") || child(cell, "f");
}

// Cells of a worksheet by position, and the extent of those holding a value.
struct SheetCells {
    std::map<std::pair<std::uint32_t, std::uint32_t>, pugi::xml_node> cells;
    std::uint32_t last_row = 0;
    std::uint32_t last_column = 0;
};

// Reads sheetData, reporting rows and cells out of order or with bad references.
SheetCells read_cells(const std::string& part, const pugi::xml_node& sheet_data,
                      std::vector<std::string>& problems) {
    SheetCells result;
    std::uint32_t previous_row = 0;
    for (auto row : children(sheet_data, "row")) {
        const auto row_attr = row.attribute("r");
        const std::uint32_t row_number = row_attr ? row_attr.as_uint() : previous_row + 1;
        if (row_number <= previous_row || row_number > 1048576) {
            problems.push_back(part + ": row " + std::to_string(row_number) + " after row " +
                               std::to_string(previous_row));
        }
        previous_row = row_number;
        std::uint32_t previous_column = 0;
        for (auto cell : children(row, "c")) {
            std::uint32_t column = previous_column + 1;
            if (const auto ref = cell.attribute("r")) {
                const auto position = parse_cell(ref.value());
                if (!position || position->row != row_number) {
                    problems.push_back(part + ": cell " + ref.value() + " in row " +
                                       std::to_string(row_number));
                    continue;
                }
                column = position->column;
            }
            if (column <= previous_column) {
                problems.push_back(part + ": cell " + column_letters(column) +
                                   std::to_string(row_number) + " out of order");
            }
            previous_column = column;
            result.cells[{row_number, column}] = cell;
            if (holds_value(cell)) {
                result.last_row = std::max(result.last_row, row_number);
                result.last_column = std::max(result.last_column, column);
            }
        }
    }
    return result;
}

void check_content_types(PackageView& view, std::vector<std::string>& problems) {
    const auto* document = view.xml("[Content_Types].xml");
    if (document == nullptr) {
        problems.push_back("[Content_Types].xml missing or unreadable");
        return;
    }
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::string> overrides;
    for (auto node : children(document->document_element(), "Default")) {
        defaults[lower(node.attribute("Extension").value())] =
            node.attribute("ContentType").value();
    }
    for (auto node : children(document->document_element(), "Override")) {
        const std::string part = node.attribute("PartName").value();
        if (!overrides.emplace(lower(part), node.attribute("ContentType").value()).second) {
            problems.push_back("[Content_Types].xml: two Overrides for " + part);
        }
    }
    std::set<std::string> present;
    for (const auto& name : view.package().names) {
        if (name.ends_with('/')) continue;
        present.insert("/" + lower(name));
        if (name == "[Content_Types].xml") continue;
        const auto dot = name.rfind('.');
        const auto extension =
            dot == std::string::npos ? std::string{} : lower(name.substr(dot + 1));
        if (!overrides.contains("/" + lower(name)) && !defaults.contains(extension)) {
            problems.push_back(name + ": no content type");
        }
    }
    for (const auto& [part, type] : overrides) {
        if (!present.contains(part))
            problems.push_back("[Content_Types].xml: Override for absent part " + part);
    }
}

void check_relationships(PackageView& view, std::vector<std::string>& problems) {
    for (const auto& name : view.package().names) {
        const auto source = rels_source(name);
        if (!source) continue;
        if (!source->empty() && !view.package().has(*source)) {
            problems.push_back(name + ": relationships of absent part " + *source);
        }
        std::set<std::string> ids;
        for (const auto& rel : view.relationships(*source)) {
            if (!ids.insert(rel.id).second)
                problems.push_back(name + ": relationship id " + rel.id + " twice");
            if (!rel.external && !view.package().has(rel.target)) {
                problems.push_back(name + ": " + rel.id + " targets absent part " + rel.target);
            }
        }
    }
}

struct WorkbookFacts {
    std::set<std::string> defined_names;  ///< lower-cased global names, for table-name clashes
};

WorkbookFacts check_workbook(PackageView& view, std::vector<std::string>& problems) {
    WorkbookFacts facts;
    const auto book = view.workbook_part();
    const auto* document = book.empty() ? nullptr : view.xml(book);
    if (document == nullptr) {
        problems.push_back("no workbook part");
        return facts;
    }
    const auto sheets = view.sheets();
    if (sheets.empty()) problems.push_back(book + ": no sheet");
    std::set<std::string> names;
    std::set<std::string> ids;
    for (auto node : children(child(document->document_element(), "sheets"), "sheet")) {
        const std::string name = node.attribute("name").value();
        if (!names.insert(lower(name)).second)
            problems.push_back(book + ": sheet name " + name + " twice");
        if (!ids.insert(node.attribute("sheetId").value()).second) {
            problems.push_back(book + ": sheetId " + node.attribute("sheetId").value() + " twice");
        }
    }
    for (const auto& sheet : sheets) {
        if (sheet.part.empty())
            problems.push_back(book + ": sheet " + sheet.name + " has no relationship");
    }
    std::set<std::pair<std::string, std::string>> scoped_names;
    for (auto node : children(child(document->document_element(), "definedNames"), "definedName")) {
        const std::string name = node.attribute("name").value();
        const auto scope = node.attribute("localSheetId");
        if (scope && scope.as_uint() >= sheets.size()) {
            problems.push_back(book + ": defined name " + name + " scoped to sheet index " +
                               scope.value() + " of " + std::to_string(sheets.size()));
        }
        if (!scoped_names.emplace(scope.value(), lower(name)).second) {
            problems.push_back(book + ": defined name " + name + " twice in one scope");
        }
        if (!scope) facts.defined_names.insert(lower(name));
    }
    for (auto node : children(child(document->document_element(), "bookViews"), "workbookView")) {
        for (const char* index : {"activeTab", "firstSheet"}) {
            if (node.attribute(index) && node.attribute(index).as_uint() >= sheets.size()) {
                problems.push_back(book + ": " + index + " " + node.attribute(index).value() +
                                   " beyond the sheets");
            }
        }
    }
    return facts;
}

void check_worksheet_children(const std::string& part, const pugi::xml_node& root,
                              std::vector<std::string>& problems) {
    std::size_t previous = 0;
    std::string previous_name;
    for (auto node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        const auto name = local_name(node.name());
        if (name == "AlternateContent") continue;
        const auto* found = std::find(WORKSHEET_CHILDREN.begin(), WORKSHEET_CHILDREN.end(), name);
        if (found == WORKSHEET_CHILDREN.end()) {
            problems.push_back(part + ": unknown child element " + name);
            continue;
        }
        const auto position = static_cast<std::size_t>(found - WORKSHEET_CHILDREN.begin());
        const bool repeatable = name == "cols" || name == "conditionalFormatting";
        if (position < previous ||
            (position == previous && !repeatable && !previous_name.empty())) {
            problems.push_back(part + ": element " + name + " after " + previous_name);
        }
        previous = position;
        previous_name = name;
    }
}

struct TableFacts {
    std::set<std::string> names;  ///< lower-cased names and display names seen so far
    std::set<std::string> ids;
};

void check_table(PackageView& view, const std::string& sheet_part, const std::string& table_part,
                 const SheetCells& cells, const std::vector<std::string>& shared,
                 std::vector<Range>& sheet_tables, TableFacts& facts, const WorkbookFacts& book,
                 std::vector<std::string>& problems) {
    const auto* document = view.xml(table_part);
    if (document == nullptr) return;
    const auto table = document->document_element();
    const std::string where = table_part + " (" + table.attribute("name").value() + ")";
    const std::string ref = table.attribute("ref").value();
    const auto range = parse_range(ref);
    if (!range) {
        problems.push_back(where + ": bad ref " + ref);
        return;
    }
    for (const auto& other : sheet_tables) {
        if (other.overlaps(*range))
            problems.push_back(where + ": overlaps another table of " + sheet_part);
    }
    sheet_tables.push_back(*range);

    if (!facts.ids.insert(table.attribute("id").value()).second) {
        problems.push_back(where + ": table id " + table.attribute("id").value() +
                           " twice in the workbook");
    }
    std::set<std::string> own_names;
    for (const char* attr : {"name", "displayName"}) {
        const auto name = lower(table.attribute(attr).value());
        if (name.empty()) problems.push_back(where + ": empty " + attr);
        if (own_names.insert(name).second && !facts.names.insert(name).second) {
            problems.push_back(where + ": table " + attr + " " + table.attribute(attr).value() +
                               " used by another table");
        }
        if (book.defined_names.contains(name)) {
            problems.push_back(where + ": table " + attr + " clashes with a defined name");
        }
    }

    const auto header_rows =
        table.attribute("headerRowCount") ? table.attribute("headerRowCount").as_uint() : 1u;
    const auto totals_rows = table.attribute("totalsRowCount").as_uint();
    const auto rows = range->last.row - range->first.row + 1;
    if (rows < header_rows + totals_rows + 1) {
        problems.push_back(where + ": ref " + ref + " has no data row");
    }
    if (const auto filter = child(table, "autoFilter")) {
        const auto filter_range = parse_range(filter.attribute("ref").value());
        if (!filter_range || !range->contains(*filter_range)) {
            problems.push_back(where + ": autoFilter " + filter.attribute("ref").value() +
                               " outside ref " + ref);
        }
    }

    const auto columns_node = child(table, "tableColumns");
    const auto columns = children(columns_node, "tableColumn");
    const auto width = range->last.column - range->first.column + 1;
    if (columns.size() != width) {
        problems.push_back(where + ": ref " + ref + " is " + std::to_string(width) +
                           " columns wide but has " + std::to_string(columns.size()) +
                           " tableColumns");
    }
    if (columns_node.attribute("count") &&
        columns_node.attribute("count").as_uint() != columns.size()) {
        problems.push_back(where + ": tableColumns count " +
                           columns_node.attribute("count").value() + " for " +
                           std::to_string(columns.size()) + " columns");
    }
    std::set<std::string> column_names;
    std::set<std::string> column_ids;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = columns[i].attribute("name").value();
        if (!column_names.insert(lower(name)).second)
            problems.push_back(where + ": column name " + name + " twice");
        if (!column_ids.insert(columns[i].attribute("id").value()).second) {
            problems.push_back(where + ": column id " + columns[i].attribute("id").value() +
                               " twice");
        }
        if (header_rows == 0 || i >= width) continue;
        const auto column = range->first.column + static_cast<std::uint32_t>(i);
        const auto cell = cells.cells.find({range->first.row, column});
        const auto header =
            cell == cells.cells.end() ? std::string{} : cell_text(cell->second, shared);
        if (header != name) {
            problems.push_back(where + ": column " + name + " under header cell " +
                               column_letters(column) + std::to_string(range->first.row) + " \"" +
                               header + "\"");
        }
    }
}

// Every worksheet with its parsed cells, for the checks that go sheet by sheet.
template <typename Visit>
void for_each_worksheet(PackageView& view, Visit visit) {
    for (const auto& sheet : view.sheets()) {
        if (!sheet.worksheet || sheet.part.empty()) continue;
        const auto* document = view.xml(sheet.part);
        if (document == nullptr) continue;
        visit(sheet, document->document_element());
    }
}

std::vector<std::string> table_parts_of(PackageView& view, const std::string& sheet_part,
                                        const pugi::xml_node& root,
                                        std::vector<std::string>& problems) {
    std::vector<std::string> parts;
    const auto table_parts = child(root, "tableParts");
    const auto listed = children(table_parts, "tablePart");
    if (table_parts.attribute("count") &&
        table_parts.attribute("count").as_uint() != listed.size()) {
        problems.push_back(sheet_part + ": tableParts count " +
                           table_parts.attribute("count").value() + " for " +
                           std::to_string(listed.size()) + " tables");
    }
    for (auto node : listed) {
        const std::string id = attribute(node, "id").value();
        const auto rel = view.relationship(sheet_part, id);
        if (!rel || !rel->type.ends_with("/table")) {
            problems.push_back(sheet_part + ": tablePart " + id + " has no table relationship");
            continue;
        }
        parts.push_back(rel->target);
    }
    return parts;
}

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored) &&
            access(candidate.string().c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A file URL with every byte outside the unreserved set percent-encoded (blanks, UTF-8).
std::string file_url(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += HEX[c >> 4];
            url += HEX[c & 15];
        }
    }
    return url;
}

// LibreOffice's CSV filter: comma, double quote, UTF-8, from row 1, ..., and -1 for "every
// sheet into its own file named {stem}-{sheet}.csv".
constexpr const char* CSV_FILTER =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

}  // namespace

bool outside_readers_available() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

namespace {

// A check that needs an outside reader, called where there is none.
bool reader_missing(const char* check) {
    if (outside_readers_available()) return false;
    ADD_FAILURE() << check << " needs an outside reader, which this system lacks: end the test "
                  << "before it with SKIP_WITHOUT_OUTSIDE_READERS()";
    return true;
}

}  // namespace

::testing::AssertionResult validates_against_schemas(const std::filesystem::path& xlsx) {
    if (reader_missing("validates_against_schemas")) return ::testing::AssertionFailure();
#ifdef _WIN32
    return ::testing::AssertionFailure();  // no schema validator is built there
#else
    std::vector<std::string> problems;
    const Package package = read_package(xlsx);
    for (const auto& name : package.names) {
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        for (const auto& problem : validate_part(name, package.text(name)).problems) {
            problems.push_back(name + ": " + problem);
        }
    }
    return verdict(problems, xlsx);
#endif
}

::testing::AssertionResult package_consistent(const std::filesystem::path& xlsx) {
    std::vector<std::string> problems;
    PackageView view(xlsx, problems);
    check_content_types(view, problems);
    check_relationships(view, problems);
    const auto book = check_workbook(view, problems);
    const auto shared = view.shared_strings();
    TableFacts tables;
    for_each_worksheet(view, [&](const SheetEntry& sheet, const pugi::xml_node& root) {
        check_worksheet_children(sheet.part, root, problems);
        const auto cells = read_cells(sheet.part, child(root, "sheetData"), problems);
        for (const auto& [position, cell] : cells.cells) {
            if (std::string(cell.attribute("t").value()) != "s") continue;
            const auto index = child(cell, "v").text().as_ullong(~0ull);
            if (!shared || index >= shared->size()) {
                problems.push_back(sheet.part + ": cell " + column_letters(position.second) +
                                   std::to_string(position.first) + " refers to shared string " +
                                   child(cell, "v").text().get() + " of " +
                                   std::to_string(shared ? shared->size() : 0));
            }
        }
        std::vector<Range> sheet_tables;
        for (const auto& part : table_parts_of(view, sheet.part, root, problems)) {
            check_table(view, sheet.part, part, cells, shared.value_or(std::vector<std::string>{}),
                        sheet_tables, tables, book, problems);
        }
    });
    return verdict(problems, xlsx);
}

::testing::AssertionResult all_text_cells_shared(const std::filesystem::path& xlsx) {
    std::vector<std::string> problems;
    PackageView view(xlsx, problems);
    for_each_worksheet(view, [&](const SheetEntry& sheet, const pugi::xml_node& root) {
        for (auto row : children(child(root, "sheetData"), "row")) {
            for (auto cell : children(row, "c")) {
                if (std::string(cell.attribute("t").value()) == "inlineStr") {
                    problems.push_back(sheet.name + " (" + sheet.part +
                                       "): inline string in cell " + cell.attribute("r").value());
                }
            }
        }
    });
    return verdict(problems, xlsx);
}

::testing::AssertionResult tables_span_sheet_data(const std::filesystem::path& xlsx) {
    std::vector<std::string> problems;
    PackageView view(xlsx, problems);
    for_each_worksheet(view, [&](const SheetEntry& sheet, const pugi::xml_node& root) {
        const auto cells = read_cells(sheet.part, child(root, "sheetData"), problems);
        const auto expected = "A1:" + column_letters(std::max(cells.last_column, 1u)) +
                              std::to_string(std::max(cells.last_row, 2u));
        for (const auto& part : table_parts_of(view, sheet.part, root, problems)) {
            const auto* document = view.xml(part);
            if (document == nullptr) continue;
            const std::string ref = document->document_element().attribute("ref").value();
            if (ref != expected) {
                problems.push_back(sheet.name + ": table " +
                                   document->document_element().attribute("name").value() +
                                   " spans " + ref + ", the sheet's data " + expected);
            }
        }
    });
    return verdict(problems, xlsx);
}

std::vector<std::string> import_findings(const std::filesystem::path& xlsx) {
    std::vector<std::string> lines;
    for (const check::Finding& finding : check::check_import_readiness(xlsx)) {
        const std::string place = check::place_of(finding);
        lines.push_back(std::string(check::fault_code(finding.fault)) + " " + finding.sheet +
                        (place.empty() ? "" : " " + place));
    }
    return lines;
}

::testing::AssertionResult import_ready(const std::filesystem::path& xlsx) {
    std::vector<std::string> problems;
    for (const check::Finding& finding : check::check_import_readiness(xlsx)) {
        const std::string place = check::place_of(finding);
        problems.push_back(std::string(check::severity_name(finding.severity)) + " " +
                           finding.sheet + (place.empty() ? "" : " " + place) + ": " +
                           finding.message);
    }
    return verdict(problems, xlsx);
}

OpenpyxlView read_with_openpyxl(const std::filesystem::path& xlsx, bool cached_values) {
    static constexpr const char* SCRIPT = R"PY(
import json, sys, warnings
import openpyxl
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    book = openpyxl.load_workbook(sys.argv[1], data_only=sys.argv[2] == "1")
    view = {"sheet_names": book.sheetnames, "sheets": {}, "tables": {}}
    for sheet in book.worksheets:
        view["sheets"][sheet.title] = [
            ["" if v is None else v if isinstance(v, str) else repr(v) for v in row]
            for row in sheet.iter_rows(values_only=True)]
        for table in sheet.tables.values():
            view["tables"][table.name] = table.ref
view["warnings"] = [str(w.message) for w in caught]
sys.stdout.write(json.dumps(view))
)PY";
    OpenpyxlView view;
    if (reader_missing("read_with_openpyxl")) return view;
    const auto result = testsupport::run_program(
        "/usr/bin/python3", {"-c", SCRIPT, xlsx.string(), cached_values ? "1" : "0"},
        {{"PYTHONIOENCODING", "utf-8"}});
    if (result.exit_code != 0) {
        ADD_FAILURE() << "openpyxl refused " << xlsx.string() << ":\n" << result.err;
        return view;
    }
    const auto json = nlohmann::json::parse(result.out);
    view.sheet_names = json.at("sheet_names").get<std::vector<std::string>>();
    view.sheets = json.at("sheets").get<std::map<std::string, SheetValues>>();
    view.table_refs = json.at("tables").get<std::map<std::string, std::string>>();
    view.warnings = json.at("warnings").get<std::vector<std::string>>();
    return view;
}

bool libreoffice_available() {
    return outside_readers_available() && find_on_path("soffice").has_value();
}

namespace {

// Runs headless LibreOffice's --convert-to with `filter` into `out_dir`, in a profile of its own
// so that parallel tests and the user's LibreOffice do not meet. Fails the test and returns false
// when LibreOffice cannot convert the workbook.
bool convert_with_soffice(const std::filesystem::path& xlsx, const std::string& filter,
                          const std::filesystem::path& out_dir, std::string& output) {
    if (reader_missing("LibreOffice")) return false;
    const auto soffice = find_on_path("soffice");
    if (!soffice) {
        ADD_FAILURE() << "soffice is not installed";
        return false;
    }
    testsupport::TempDir work;
    const auto result = testsupport::run_program(
        *soffice,
        {"-env:UserInstallation=" + file_url(work.file("profile")), "--headless", "--norestore",
         "--convert-to", filter, "--outdir", out_dir.string(), xlsx.string()},
        {{"HOME", work.path().string()}}, std::chrono::seconds(600));
    output = result.out + result.err;
    if (result.exit_code != 0 || output.find("Error") != std::string::npos) {
        ADD_FAILURE() << "LibreOffice could not convert " << xlsx.string() << " (exit "
                      << result.exit_code << "):\n"
                      << output;
        return false;
    }
    return true;
}

}  // namespace

std::map<std::string, std::string> convert_with_libreoffice(
    const std::filesystem::path& xlsx, const std::vector<std::string>& sheet_names) {
    std::map<std::string, std::string> sheets;
    testsupport::TempDir work;
    const auto out_dir = work.file("csv");
    std::string output;
    if (!convert_with_soffice(xlsx, CSV_FILTER, out_dir, output)) return sheets;
    const auto prefix = xlsx.stem().string() + "-";
    for (const auto& name : sheet_names) {
        const auto csv = out_dir / (prefix + name + ".csv");
        if (!std::filesystem::exists(csv)) {
            ADD_FAILURE() << "LibreOffice wrote no sheet " << name << " for " << xlsx.string()
                          << ":\n"
                          << output;
            continue;
        }
        sheets[name] = testsupport::read_bytes(csv);
    }
    return sheets;
}

namespace {

std::filesystem::path pdf_with_libreoffice(const std::filesystem::path& xlsx,
                                           const std::filesystem::path& folder,
                                           const char* filter) {
    std::string output;
    if (!convert_with_soffice(xlsx, filter, folder, output)) return {};
    const auto pdf = folder / (xlsx.stem().string() + ".pdf");
    if (!std::filesystem::exists(pdf)) {
        ADD_FAILURE() << "LibreOffice wrote no PDF for " << xlsx.string() << ":\n" << output;
        return {};
    }
    return pdf;
}

}  // namespace

std::filesystem::path render_pdf_with_libreoffice(const std::filesystem::path& xlsx,
                                                  const std::filesystem::path& folder) {
    // Each sheet on a page of its own size, as it looks on screen, not cut into paper pages.
    return pdf_with_libreoffice(
        xlsx, folder,
        R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})");
}

std::filesystem::path print_pdf_with_libreoffice(const std::filesystem::path& xlsx,
                                                 const std::filesystem::path& folder) {
    return pdf_with_libreoffice(xlsx, folder, "pdf:calc_pdf_Export");
}

std::vector<std::string> entry_names(const std::filesystem::path& xlsx) {
    return read_package(xlsx).names;
}

std::string entry_text(const std::filesystem::path& xlsx, const std::string& name) {
    auto package = read_package(xlsx);
    if (!package.has(name)) throw std::runtime_error(xlsx.string() + " has no entry " + name);
    return std::move(package.entries.at(name));
}

}  // namespace checks
