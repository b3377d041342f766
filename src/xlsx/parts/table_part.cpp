/*
 * Reads a table part's root element into plain facts and translates column names between header
 * text and their escaped form. parse_table_part comes first and checks the root; table_part_facts
 * takes that root and passes the name of each tableColumn through decode_column_name.
 * encode_column_name goes the other way.
 */
#include "xlsx/parts/table_part.h"

#include <cstdint>

#include "xlsx/errors.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// Three bytes are the longest form needed, because the caller reads exactly four hexadecimal
// digits and so stops at U+FFFF. U+00E9 goes out as C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

}  // namespace

pugi::xml_node parse_table_part(pugi::xml_document& doc, std::string_view xml,
                                const std::string& context) {
    detail::parse_xml(doc, xml, context);
    const pugi::xml_node root = doc.document_element();
    if (!detail::has_local_name(root, "table")) throw FormatError(context + ": not a table part");
    // The node is a handle into `doc`, which must outlive it.
    return root;
}

TablePartFacts table_part_facts(pugi::xml_node root) {
    TablePartFacts table;
    table.name = root.attribute("name").value();
    table.display_name = root.attribute("displayName").value();
    table.id = root.attribute("id").value();
    table.ref = root.attribute("ref").value();
    // A missing count means one header row and no totals row.
    table.header_rows = root.attribute("headerRowCount").as_uint(1);
    table.totals_rows = root.attribute("totalsRowCount").as_uint(0);
    if (const pugi::xml_node filter = detail::child_named(root, "autoFilter"))
        table.filter_ref = filter.attribute("ref").value();
    for (const pugi::xml_node column : detail::child_named(root, "tableColumns").children()) {
        if (detail::has_local_name(column, "tableColumn"))
            table.column_names.push_back(decode_column_name(column.attribute("name").value()));
    }
    return table;
}

std::string encode_column_name(std::string_view text) {
    std::string name;
    for (const char ch : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would count as control characters. A line feed, 0x0A, becomes "_x000a_".
        if (static_cast<unsigned char>(ch) < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            name += "_x00";
            name += HEX[(ch >> 4) & 0xF];
            name += HEX[ch & 0xF];
            name += '_';
        } else {
            name += ch;
        }
    }
    return name;
}

std::string decode_column_name(std::string_view name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t code_point = 0;
        // An escape takes seven characters, so the length is tested before name[i + 6] is read.
        bool escape = i + 7 <= name.size() && name.substr(i, 2) == "_x" && name[i + 6] == '_';
        for (std::size_t k = i + 2; escape && k < i + 6; ++k) {
            const char c = name[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            escape = digit >= 0;
            code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
        }
        if (escape) {
            append_utf8(decoded, code_point);
            // The loop's own ++i steps over the seventh character.
            i += 6;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

}  // namespace xlsx
