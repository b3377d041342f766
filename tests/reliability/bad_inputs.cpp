#include "bad_inputs.h"

#include <zip.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <map>
#include <stdexcept>
#include <tuple>

#include "common/format.h"
#include "filled_part.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"
#include "zip_bytes.h"

namespace badinput {

namespace {

namespace fs = std::filesystem;
using Writer = std::function<void(const fs::path&)>;
using Edit = std::function<std::string(std::string)>;

// Parts of the libxlsxwriter workbooks: sheets and tables are numbered in sheet order.
constexpr const char* SAF_MATERIAL_SHEET = "xl/worksheets/sheet1.xml";
constexpr const char* SAF_MEMBER_SHEET = "xl/worksheets/sheet4.xml";
constexpr const char* SAF_EXTRA_SHEET = "xl/worksheets/sheet9.xml";  // after the eight SAF sheets
constexpr const char* SAF_COMBINATION_SHEET = "xl/worksheets/sheet7.xml";
constexpr const char* SAF_COMBINATION_RELS = "xl/worksheets/_rels/sheet7.xml.rels";
constexpr const char* SAF_MEMBER_TABLE = "xl/tables/table4.xml";
constexpr const char* SECTIONS_SHEET = "xl/worksheets/sheet1.xml";
constexpr const char* SHARED_STRINGS = "xl/sharedStrings.xml";
constexpr const char* WORKBOOK = "xl/workbook.xml";
constexpr const char* WORKBOOK_RELS = "xl/_rels/workbook.xml.rels";
constexpr std::size_t EXCEL_COLUMNS = 16384;

fixtures::SafModel saf_model() { return {.members = 3, .load_cases = 2, .combinations = 2}; }
fixtures::ForcesModel forces_model() {
    fixtures::ForcesModel model;
    model.members = 3;
    model.combinations = 2;
    return model;
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("the part does not hold: " + from);
    return text.replace(at, from.size(), to);
}

// ---- ways to make a bad file

Writer bytes(std::string content) {
    return [content](const fs::path& path) { testsupport::write_bytes(path, content); };
}

Writer edited(Writer good, std::string entry, Edit edit) {
    return [=](const fs::path& path) {
        good(path);
        testsupport::edit_package(path, {{entry, edit(checks::entry_text(path, entry))}});
    };
}

Writer replaced(Writer good, std::string entry, std::string from, std::string to) {
    return edited(std::move(good), std::move(entry),
                  [=](std::string text) { return replace_first(std::move(text), from, to); });
}

Writer without_entry(Writer good, std::string entry) {
    return [=](const fs::path& path) {
        good(path);
        testsupport::edit_package(path, {}, {entry});
    };
}

Writer truncated(Writer good, std::function<std::size_t(std::size_t)> keep) {
    return [=](const fs::path& path) {
        good(path);
        const std::string whole = testsupport::read_bytes(path);
        testsupport::write_bytes(path, whole.substr(0, keep(whole.size())));
    };
}

// Writes the good workbook again, stored, through our own ZIP assembler so that `change` can
// set header fields libzip would not write.
Writer repacked(Writer good, std::function<void(std::vector<fuzzing::ZipPart>&)> change) {
    return [=](const fs::path& path) {
        good(path);
        std::vector<fuzzing::ZipPart> parts;
        for (const std::string& name : checks::entry_names(path)) {
            parts.push_back({name, checks::entry_text(path, name), {}, {}});
        }
        change(parts);
        testsupport::write_bytes(path, fuzzing::zip_bytes(parts));
    };
}

fuzzing::ZipPart& part_named(std::vector<fuzzing::ZipPart>& parts, const std::string& name) {
    for (auto& part : parts) {
        if (part.name == name) return part;
    }
    throw std::runtime_error("no part " + name);
}

Writer package_of(std::vector<fuzzing::ZipPart> parts) {
    return [parts](const fs::path& path) {
        testsupport::write_bytes(path, fuzzing::zip_bytes(parts));
    };
}

Writer with_encrypted_entries(Writer good) {
    return [=](const fs::path& path) {
        good(path);
        int error = 0;
        zip_t* archive = zip_open(corvenna::path_text(path).c_str(), 0, &error);
        if (archive == nullptr) throw std::runtime_error("cannot reopen " + path.string());
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            if (zip_file_set_encryption(archive, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256,
                                        "secret") != 0) {
                const std::string reason = zip_strerror(archive);
                zip_discard(archive);
                throw std::runtime_error("cannot encrypt: " + reason);
            }
        }
        if (zip_close(archive) != 0) throw std::runtime_error("cannot encrypt " + path.string());
    };
}

// Changes bytes in the middle of an entry's deflated data, as a bad copy does; every header,
// its sizes and checksum included, stays as it was.
Writer with_damaged_data(Writer good, std::string entry) {
    return [=](const fs::path& path) {
        good(path);
        int error = 0;
        zip_t* archive = zip_open(corvenna::path_text(path).c_str(), ZIP_RDONLY, &error);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool deflated = archive != nullptr &&
                              zip_stat(archive, entry.c_str(), 0, &stat) == 0 &&
                              stat.comp_method == ZIP_CM_DEFLATE;
        if (archive != nullptr) zip_discard(archive);
        if (!deflated)
            throw std::runtime_error(entry + " is no deflated entry of " + path.string());
        std::string bytes = testsupport::read_bytes(path);
        // The local header that names the entry: its data follows the name and the extra field.
        const std::string signature("PK\x03\x04", 4);
        std::size_t header = std::string::npos;
        for (std::size_t at = bytes.find(entry); at != std::string::npos;
             at = bytes.find(entry, at + 1)) {
            if (at >= 30 && bytes.compare(at - 30, 4, signature) == 0) {
                header = at - 30;
                break;
            }
        }
        if (header == std::string::npos) throw std::runtime_error("no local header of " + entry);
        const auto u16 = [&](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        };
        const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
        for (std::size_t i = 0; i < 32; ++i) bytes[data + stat.comp_size / 2 + i] ^= '\x5A';
        testsupport::write_bytes(path, bytes);
    };
}

// The directory entry of a deflated entry declares no compressed bytes, as a damaged copy may:
// libzip reads such an entry as empty.
Writer without_compressed_size(Writer good, std::string entry) {
    return [=](const fs::path& path) {
        good(path);
        std::string bytes = testsupport::read_bytes(path);
        const std::string record = std::string("PK\x01\x02", 4);
        for (std::size_t at = bytes.find(record); at != std::string::npos;
             at = bytes.find(record, at + 1)) {
            if (bytes.compare(at + 46, entry.size(), entry) == 0) {
                bytes.replace(at + 20, 4, std::string(4, '\0'));
                testsupport::write_bytes(path, bytes);
                return;
            }
        }
        throw std::runtime_error("no directory entry of " + entry);
    };
}

// ---- edits of a part's text

// The first shared-string cell refers to an index the table does not have.
std::string index_out_of_range(std::string sheet) {
    const std::string mark = "t=\"s\"><v>";
    const auto at = sheet.find(mark);
    if (at == std::string::npos) throw std::runtime_error("no shared-string cell");
    const auto digits = at + mark.size();
    return sheet.replace(digits, sheet.find('<', digits) - digits, "99999");
}

std::string huge_dimension(std::string sheet) {
    const std::string mark = "<dimension ref=\"";
    const auto at = sheet.find(mark) + mark.size();
    return sheet.replace(at, sheet.find('"', at) - at, "A1:XFD1048576");
}

std::string cut_in_half(std::string text) { return text.substr(0, text.size() / 2); }

std::string append_to_row(std::string sheet, const std::string& row, const std::string& cells) {
    const auto row_at = sheet.find("<row r=\"" + row + "\"");
    return sheet.insert(sheet.find("</row>", row_at), cells);
}

// Moves a cell to the end of its row, after the cells right of it.
std::string move_cell_to_row_end(std::string sheet, const std::string& cell,
                                 const std::string& row) {
    const auto at = sheet.find("<c r=\"" + cell + "\"");
    if (at == std::string::npos) throw std::runtime_error("no cell " + cell);
    const auto end = sheet.find("</c>", at) + 4;
    const std::string element = sheet.substr(at, end - at);
    sheet.erase(at, end - at);
    return append_to_row(std::move(sheet), row, element);
}

std::string before_sheet_data_end(std::string sheet, const std::string& xml) {
    return sheet.insert(sheet.find("</sheetData>"), xml);
}

std::string nested_elements(std::size_t depth) {
    std::string xml;
    for (std::size_t i = 0; i < depth; ++i) xml += "<x>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</x>";
    return xml;
}

// A shared-string part whose one entity grows to gigabytes when expanded ("billion laughs").
std::string entity_bomb() {
    std::string doctype = "<!DOCTYPE sst [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doctype += "&l" + std::to_string(i - 1) + ";";
        doctype += "\">";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doctype +
           "]><sst "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&l9;</t></"
           "si></sst>";
}

// The header of a compound file as Excel writes for a password-protected workbook: the
// signature, one FAT sector and a directory naming the encryption streams.
std::string compound_file() {
    std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');  // class id
    out.append("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00",
               10);  // versions, byte order, sector sizes
    out.append(6, '\0');
    out.append("\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00",
               12);  // 1 FAT sector, directory at 1
    out.append("\x00\x00\x00\x00\x00\x10\x00\x00\xFE\xFF\xFF\xFF\x00\x00\x00\x00\xFE\xFF\xFF\xFF",
               20);
    out.append(4, '\0');
    out.append(4, '\0');  // first DIFAT entry: sector 0 holds the FAT
    out.append(108 * 4, '\xFF');
    out.resize(512 * 4, '\0');
    const std::vector<std::string> streams = {"Root Entry", "EncryptionInfo", "EncryptedPackage"};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::string utf16;
        for (const char ch : streams[i]) utf16 += std::string(1, ch) + '\0';
        out.replace(1024 + 128 * i, utf16.size(),
                    utf16);  // directory entries of 128 bytes, sector 1
    }
    return out;
}

void write_many_header_columns(const fixtures::ForcesModel& model, const fs::path& path) {
    fixtures::WorkbookSpec spec = fixtures::forces_workbook(model);
    fixtures::Row& header = spec.sheets.front().rows.at(1);
    for (std::size_t c = header.size(); c < EXCEL_COLUMNS; ++c)
        header.push_back("Note " + std::to_string(c));
    fixtures::write_workbook(path, spec);
}

const std::string CSV_TEXT = "Label;Length [m]\r\nM1;4\r\nM2;4\r\n";
const std::string SPREADSHEET_2003 =
    "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet "
    "ss:Name=\"Sections\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Table/></Worksheet></Workbook>\n";

std::vector<fuzzing::ZipPart> word_document() {
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>",
         {},
         {}},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
         {},
         {}},
        {"word/document.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body/></"
         "w:document>",
         {},
         {}},
    };
}

std::vector<fuzzing::ZipPart> open_document_spreadsheet() {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", {}, {}},
            {"content.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content/>",
             {},
             {}}};
}

// Reads and writes the little-endian fields of ZIP records.
std::uint32_t field(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}
void set_field(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The good workbook, stored, with `copies` more directory entries ("xl/media/copyN.bin") that
// all lead to the local entry of `entry`: an overlap bomb, whose entries share their bytes.
// `good` as libzip writes it, or repacked by our own assembler (stored, every field known).
Writer with_overlapping_entries(Writer good, std::string entry, int copies, bool repack = true) {
    return Writer([=](const fs::path& path) {
        if (repack)
            repacked(good, [](auto&) {})(path);
        else
            good(path);
        std::string zip = testsupport::read_bytes(path);
        const std::size_t end = zip.size() - 22;  // no archive comment
        const std::size_t directory = field(zip, end + 16, 4);
        std::string entries = zip.substr(directory, end - directory);
        std::string added;
        for (std::size_t at = 0; at < entries.size();) {
            const std::size_t name_size = field(entries, at + 28, 2);
            const std::size_t size =
                46 + name_size + field(entries, at + 30, 2) + field(entries, at + 32, 2);
            if (entries.substr(at + 46, name_size) == entry) {
                for (int n = 1; n <= copies; ++n) {
                    const std::string name = "xl/media/copy" + std::to_string(n) + ".bin";
                    std::string copy = entries.substr(at, 46);
                    set_field(copy, 28, 2, static_cast<std::uint32_t>(name.size()));
                    set_field(copy, 30, 4, 0);  // no extra field, no comment
                    added += copy + name;
                }
            }
            at += size;
        }
        std::string eocd = zip.substr(end);
        const std::uint32_t count = field(eocd, 10, 2) + static_cast<std::uint32_t>(copies);
        set_field(eocd, 8, 2, count);
        set_field(eocd, 10, 2, count);
        set_field(eocd, 12, 4, static_cast<std::uint32_t>(entries.size() + added.size()));
        testsupport::write_bytes(path, zip.substr(0, end) + added + eocd);
    });
}

// `bytes` of `fill` deflated into a few kilobytes: what a decompression bomb inflates.
Edit filled(std::size_t bytes, char fill, std::string before, std::string after) {
    return [=](std::string) { return before + std::string(bytes, fill) + after; };
}

std::vector<BadInput> build_catalogue() {
    const Writer saf = write_good_saf;
    const Writer forces = write_good_forces;
    const Role S = Role::saf;
    const Role F = Role::forces;
    using enum Outcome;
    std::vector<BadInput> cases = {
        // Not a workbook package at all.
        {"empty file", S, bytes(""), not_a_workbook, {}},
        {"empty forces file", F, bytes(""), not_a_workbook, {}},
        {"text file named xlsx", S, bytes(CSV_TEXT), not_a_workbook, {}},
        {"XML spreadsheet 2003 named xlsx", F, bytes(SPREADSHEET_2003), not_a_workbook, {}},
        {"cloud placeholder of zero bytes", F, bytes(std::string(65536, '\0')), not_a_workbook, {}},
        {"truncated to half",
         S,
         truncated(saf, [](std::size_t n) { return n / 2; }),
         not_a_workbook,
         {}},
        {"truncated before the directory end",
         F,
         truncated(forces, [](std::size_t n) { return n - 10; }),
         not_a_workbook,
         {}},
        {"password-protected compound file", S, bytes(compound_file()), not_a_workbook, {}},
        {"password-protected forces file", F, bytes(compound_file()), not_a_workbook, {}},
        // The operating system refuses the file.
        {"folder named xlsx",
         S,
         [](const fs::path& path) { fs::create_directory(path); },
         not_readable,
         {"is not a regular file"}},
        {"forces file vanished",
         F,
         [](const fs::path&) {},
         not_readable,
         {testsupport::file_not_found_text()}},
        // A workbook without the sheets the conversion needs.
        {"SAF without combinations and load cases",
         S,
         [](const fs::path& path) {
             fixtures::WorkbookSpec spec = fixtures::saf_workbook(saf_model());
             std::erase_if(spec.sheets, [](const fixtures::SheetSpec& s) {
                 return s.name == "StructuralLoadCombination" || s.name == "StructuralLoadCase";
             });
             fixtures::write_workbook(path, spec);
         },
         missing_sheet,
         {"StructuralLoadCombination, StructuralLoadCase"}},
        {"forces sheet named in lower case",
         F,
         [](const fs::path& path) {
             fixtures::WorkbookSpec spec = fixtures::forces_workbook(forces_model());
             spec.sheets.front().name = "sections";
             fixtures::write_workbook(path, spec);
         },
         missing_sheet,
         {"Found instead: sections"}},
        // A ZIP package, but no good workbook.
        {"Word document named xlsx", S, package_of(word_document()), clear_failure, {}},
        {"OpenDocument spreadsheet named xlsx",
         F,
         package_of(open_document_spreadsheet()),
         clear_failure,
         {}},
        {"no xl-workbook.xml", S, without_entry(saf, WORKBOOK), clear_failure, {WORKBOOK}},
        {"workbook relationships malformed",
         S,
         edited(saf, WORKBOOK_RELS, cut_in_half),
         clear_failure,
         {WORKBOOK_RELS}},
        {"sheet relationship leads nowhere",
         F,
         replaced(forces, WORKBOOK, "r:id=\"rId1\"", "r:id=\"rId99\""),
         clear_failure,
         {"rId99"}},
        {"member sheet part missing",
         S,
         without_entry(saf, SAF_MEMBER_SHEET),
         clear_failure,
         {SAF_MEMBER_SHEET}},
        {"XML malformed in a sheet the run does not edit",
         S,
         edited(saf, SAF_MATERIAL_SHEET, cut_in_half),
         clear_failure,
         {"StructuralMaterial", SAF_MATERIAL_SHEET}},
        {"member sheet XML malformed",
         S,
         edited(saf, SAF_MEMBER_SHEET, cut_in_half),
         clear_failure,
         {"StructuralCurveMember", SAF_MEMBER_SHEET}},
        {"Sections XML malformed",
         F,
         edited(forces, SECTIONS_SHEET, cut_in_half),
         clear_failure,
         {"Sections"}},
        {"shared strings malformed",
         S,
         edited(saf, SHARED_STRINGS, cut_in_half),
         clear_failure,
         {SHARED_STRINGS}},
        {"forces shared strings malformed",
         F,
         edited(forces, SHARED_STRINGS, cut_in_half),
         clear_failure,
         {SHARED_STRINGS}},
        {"table part malformed",
         S,
         edited(saf, SAF_MEMBER_TABLE, cut_in_half),
         clear_failure,
         {SAF_MEMBER_TABLE}},
        {"shared-string index out of range",
         S,
         edited(saf, SAF_MEMBER_SHEET, index_out_of_range),
         clear_failure,
         {"StructuralCurveMember", "99999"}},
        {"forces shared-string index out of range",
         F,
         edited(forces, SECTIONS_SHEET, index_out_of_range),
         clear_failure,
         {"Sections", "99999"}},

        {"cell reference naming another row",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<c r=\"B2\"", "<c r=\"B3\""),
         clear_failure,
         {"StructuralCurveMember", "cell B3 stands in row 2"}},
        {"forces rows out of order",
         F,
         replaced(forces, SECTIONS_SHEET, "<row r=\"4\"", "<row r=\"40\""),
         clear_failure,
         {"Sections"}},
        {"column beyond XFD",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<c r=\"A2\"", "<c r=\"XFE2\""),
         clear_failure,
         {"StructuralCurveMember", "XFE2"}},
        {"row beyond 1048576",
         F,
         replaced(forces, SECTIONS_SHEET, "<c r=\"A3\"", "<c r=\"A1048577\""),
         clear_failure,
         {"Sections", "A1048577"}},
        {"non-UTF-8 bytes in a SAF text",
         S,
         replaced(saf, SHARED_STRINGS, ">M1<",
                  ">M\xFF"
                  "1<"),
         clear_failure,
         {SHARED_STRINGS}},
        {"non-UTF-8 byte in a sheet's markup",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<pageMargins left", "<pageMargins le\x82t"),
         clear_failure,
         {"StructuralCurveMember", SAF_MEMBER_SHEET, "malformed XML"}},
        {"control character in a sheet's markup",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<pageMargins left=\"0.7\"",
                  "<pageMargins left=\"0.\x01\""),
         clear_failure,
         {"StructuralCurveMember", SAF_MEMBER_SHEET, "malformed XML"}},
        {"sheet declaring another encoding",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "encoding=\"UTF-8\"", "encoding=\"windows-1252\""),
         clear_failure,
         {"StructuralCurveMember", "windows-1252"}},
        {"non-UTF-8 bytes in a member label",
         F,
         replaced(forces, SHARED_STRINGS, ">M1<",
                  ">M\xFF"
                  "1<"),
         clear_failure,
         {SHARED_STRINGS}},
        {"entity expansion bomb",
         F,
         edited(forces, SHARED_STRINGS, [](std::string) { return entity_bomb(); }),
         clear_failure,
         {SHARED_STRINGS}},
        // A damaged copy: the guidance that names a truncated or corrupted copy, wherever the
        // damage is met (the forces sheet is read after the checks).
        {"entry shorter than declared",
         S,
         repacked(saf,
                  [](auto& parts) { part_named(parts, SAF_MEMBER_SHEET).declared_size = 100; }),
         not_a_workbook,
         {}},
        {"entry declared 4 GB",
         F,
         repacked(
             forces,
             [](auto& parts) { part_named(parts, SECTIONS_SHEET).declared_size = 0xFFFFFFF0u; }),
         not_a_workbook,
         {}},
        {"entry checksum wrong",
         S,
         repacked(
             saf,
             [](auto& parts) { part_named(parts, SAF_MEMBER_SHEET).declared_crc = 0x12345678u; }),
         not_a_workbook,
         {}},
        {"forces entry checksum wrong",
         F,
         repacked(
             forces,
             [](auto& parts) { part_named(parts, SECTIONS_SHEET).declared_crc = 0x12345678u; }),
         not_a_workbook,
         {}},
        {"deflated data damaged", S, with_damaged_data(saf, SAF_MEMBER_SHEET), not_a_workbook, {}},
        {"forces deflated data damaged",
         F,
         with_damaged_data(forces, SECTIONS_SHEET),
         not_a_workbook,
         {}},
        {"deflated entry declaring no compressed bytes",
         S,
         without_compressed_size(saf, SAF_MEMBER_SHEET),
         not_a_workbook,
         {}},
        {"entry named twice",
         S,
         repacked(saf,
                  [](auto& parts) {
                      parts.push_back({WORKBOOK, "<workbook/>", {}, {}});
                  }),
         clear_failure,
         {WORKBOOK}},
        {"password-protected ZIP entries",
         F,
         with_encrypted_entries(forces),
         clear_failure,
         {"password"}},
        // Odd but usable: the run completes.
        // Cells out of order or repeated are read the way Excel reads them: in order, the later
        // of two cells with one reference winning; member M1 then has no name and its rows are
        // skipped.
        {"cells out of order",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<c r=\"A2\"", "<c r=\"Z2\""),
         succeeds,
         {},
         GOOD_FORCE_ROWS / 3 * 2},
        {"duplicated cell",
         S,
         replaced(saf, SAF_MEMBER_SHEET, "<c r=\"B2\"", "<c r=\"A2\""),
         succeeds,
         {},
         GOOD_FORCE_ROWS / 3 * 2},
        // The forces sheet is read by the same rule, its values kept whole.
        {"forces cells out of order",
         F,
         edited(
             forces, SECTIONS_SHEET,
             [](std::string sheet) { return move_cell_to_row_end(std::move(sheet), "A3", "3"); }),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"forces duplicated cell",
         F,
         edited(forces, SECTIONS_SHEET,
                [](std::string sheet) {
                    return append_to_row(std::move(sheet), "3", "<c r=\"D3\"><v>0.5</v></c>");
                }),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        // The result sheet of an earlier run, in another case, is only deleted: never read.
        {"malformed result sheet of an earlier run",
         S,
         edited(
             [](const fs::path& path) {
                 fixtures::WorkbookSpec spec = fixtures::saf_workbook(saf_model());
                 fixtures::SheetSpec old_result;
                 old_result.name = "resultInternalForce1d";
                 old_result.rows = {{std::string("Member"), std::string("N [kN]")},
                                    {std::string("M1"), 1.0}};
                 spec.sheets.push_back(old_result);
                 fixtures::write_workbook(path, spec);
             },
             SAF_EXTRA_SHEET, cut_in_half),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"dimension claiming the whole grid",
         S,
         edited(saf, SAF_MEMBER_SHEET, huge_dimension),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"deeply nested unknown elements",
         S,
         edited(saf, SAF_MEMBER_SHEET,
                [](std::string sheet) {
                    return replace_first(
                        std::move(sheet), "</worksheet>",
                        "<extLst><ext uri=\"{00000000-0000-0000-0000-000000000000}\">" +
                            nested_elements(100000) + "</ext></extLst></worksheet>");
                }),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"member row reaching column XFD",
         S,
         edited(saf, SAF_MEMBER_SHEET,
                [](std::string sheet) {
                    return append_to_row(std::move(sheet), "2",
                                         "<c r=\"XFD2\" t=\"inlineStr\"><is><t>note</t></is></c>");
                }),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"a value in the last cell of the combination sheet",
         S,
         edited(saf, SAF_COMBINATION_SHEET,
                [](std::string sheet) {
                    return before_sheet_data_end(std::move(sheet),
                                                 "<row r=\"1048576\"><c r=\"XFD1048576\" "
                                                 "t=\"inlineStr\"><is><t>end</t></is></c></row>");
                }),
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"forces headers across all 16384 columns",
         F,
         [](const fs::path& path) { write_many_header_columns(forces_model(), path); },
         succeeds,
         {},
         GOOD_FORCE_ROWS},
        {"forces sheet with only headers",
         F,
         [](const fs::path& path) {
             fixtures::ForcesModel model = forces_model();
             model.combinations = 0;
             fixtures::write_workbook(path, fixtures::forces_workbook(model));
         },
         succeeds,
         {}},
    };
    // Packages that no writer makes: two copies of one part, entries that share their bytes, a
    // table beyond the sheet.
    for (const auto& [role, part, copy] : std::vector<std::tuple<Role, std::string, std::string>>{
             {S, SAF_MEMBER_SHEET, "xl/worksheets/Sheet4.xml"},
             {F, SHARED_STRINGS, "XL/sharedStrings.xml"}}) {
        cases.push_back(
            {std::string(role == S ? "" : "forces ") + "entries whose names differ only in case",
             role,
             repacked(role == S ? saf : forces,
                      [part, copy](auto& parts) {
                          parts.push_back({copy, part_named(parts, part).content, {}, {}});
                      }),
             clear_failure,
             {part, copy, "differ only in case"}});
    }
    cases.push_back({"thirty entries sharing one local entry",
                     S,
                     with_overlapping_entries(saf, SAF_MEMBER_SHEET, 30),
                     not_a_workbook,
                     {}});
    cases.push_back({"forces entries sharing one local entry",
                     F,
                     with_overlapping_entries(forces, SECTIONS_SHEET, 30),
                     not_a_workbook,
                     {}});
    // One more directory entry over the small package root relationships: an overlap of a few
    // hundred bytes is no less caught than a bomb.
    cases.push_back({"one SAF entry sharing the local entry of the root relationships",
                     S,
                     with_overlapping_entries(saf, "_rels/.rels", 1),
                     not_a_workbook,
                     {}});
    for (const std::string ref : {"A1:XFE4", "A1:M1048577", "M4:A1"}) {
        cases.push_back({"member table range " + ref,
                         S,
                         replaced(saf, SAF_MEMBER_TABLE, "ref=\"A1:M4\"", "ref=\"" + ref + "\""),
                         clear_failure,
                         {SAF_MEMBER_TABLE, "'" + ref + "' is no range of the sheet"}});
    }
    // Decompression bombs: parts that inflate to more than a hundred times their deflated size,
    // beyond 32 MiB, are refused before they are read whole (40 MiB deflate to about 40 KB).
    constexpr std::size_t BOMB_BYTES = std::size_t{40} << 20;
    cases.push_back(
        {"SAF document properties inflating 40 MiB",
         S,
         edited(saf, "docProps/app.xml",
                filled(BOMB_BYTES, ' ', "<?xml version=\"1.0\"?><Properties>", "</Properties>")),
         clear_failure,
         {"docProps/app.xml", "decompression bomb"}});
    // A part that nothing reads is never inflated, so it is no bomb to the run: it goes into the
    // output as its compressed bytes.
    cases.push_back({"SAF part nothing reads inflating 40 MiB",
                     S,
                     [=](const fs::path& path) {
                         saf(path);
                         testsupport::edit_package(
                             path, {{"customXml/item1.xml",
                                     filled(BOMB_BYTES, ' ', "<?xml version=\"1.0\"?><items>",
                                            "</items>")({})}});
                     },
                     succeeds,
                     {},
                     GOOD_FORCE_ROWS});
    cases.push_back({"40 MiB of blanks inside a SAF sheet",
                     S,
                     replaced(saf, SAF_MEMBER_SHEET, "<sheetData>",
                              "<sheetData>" + std::string(BOMB_BYTES, ' ')),
                     clear_failure,
                     {SAF_MEMBER_SHEET, "decompression bomb"}});
    cases.push_back(
        {"40 MiB shared string in the forces workbook",
         F,
         replaced(forces, SHARED_STRINGS, ">M1<", ">M1" + std::string(BOMB_BYTES, 'a') + "<"),
         clear_failure,
         {SHARED_STRINGS, "decompression bomb"}});
    // A token that expat holds whole until its end (a comment, a name, an attribute value) is
    // refused beyond 16 MiB wherever it stands, while text of any length is read in pieces. 17 MiB
    // deflate below the ratio's cap's reach (32 MiB).
    constexpr std::size_t TOKEN_BYTES = std::size_t{17} << 20;
    cases.push_back({"a 17 MiB comment in a SAF sheet",
                     S,
                     replaced(saf, SAF_MEMBER_SHEET, "<sheetData>",
                              "<sheetData><!--" + std::string(TOKEN_BYTES, ' ') + "-->"),
                     clear_failure,
                     {SAF_MEMBER_SHEET, "longer than 16 MiB"}});
    cases.push_back({"a 17 MiB attribute value in the forces sheet",
                     F,
                     replaced(forces, SECTIONS_SHEET, "<sheetData>",
                              "<sheetData><x v=\"" + std::string(TOKEN_BYTES, 'v') + "\"/>"),
                     clear_failure,
                     {SECTIONS_SHEET, "longer than 16 MiB"}});
    cases.push_back(
        {"a 17 MiB element name in the forces shared strings",
         F,
         replaced(forces, SHARED_STRINGS, "<si>", "<" + std::string(TOKEN_BYTES, 'n') + "/><si>"),
         clear_failure,
         {SHARED_STRINGS, "longer than 16 MiB"}});
    // The combination sheet, which a run deletes with what it alone leads to, holding an image
    // whose target is a part that the package needs or that something else reaches: the part
    // stays, and the output opens. Targets relative to the sheet's folder and absolute part names
    // (from the package root) both.
    for (const auto& [what, target] : std::vector<std::pair<std::string, std::string>>{
             {"the content types", "../../[Content_Types].xml"},
             {"the content types in another case", "../../[content_types].XML"},
             {"the package relationships", "../../_rels/.rels"},
             {"the workbook relationships", "../_rels/workbook.xml.rels"},
             {"another sheet's relationships", "_rels/sheet4.xml.rels"},
             {"its own relationships", "_rels/sheet7.xml.rels"},
             {"the workbook", "../workbook.xml"},
             {"the styles", "../styles.xml"},
             {"the styles in another case", "../STYLES.xml"},
             {"the theme", "../theme/theme1.xml"},
             {"the shared strings", "/xl/sharedStrings.xml"},
             {"the document properties", "/docProps/app.xml"},
             {"another sheet", "sheet4.xml"},
             {"another sheet's table", "../tables/table4.xml"},
         }) {
        cases.push_back(
            {"combination sheet image leading to " + what,
             S,
             replaced(saf, SAF_COMBINATION_RELS, "</Relationships>",
                      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/image\" Target=\"" +
                          target + "\"/></Relationships>"),
             succeeds,
             {},
             GOOD_FORCE_ROWS});
    }
#ifndef _WIN32
    // A FIFO is refused before it is opened: opening it would wait for a writer.
    for (const Role role : {S, F}) {
        cases.push_back({role == S ? "FIFO named xlsx" : "FIFO as the forces file",
                         role,
                         [](const fs::path& path) {
                             if (mkfifo(path.c_str(), 0600) != 0)
                                 throw std::runtime_error("mkfifo failed");
                         },
                         not_readable,
                         {"is not a regular file"}});
    }
#endif
    return cases;
}

// `bytes` letters a to z, each as likely, that deflate to no less than about 60 % of their size:
// a long name or value that no cap on the ratio refuses.
std::string random_letters(std::size_t bytes) {
    std::string letters(bytes, 'a');
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& letter : letters) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        letter = static_cast<char>('a' + (state >> 33) % 26);
    }
    return letters;
}

// The value of an attribute `name="..."` of `xml`'s first element that has it; 0 when none.
std::size_t attribute_number(const std::string& xml, const std::string& name) {
    const std::size_t at = xml.find(" " + name + "=\"");
    return at == std::string::npos ? 0 : std::stoul(xml.substr(at + name.size() + 3));
}

// The good SAF with one shared string of `bytes` letters that `cells` cells of the material
// sheet, which the run does not edit, refer to (in rows below its own).
Writer with_shared_string_in_cells(std::size_t bytes, std::size_t cells) {
    return [=](const fs::path& path) {
        write_good_saf(path);
        std::string strings = checks::entry_text(path, SHARED_STRINGS);
        const std::size_t index = attribute_number(strings, "uniqueCount");
        strings = replace_first(strings, "uniqueCount=\"" + std::to_string(index) + "\"",
                                "uniqueCount=\"" + std::to_string(index + 1) + "\"");
        strings = replace_first(strings, "</sst>",
                                "<si><t>" + std::string(bytes, 'x') + "</t></si></sst>");
        std::string rows;
        for (std::size_t row = 100; row < 100 + cells; ++row) {
            rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) +
                    "\" t=\"s\"><v>" + std::to_string(index) + "</v></c></row>";
        }
        const std::string sheet = replace_first(checks::entry_text(path, SAF_MATERIAL_SHEET),
                                                "</sheetData>", rows + "</sheetData>");
        testsupport::edit_package(path, {{SHARED_STRINGS, strings}, {SAF_MATERIAL_SHEET, sheet}});
    };
}

// The good SAF whose sheet `sheet_part` leads, through its relationships, to the first of
// `length` parts, each leading to the next by relationships of its own.
void write_relationship_chain(const fs::path& path, const std::string& sheet_part,
                              std::size_t length) {
    {
        write_good_saf(path);
        const auto link = [](const std::string& id, const std::string& target) {
            return "<Relationship Id=\"" + id +
                   "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/customXml\" Target=\"" +
                   target + "\"/>";
        };
        const std::string rels_head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        std::map<std::string, std::string> parts;
        const std::string folder = sheet_part.substr(0, sheet_part.rfind('/') + 1);
        const std::string sheet_rels =
            folder + "_rels/" + sheet_part.substr(folder.size()) + ".rels";
        parts[sheet_rels] = replace_first(checks::entry_text(path, sheet_rels), "</Relationships>",
                                          link("rId90", "../chain/part1.xml") + "</Relationships>");
        for (std::size_t n = 1; n <= length; ++n) {
            const std::string name = "part" + std::to_string(n) + ".xml";
            parts["xl/chain/" + name] =
                "<?xml version=\"1.0\"?><part n=\"" + std::to_string(n) + "\"/>";
            if (n < length) {
                parts["xl/chain/_rels/" + name + ".rels"] =
                    rels_head + link("rId1", "part" + std::to_string(n + 1) + ".xml") +
                    "</Relationships>";
            }
        }
        testsupport::edit_package(path, parts);
    }
}

}  // namespace

void write_saf_with_part_chain(const fs::path& path, bool from_deleted_sheet, std::size_t length) {
    write_relationship_chain(path, from_deleted_sheet ? SAF_COMBINATION_SHEET : SAF_MATERIAL_SHEET,
                             length);
}

void write_saf_with_many_sheets(const fs::path& path, std::size_t count) {
    {
        write_good_saf(path);
        std::string workbook = checks::entry_text(path, WORKBOOK);
        std::string rels = checks::entry_text(path, WORKBOOK_RELS);
        std::string types = checks::entry_text(path, "[Content_Types].xml");
        std::string sheets, links, overrides;
        std::map<std::string, std::string> parts;
        for (std::size_t n = 1; n <= count; ++n) {
            const std::string number = std::to_string(n);
            const std::string sheet = "extra" + number + ".xml";
            const std::string table = "extratable" + number + ".xml";
            sheets += "<sheet name=\"Extra" + number + "\" sheetId=\"" + std::to_string(1000 + n) +
                      "\" r:id=\"rIdExtra" + number + "\"/>";
            links += "<Relationship Id=\"rIdExtra" + number +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/worksheet\" Target=\"worksheets/" +
                     sheet + "\"/>";
            overrides += "<Override PartName=\"/xl/worksheets/" + sheet +
                         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
                         "spreadsheetml.worksheet+xml\"/><Override PartName=\"/xl/tables/" +
                         table +
                         "\" ContentType=\"application/vnd.openxmlformats-officedocument."
                         "spreadsheetml.table+xml\"/>";
            parts["xl/worksheets/" + sheet] =
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<dimension ref=\"A1:B2\"/><sheetData><row r=\"1\"><c r=\"A1\" "
                "t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>"
                "Value</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x" +
                number + "</t></is></c><c r=\"B2\"><v>" + number +
                "</v></c></row></sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/>"
                "</tableParts></worksheet>";
            parts["xl/worksheets/_rels/" + sheet + ".rels"] =
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/table\" Target=\"../tables/" +
                table + "\"/></Relationships>";
            parts["xl/tables/" + table] =
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<table "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"" +
                std::to_string(1000 + n) + "\" name=\"Extra" + number + "\" displayName=\"Extra" +
                number +
                "\" ref=\"A1:B2\"><autoFilter ref=\"A1:B2\"/><tableColumns count=\"2\">"
                "<tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" name=\"Value\"/>"
                "</tableColumns></table>";
        }
        parts[WORKBOOK] = replace_first(workbook, "</sheets>", sheets + "</sheets>");
        parts[WORKBOOK_RELS] = replace_first(rels, "</Relationships>", links + "</Relationships>");
        parts["[Content_Types].xml"] = replace_first(types, "</Types>", overrides + "</Types>");
        testsupport::edit_package(path, parts);
    }
}

namespace {

std::vector<BadInput> build_sweep_catalogue() {
    const Writer saf = write_good_saf;
    const Writer forces = write_good_forces;
    const Role S = Role::saf;
    const Role F = Role::forces;
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
    const auto filled_in = [](Writer good, std::string entry, std::string after, char fill,
                              std::uint64_t count) {
        return Writer([=](const fs::path& path) {
            good(path);
            fill_within(path, entry, after, fill, count);
        });
    };
    std::vector<BadInput> cases;
    for (const std::size_t mebibytes : {1, 4}) {
        cases.push_back(
            {"one " + std::to_string(mebibytes) + " MiB shared string in 2,000 SAF cells",
             S,
             with_shared_string_in_cells(mebibytes * MIB, 2000),
             Outcome::succeeds,
             {},
             GOOD_FORCE_ROWS});
    }
    cases.push_back({"a 3 GiB SAF part that nothing reads",
                     S,
                     [=](const fs::path& path) {
                         saf(path);
                         put_filled(path, "customXml/item1.xml", {"", '\0', 3 * GIB, ""});
                     },
                     Outcome::succeeds,
                     {},
                     GOOD_FORCE_ROWS});
    cases.push_back({"3 GiB of blanks inside a SAF sheet",
                     S,
                     filled_in(saf, SAF_MEMBER_SHEET, "<sheetData>", ' ', 3 * GIB),
                     Outcome::clear_failure,
                     {SAF_MEMBER_SHEET, "decompression bomb"}});
    // Within the caps (83 to 1, under 100 to 1) and 20 MB on disk: a comment that expat would
    // hold whole, refused once it passes 16 MiB.
    cases.push_back({"1.5 GiB of sparse letters in a comment of a SAF sheet",
                     S,
                     [=](const fs::path& path) {
                         saf(path);
                         std::string pattern(MIB, ' ');
                         const std::string letters = random_letters(MIB);
                         for (std::size_t i = 0; i < MIB; i += 200) pattern[i] = letters[i];
                         const std::string sheet = checks::entry_text(path, SAF_MEMBER_SHEET);
                         const std::size_t at = sheet.find("<sheetData>") + 11;
                         put_filled(path, SAF_MEMBER_SHEET,
                                    {sheet.substr(0, at) + "<!--", ' ', 3 * GIB / 2,
                                     "-->" + sheet.substr(at), pattern});
                     },
                     Outcome::clear_failure,
                     {SAF_MEMBER_SHEET, "longer than 16 MiB"}});
    cases.push_back({"a 3 GiB shared string in the forces workbook",
                     F,
                     filled_in(forces, SHARED_STRINGS, "<t>", 'a', 3 * GIB),
                     Outcome::clear_failure,
                     {SHARED_STRINGS, "decompression bomb"}});
    cases.push_back({"thirty SAF entries sharing one 256 MiB local entry",
                     S,
                     with_overlapping_entries(
                         [=](const fs::path& path) {
                             saf(path);
                             put_filled(path, "xl/media/big.bin", {"", '\0', 256 * MIB, ""});
                         },
                         "xl/media/big.bin", 30, false),
                     Outcome::not_a_workbook,
                     {}});
    // Names and values of tens of megabytes that deflate no better than letters do: no cap on the
    // ratio stops them, the cap on one token does; text as long is read in pieces.
    constexpr std::size_t LONG_TEXT = 60 * MIB;
    cases.push_back({"a 60 MiB element name in the forces sheet",
                     F,
                     replaced(forces, SECTIONS_SHEET, "<sheetData>",
                              "<sheetData><" + random_letters(LONG_TEXT) + "/>"),
                     Outcome::clear_failure,
                     {SECTIONS_SHEET, "longer than 16 MiB"}});
    cases.push_back({"a 60 MiB attribute value in the forces sheet",
                     F,
                     replaced(forces, SECTIONS_SHEET, "<sheetData>",
                              "<sheetData><x v=\"" + random_letters(LONG_TEXT) + "\"/>"),
                     Outcome::clear_failure,
                     {SECTIONS_SHEET, "longer than 16 MiB"}});
    // Under the cap on one token, with a '>' every 1000 bytes where bites end: expat, which
    // scans an unfinished token again whenever more of it comes, gets it in bites that grow.
    cases.push_back({"three comments just under 16 MiB with '>' inside, in a SAF sheet",
                     S,
                     [=](const fs::path& path) {
                         std::string comments;
                         for (int i = 0; i < 3; ++i) {
                             std::string letters = random_letters(16 * MIB - 8);
                             for (std::size_t at = 500; at < letters.size(); at += 1000)
                                 letters[at] = '>';
                             comments += "<!--" + letters + "-->";
                         }
                         replaced(saf, SAF_MEMBER_SHEET, "<sheetData>",
                                  "<sheetData>" + comments)(path);
                     },
                     Outcome::succeeds,
                     {},
                     GOOD_FORCE_ROWS});
    cases.push_back(
        {"a 60 MiB text in a forces cell",
         F,
         replaced(forces, SHARED_STRINGS, ">M1<", ">M1" + random_letters(LONG_TEXT) + "<"),
         Outcome::succeeds,
         {},
         0});
    cases.push_back({"a chain of 60,000 parts from the combination sheet",
                     S,
                     [](const fs::path& path) { write_saf_with_part_chain(path, true, 60000); },
                     Outcome::succeeds,
                     {},
                     GOOD_FORCE_ROWS});
    cases.push_back({"a chain of 60,000 parts from the material sheet",
                     S,
                     [](const fs::path& path) { write_saf_with_part_chain(path, false, 60000); },
                     Outcome::succeeds,
                     {},
                     GOOD_FORCE_ROWS});
    for (const std::size_t sheets : {4000, 20000}) {
        cases.push_back(
            {corvenna::with_thousands(static_cast<std::int64_t>(sheets)) +
                 " more sheets with a table each",
             S,
             [sheets](const fs::path& path) { write_saf_with_many_sheets(path, sheets); },
             Outcome::succeeds,
             {},
             GOOD_FORCE_ROWS});
    }
    return cases;
}

}  // namespace

const std::vector<BadInput>& sweep_catalogue() {
    static const std::vector<BadInput> cases = build_sweep_catalogue();
    return cases;
}

void write_good_saf(const fs::path& path) {
    fixtures::write_workbook(path, fixtures::saf_workbook(saf_model()));
}

void write_good_forces(const fs::path& path) {
    fixtures::write_workbook(path, fixtures::forces_workbook(forces_model()));
}

const std::vector<BadInput>& catalogue() {
    static const std::vector<BadInput> cases = build_catalogue();
    return cases;
}

}  // namespace badinput
