#include "harness.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <new>
#include <pugixml.hpp>
#include <typeinfo>

#include "common/errors.h"
#include "forces/member_forces_reader.h"
#include "shared_strings/shared_string_save.h"
#include "target_support.h"
#include "xlsx/errors.h"
#include "xlsx/package/package_map.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/rows/segmented_rows.h"
#include "xlsx/workbook.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/zip/zip_reader.h"
#include "xlsx/zip/zip_writer.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view PART_MARK = "@@ ";
constexpr std::string_view ZIP_SIGNATURE = "PK";
// Sheets larger than this are not read cell by cell: the dense grid would only measure memory.
constexpr std::uint64_t MAX_CELLS_READ = 1 << 20;

// One folder per process for the files an input becomes; its name has a blank and non-ASCII
// letters like the users' folders.
class Scratch {
public:
    Scratch()
        : folder_(fs::temp_directory_path() /
                  ("corvenna fuzz \xC3\xA9 " + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path file(const std::string& name) const { return folder_ / name; }

private:
    fs::path folder_;
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

// Numbers compare by value, a NaN equal to a NaN.
bool same_value(const corvenna::CellValue& a, const corvenna::CellValue& b) {
    const auto* x = std::get_if<double>(&a);
    const auto* y = std::get_if<double>(&b);
    if (x && y && std::isnan(*x) && std::isnan(*y)) return true;
    return a == b;
}

struct SheetDigest {
    std::string name;
    xlsx::Extent extent;
    std::vector<std::vector<corvenna::CellValue>> rows;  ///< empty when the sheet is too large
    std::vector<std::string> table_refs;
};

std::vector<SheetDigest> digest(xlsx::Workbook& book) {
    std::vector<SheetDigest> sheets;
    for (xlsx::Worksheet* sheet : book.worksheets()) {
        SheetDigest d{sheet->name(), sheet->extent(), {}, {}};
        if (std::uint64_t{d.extent.last_row} * d.extent.last_column <= MAX_CELLS_READ)
            d.rows = sheet->rows_from(1);
        for (const xlsx::Table* table : sheet->tables()) d.table_refs.push_back(table->ref());
        sheets.push_back(std::move(d));
    }
    return sheets;
}

void expect_same(const std::vector<SheetDigest>& before, const std::vector<SheetDigest>& after) {
    if (before.size() != after.size())
        throw Finding("the saved copy has another number of worksheets");
    for (std::size_t s = 0; s < before.size(); ++s) {
        const SheetDigest& a = before[s];
        const SheetDigest& b = after[s];
        const std::string where = "sheet '" + a.name + "' of the saved copy: ";
        if (a.name != b.name) throw Finding(where + "renamed to '" + b.name + "'");
        if (a.extent != b.extent) throw Finding(where + "another extent");
        if (a.table_refs != b.table_refs) throw Finding(where + "other table ranges");
        if (a.rows.size() != b.rows.size()) throw Finding(where + "another number of rows");
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            for (std::size_t c = 0; c < a.rows[r].size(); ++c) {
                if (!same_value(a.rows[r][c], b.rows[r][c])) {
                    throw Finding(where + "another value in row " + std::to_string(r + 1) +
                                  ", column " + std::to_string(c + 1));
                }
            }
        }
    }
}

}  // namespace

std::string path_text(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

fs::path scratch_file(const std::string& name) { return scratch().file(name); }

fs::path write_input(std::string_view input, const std::string& name) {
    const fs::path path = scratch().file(name);
    const std::string bytes = package_from_input(input);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the scratch file " + path_text(path));
    return path;
}

bool holds_inline_string_cell(std::string_view worksheet) {
    pugi::xml_document doc;
    xlsx::detail::parse_xml(doc, worksheet, "written");
    const pugi::xml_node rows = xlsx::detail::child_named(doc.document_element(), "sheetData");
    for (pugi::xml_node row : rows.children()) {
        if (!xlsx::detail::has_local_name(row, "row")) continue;
        for (pugi::xml_node cell : row.children()) {
            if (xlsx::detail::has_local_name(cell, "c") &&
                std::string_view(cell.attribute("t").value()) == "inlineStr") {
                return true;
            }
        }
    }
    return false;
}

void expect_no_inline_strings(const fs::path& package) {
    const xlsx::ZipReader zip(package);
    for (const xlsx::SheetEntry& sheet : xlsx::read_package_map(zip).sheets) {
        if (!sheet.is_worksheet) continue;
        // A part that cannot be read was copied as it came, unread: it is no cell's business.
        const std::string xml = zip.read(sheet.part);
        bool inline_cell = false;
        try {
            inline_cell = holds_inline_string_cell(xml);
        } catch (const xlsx::FormatError&) {
        }
        if (inline_cell) throw Finding("the worksheet " + sheet.part + " keeps an inline string");
    }
}

bool succeeds_or_fails_clearly(std::string_view file, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const corvenna::MissingDataError&) {
        return false;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        if (message.find(file) == std::string::npos) {
            throw Finding("the message does not name the file: " + message);
        }
        return false;
    } catch (const Finding&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Finding("out of memory");
    } catch (const std::exception& error) {
        throw Finding(std::string("unexpected ") + typeid(error).name() + ": " + error.what());
    }
}

bool succeeds_or_fails_naming_path_or_role(std::string_view file, std::string_view role,
                                           const std::function<void()>& action) {
    bool named_by_role = false;
    const bool succeeded = succeeds_or_fails_clearly(file, [&] {
        try {
            action();
        } catch (const std::runtime_error& error) {
            if (!std::string_view(error.what()).starts_with(std::string(role) + ": ")) throw;
            named_by_role = true;
        }
    });
    return succeeded && !named_by_role;
}

void expect(bool holds, const std::string& what) {
    if (!holds) throw Finding(what);
}

std::vector<ZipPart> parse_parts_text(std::string_view text) {
    const std::string separator = "\n" + std::string(PART_MARK);
    std::vector<ZipPart> parts;
    std::size_t at = text.starts_with(PART_MARK) ? 0 : text.find(separator);
    if (at == std::string_view::npos) return parts;
    if (at != 0) ++at;  // past the line break, onto the mark
    for (;;) {
        const std::size_t next = text.find(separator, at);
        std::string_view block = text.substr(at + PART_MARK.size());
        if (next != std::string_view::npos) block = block.substr(0, next - at - PART_MARK.size());
        const std::size_t line_end = block.find('\n');
        ZipPart part;
        part.name = std::string(block.substr(0, line_end));
        if (line_end != std::string_view::npos)
            part.content = std::string(block.substr(line_end + 1));
        parts.push_back(std::move(part));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

std::string parts_text(const std::vector<ZipPart>& parts) {
    std::string text;
    for (const ZipPart& part : parts) {
        if (!text.empty()) text += '\n';
        text.append(PART_MARK).append(part.name).append("\n").append(part.content);
    }
    return text;
}

std::string package_from_input(std::string_view input) {
    if (input.starts_with(ZIP_SIGNATURE)) return std::string(input);
    return zip_bytes(parse_parts_text(input));
}

void load_workbook(std::string_view input) {
    const fs::path file = write_input(input, "workbook.xlsx");
    const fs::path saved = scratch().file("saved copy.xlsx");
    std::vector<SheetDigest> before;
    std::vector<std::string> sheet_names;
    const bool loaded = succeeds_or_fails_clearly(path_text(file), [&] {
        xlsx::Workbook book = xlsx::Workbook::load(file);
        before = digest(book);
        sheet_names = book.sheet_names();
        book.save(saved, {.compression = xlsx::Compression::store});
    });
    if (!loaded) return;
    // What we save we must read again, with the same values, and a strict parser must accept it.
    try {
        xlsx::Workbook copy = xlsx::Workbook::load(saved);
        if (copy.sheet_names() != sheet_names) throw Finding("the saved copy lists other sheets");
        expect_same(before, digest(copy));
        if (xlsx::Workbook::read_sheet_names(saved) != sheet_names) {
            throw Finding("the light open of the saved copy lists other sheets");
        }
        for (const SheetDigest& sheet : before) {
            xlsx::read_sheet_rows(saved, sheet.name,
                                  [](std::uint32_t, std::span<const xlsx::StreamCell>) {});
        }
    } catch (const Finding&) {
        throw;
    } catch (const std::exception& error) {
        throw Finding(std::string("the saved copy cannot be read again: ") + error.what());
    }
}

// The rows of a sheet and the failure that ends them, as text.
std::string sheet_reading(const fs::path& file, const xlsx::detail::SegmentTuning& tuning) {
    std::string reading;
    try {
        xlsx::detail::read_sheet_rows_tuned(
            file, "Sections",
            [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                reading += std::to_string(row) + ':';
                for (const xlsx::StreamCell& cell : cells) {
                    reading += ' ' + std::to_string(cell.column) + '.' +
                               std::to_string(static_cast<int>(cell.kind)) + '=';
                    reading += cell.text;
                }
                reading += '\n';
            },
            {}, tuning);
    } catch (const std::exception& error) {
        reading += std::string("failure: ") + error.what();
    }
    return reading;
}

void read_member_forces(std::string_view input) {
    const fs::path file = write_input(input, "member forces.xlsx");
    // The reader names the file by its role where a cell's content ends the reading.
    succeeds_or_fails_naming_path_or_role(path_text(file), "Member Forces file", [&] {
        const forces::MemberForceTable table = forces::load_and_transform_member_forces(file);
        for (const forces::ForceRow& row : table.rows) {
            if (row.member >= table.member_labels.size())
                throw Finding("a row refers to no member label");
        }
    });
    // Several parsers on segments cut every few dozen bytes must read what one parser reads,
    // with segments split in a fixed pattern (the same every time) or going where there is room.
    constexpr xlsx::detail::SegmentTuning ONE_PARSER{UINT64_MAX, 1};
    const std::string one_parser = sheet_reading(file, ONE_PARSER);
    for (const bool balance : {false, true}) {
        const std::size_t parsers = balance ? 4 : 3;
        if (sheet_reading(file, xlsx::detail::SegmentTuning{1, 48, balance, 48, parsers}) !=
            one_parser)
            throw Finding(
                "reading in segments gives other rows or another failure than one parser");
    }
}

void convert_shared_strings(std::string_view input) {
    const fs::path file = write_input(input, "workbook.xlsx");
    const fs::path saved = scratch().file("combined.xlsx");
    std::size_t cells = 0;
    std::vector<SheetDigest> before;
    const bool converted = succeeds_or_fails_clearly(path_text(file), [&] {
        const xlsx::Workbook book = xlsx::Workbook::load(file);
        cells = shared_strings::save_in_shared_string_form(book, saved);
        // The values come from a load of their own: reading the sheets of `book` before the
        // save would take it off the path that converts sheets nobody has read.
        xlsx::Workbook same = xlsx::Workbook::load(file);
        before = digest(same);
    });
    if (!converted) return;
    try {
        const xlsx::ZipReader zip(saved);
        const xlsx::PackageMap map = xlsx::read_package_map(zip);
        if (map.shared_strings_part.empty() || zip.entry_names().back() != map.shared_strings_part)
            throw Finding("the shared-string part is not the last entry");
        // Every cell holds what went in, no worksheet keeps an inline string, and saved again,
        // every text cell of the copy is still there.
        expect_no_inline_strings(saved);
        xlsx::Workbook copy = xlsx::Workbook::load(saved);
        expect_same(before, digest(copy));
        if (shared_strings::save_in_shared_string_form(copy, scratch().file("again.xlsx")) != cells)
            throw Finding("a second save writes another number of text cells than the first");
    } catch (const Finding&) {
        throw;
    } catch (const std::exception& error) {
        throw Finding(std::string("the converted package cannot be read again: ") + error.what());
    }
}

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"load_workbook", load_workbook},
        {"read_member_forces", read_member_forces},
        {"convert_shared_strings", convert_shared_strings},
        {"convert", convert},
        {"sheet_data", sheet_data},
        {"sheet_rows", sheet_rows},
        {"sheet_shared_strings", sheet_shared_strings},
        {"shared_strings", shared_strings},
        {"relationships", relationships},
        {"content_types", content_types},
        {"workbook_part", workbook_part},
        {"table", table},
        {"member_force_rows", member_force_rows},
        {"zip", zip},
    };
    return all;
}

}  // namespace fuzzing
