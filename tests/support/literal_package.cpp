/*
 * Builds small spreadsheet packages from literal XML and stores them with libzip. A list of part
 * names and contents is the common currency: workbook() generates the content types, relationships
 * and sheet list around the caller's sheet XML, and write_package() turns such a list into a file.
 * The remaining functions are shortcuts that wrap rows into a worksheet or supply a single sheet.
 * Nothing here parses or escapes the text, so deliberately broken XML reaches the file unchanged.
 */
#include "support/literal_package.h"

#include <zip.h>

#include <stdexcept>

#include "common/format.h"

namespace literal {

// An existing file at the path is replaced because of ZIP_TRUNCATE. Failures surface as
// std::runtime_error, and the archive handle is discarded before throwing once it has been opened.
void write_package(const std::filesystem::path& path, const Parts& parts) {
    int error = 0;
    zip_t* archive = zip_open(corvenna::path_text(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
    for (const auto& [name, content] : parts) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them only when the
        // archive is closed, so parts must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // A source passes to the archive only when zip_file_add succeeds, so it has to be freed
        // here on failure. Adding a name that the archive already holds also fails, since
        // ZIP_FL_OVERWRITE is not given.
        if (source == nullptr ||
            zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to " + path.string());
        }
    }
    // The data is compressed and written at this point, so disk errors show up here. A failed
    // zip_close leaves the handle open, hence the discard.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path.string());
    }
}

Parts workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
               const std::string& shared_strings) {
    std::string overrides;
    std::string sheet_list;
    std::string relationships;
    // One number ties a sheet together: the second sheet becomes sheet2.xml with sheetId 2 and
    // relationship rId2. Counting starts at 1, so the vector is read at i - 1.
    for (std::size_t i = 1; i <= sheets.size(); ++i) {
        const std::string n = std::to_string(i);
        overrides +=
            R"(<Override PartName="/xl/worksheets/sheet)" + n +
            R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
        // The sheet name goes into the attribute as it stands, so a name with a quote or ampersand
        // must arrive already escaped.
        sheet_list += R"(<sheet name=")" + sheets[i - 1].first + R"(" sheetId=")" + n +
                      R"(" r:id="rId)" + n + R"("/>)";
        relationships +=
            R"(<Relationship Id="rId)" + n +
            R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
            n + R"(.xml"/>)";
    }
    // The override, the relationship and the part itself depend on the same condition; keep the
    // three together, or the package refers to a part it does not hold. The id rIdStrings cannot
    // meet a numbered sheet id.
    if (!shared_strings.empty()) {
        overrides +=
            R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
        relationships +=
            R"(<Relationship Id="rIdStrings" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    }
    Parts parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)" +
             overrides + "</Types>"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
             sheet_list + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             relationships + "</Relationships>"},
    };
    // The part names must repeat the numbering used for the overrides and relationship targets
    // above.
    for (std::size_t i = 1; i <= sheets.size(); ++i) {
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", sheets[i - 1].second});
    }
    if (!shared_strings.empty()) parts.push_back({"xl/sharedStrings.xml", shared_strings});
    return parts;
}

void write_one_sheet_workbook(const std::filesystem::path& path, const std::string& sheet_name,
                              const std::string& sheet_xml, const std::string& shared_strings) {
    write_package(path, workbook({{sheet_name, sheet_xml}}, shared_strings));
}

Parts one_sheet_workbook(const std::string& sheet_xml) { return workbook({{"Data", sheet_xml}}); }

// The dimension stays A1 whatever the rows cover. The caller must give the elements in after in
// schema order, as they are appended unchecked behind sheetData.
std::string worksheet(const std::string& sheet_data, const std::string& after) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1"/><sheetData>)" +
           sheet_data + "</sheetData>" + after + "</worksheet>";
}

}  // namespace literal
