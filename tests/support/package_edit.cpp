#include "support/package_edit.h"

#include <zip.h>

#include <pugixml.hpp>
#include <stdexcept>

#include "common/format.h"
#include "support/package_checks.h"

namespace testsupport {

namespace {

[[noreturn]] void fail(zip_t* archive, const std::filesystem::path& xlsx, const std::string& what) {
    const std::string reason = archive ? zip_strerror(archive) : "cannot open";
    if (archive) zip_discard(archive);
    throw std::runtime_error("editing " + xlsx.string() + ": " + what + ": " + reason);
}

}  // namespace

void edit_package(const std::filesystem::path& xlsx,
                  const std::map<std::string, std::string>& replace,
                  const std::set<std::string>& remove) {
    int error = 0;
    zip_t* archive = zip_open(corvenna::path_text(xlsx).c_str(), 0, &error);
    if (archive == nullptr) fail(nullptr, xlsx, "open");
    for (const auto& name : remove) {
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        if (index < 0 || zip_delete(archive, static_cast<zip_uint64_t>(index)) != 0) {
            fail(archive, xlsx, "remove " + name);
        }
    }
    for (const auto& [name, text] : replace) {
        // libzip frees the source's copy of the bytes once it is written.
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        if (source == nullptr) fail(archive, xlsx, "buffer for " + name);
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        const bool written =
            index >= 0 ? zip_file_replace(archive, static_cast<zip_uint64_t>(index), source,
                                          ZIP_FL_ENC_UTF_8) == 0
                       : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
        if (!written) {
            zip_source_free(source);
            fail(archive, xlsx, "write " + name);
        }
    }
    // zip_close reads the buffers given above, which live until this function returns.
    if (zip_close(archive) != 0) fail(archive, xlsx, "close");
}

void edit_entry_text(const std::filesystem::path& xlsx, const std::string& entry,
                     const std::string& from, const std::string& to) {
    std::string text = checks::entry_text(xlsx, entry);
    const auto at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error(entry + " of " + xlsx.string() + " does not hold: " + from);
    }
    text.replace(at, from.size(), to);
    edit_package(xlsx, {{entry, text}});
}

std::string sheet_part(const std::filesystem::path& xlsx, const std::string& sheet_name) {
    pugi::xml_document book;
    pugi::xml_document rels;
    book.load_string(checks::entry_text(xlsx, "xl/workbook.xml").c_str());
    rels.load_string(checks::entry_text(xlsx, "xl/_rels/workbook.xml.rels").c_str());
    const auto sheet = book.child("workbook")
                           .child("sheets")
                           .find_child_by_attribute("sheet", "name", sheet_name.c_str());
    const auto rel =
        rels.child("Relationships")
            .find_child_by_attribute("Relationship", "Id", sheet.attribute("r:id").value());
    const std::string target = rel.attribute("Target").value();
    if (target.empty()) throw std::runtime_error(xlsx.string() + " has no sheet " + sheet_name);
    return target.starts_with('/') ? target.substr(1) : "xl/" + target;
}

void replace_cell(const std::filesystem::path& xlsx, const std::string& part,
                  const std::string& ref, const std::string& cells) {
    std::string text = checks::entry_text(xlsx, part);
    const auto begin = text.find("<c r=\"" + ref + "\"");
    if (begin == std::string::npos)
        throw std::runtime_error(part + " of " + xlsx.string() + " has no cell " + ref);
    // An element written <c .../> ends at its own tag, any other at its </c>.
    const auto tag_end = text.find('>', begin);
    const auto end = text[tag_end - 1] == '/' ? tag_end + 1 : text.find("</c>", begin) + 4;
    text.replace(begin, end - begin, cells);
    edit_package(xlsx, {{part, text}});
}

}  // namespace testsupport
