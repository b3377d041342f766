#include "xlsx/xml/xml_dom.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "xlsx/errors.h"
#include "xlsx/xml/expat_parser.h"
#include "xlsx/xml/local_name.h"

namespace xlsx::detail {

namespace {

constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata |
                                   pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
// The declaration is printed as the node it is; none is invented for a part that had none.
constexpr unsigned FORMAT_OPTIONS = pugi::format_raw | pugi::format_no_declaration;

// pugixml writes a carriage return of text as it is, which the next reader takes for a line end
// and turns into a line feed; written as a character reference it stays what it was. Comments and
// CDATA sections hold none once read, and processing instructions none once read by parse_xml:
// every carriage return written is one of text.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        const std::string_view bytes(static_cast<const char*>(data), size);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t cr = std::min(bytes.find('\r', at), bytes.size());
            out.append(bytes.substr(at, cr - at));
            if (cr < bytes.size()) out += "&#13;";
            at = cr + 1;
        }
    }
};

// Line ends in processing instructions as every XML reader sees them (pugixml leaves them raw).
// The document is walked without recursion: parts may nest elements deeply.
void normalize_line_ends_of_instructions(pugi::xml_document& doc) {
    for (pugi::xml_node node = doc.first_child(); node;) {
        const std::string_view value = node.value();
        if (node.type() == pugi::node_pi && value.find('\r') != std::string_view::npos) {
            std::string normalized;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] != '\r') {
                    normalized += value[i];
                } else if (i + 1 == value.size() || value[i + 1] != '\n') {
                    normalized += '\n';
                }
            }
            node.set_value(normalized.c_str());
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
}

// Decodes one UTF-8 character (malformed bytes count as themselves) and folds the cases of the
// scripts sheet and table names are written in: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic.
std::uint32_t next_folded(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = b0;
    std::size_t length = 1;
    if (b0 >= 0xC0 && b0 < 0xE0 && i + 1 < text.size()) {
        cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        length = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < text.size()) {
        cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        length = 3;
    }
    i += length;
    if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149) {
        // Latin Extended-A pairs upper/lower case as even/odd, shifted by one in two blocks.
        const bool odd_block = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        return odd_block ? ((cp % 2 == 1) ? cp + 1 : cp) : (cp | 1u);
    }
    if (cp >= 0x391 && cp <= 0x3A9) return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

// pugixml is lenient: it takes bytes that are no UTF-8, repeated attributes, a second root,
// a malformed declaration or an unbound prefix as they are, and a part written back with them is
// one that Excel and every strict reader refuse. So each part passes a strict parser first.
void check_well_formed(std::string_view xml, const std::string& context) {
    ExpatParser expat(ExpatParser::Names::namespaces);
    // What stops the parser before its end: a document type declaration (workbook parts never
    // hold one; one may only define entities), or a declaration naming an encoding other than
    // UTF-8, as expat reads the declaration.
    struct Stop {
        ExpatParser& expat;
        std::optional<std::string> other_encoding;
    } stop{expat, std::nullopt};
    expat.set_user_data(&stop);
    expat.on_document_type([](void* data, const char*, const char*, const char*, int) {
        static_cast<Stop*>(data)->expat.stop();
    });
    expat.on_declaration([](void* data, const char*, const char* encoding, int) {
        Stop& stop = *static_cast<Stop*>(data);
        if (encoding != nullptr && !equals_ignoring_case(encoding, "UTF-8")) {
            stop.other_encoding = encoding;
            stop.expat.stop();
        }
    });
    PieceFeeder feeder(
        [&](std::string_view bite, bool last) {
            if (expat.parse(bite, last)) return;
            // expat fails on an encoding it does not know after it told of the declaration.
            if (stop.other_encoding) check_declared_encoding(*stop.other_encoding, context);
            const std::string what =
                expat.aborted() ? "a document type declaration" : expat.error_text();
            // Without a position (a part that ends before its root element) the fault lies at the
            // end.
            throw FormatError(context + ": malformed XML at byte " +
                              std::to_string(expat.byte_index(xml.size())) + ": " + what);
        },
        &expat);
    feeder.feed(xml, true);
}

}  // namespace

void check_declared_encoding(std::string_view encoding, const std::string& context) {
    if (!equals_ignoring_case(encoding, "UTF-8")) {
        throw FormatError(context + ": the XML declaration names the encoding '" +
                          std::string(encoding.substr(0, 40)) + "', where UTF-8 text is expected");
    }
}

void parse_xml(pugi::xml_document& doc, std::string_view xml, const std::string& context) {
    check_well_formed(xml, context);
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.data(), xml.size(), PARSE_OPTIONS, pugi::encoding_auto);
    if (!result) {
        std::ostringstream message;
        message << context << ": malformed XML at byte " << result.offset << ": "
                << result.description();
        throw FormatError(message.str());
    }
    if (!doc.document_element()) throw FormatError(context + ": the part holds no XML element");
    normalize_line_ends_of_instructions(doc);
}

std::string serialize_xml(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "", FORMAT_OPTIONS, pugi::encoding_utf8);
    return out;
}

void append_node_xml(std::string& out, pugi::xml_node node) {
    StringWriter writer(out);
    node.print(writer, "", FORMAT_OPTIONS, pugi::encoding_utf8);
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (has_local_name(child, local)) return child;
    }
    return {};
}

std::string prefix_of(pugi::xml_node element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

std::optional<std::string> declared_prefix(pugi::xml_node root, std::string_view uri) {
    for (pugi::xml_attribute attr = root.first_attribute(); attr; attr = attr.next_attribute()) {
        const std::string_view name = attr.name();
        if (uri != attr.value()) continue;
        if (name == "xmlns") return std::string();
        if (name.starts_with("xmlns:")) return std::string(name.substr(6));
    }
    return std::nullopt;
}

std::string qualified_attribute(pugi::xml_node root, std::string_view uri,
                                const std::string& preferred, std::string_view local) {
    std::optional<std::string> prefix = declared_prefix(root, uri);
    if (!prefix || prefix->empty()) {
        // An attribute without prefix is in no namespace, so a prefix is always needed.
        std::string candidate = preferred;
        for (int n = 1; root.attribute(("xmlns:" + candidate).c_str()); ++n) {
            candidate = preferred + std::to_string(n);
        }
        root.append_attribute(("xmlns:" + candidate).c_str()).set_value(std::string(uri).c_str());
        prefix = candidate;
    }
    return *prefix + ":" + std::string(local);
}

pugi::xml_attribute prefixed_attribute(pugi::xml_node element, std::string_view local) {
    for (pugi::xml_attribute attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
        if (is_prefixed_attribute(attr.name(), local)) return attr;
    }
    return {};
}

pugi::xml_node insert_child_before(pugi::xml_node parent, const std::string& local,
                                   std::initializer_list<std::string_view> before) {
    const std::string name = prefix_of(parent) + local;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        for (std::string_view stop : before) {
            if (local_name(child.name()) == stop)
                return parent.insert_child_before(name.c_str(), child);
        }
    }
    return parent.append_child(name.c_str());
}

void set_attribute(pugi::xml_node element, const char* name, const std::string& value) {
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) attribute = element.append_attribute(name);
    attribute.set_value(value.c_str());
}

std::u32string case_key(std::string_view name) {
    std::u32string key;
    for (std::size_t i = 0; i < name.size();) key += static_cast<char32_t>(next_folded(name, i));
    return key;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (next_folded(a, i) != next_folded(b, j)) return false;
    }
    return i == a.size() && j == b.size();
}

}  // namespace xlsx::detail
