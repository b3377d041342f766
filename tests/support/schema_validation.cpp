#include "support/schema_validation.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace checks {

namespace {

constexpr const char* MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* SML_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The namespaces the carried schemas define. A namespace outside this set that a part names in
// mc:Ignorable is an extension (x14ac, xr, ...) that a consumer of these schemas skips.
const std::set<std::string> KNOWN_NAMESPACES = {
    SML_NS,
    MC_NS,
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
    "http://schemas.openxmlformats.org/package/2006/content-types",
    "http://schemas.openxmlformats.org/package/2006/relationships",
    "http://www.w3.org/XML/1998/namespace",
};

// The schema for a part whose name does not decide it, by the namespace of its root element.
const std::map<std::string, std::string> SCHEMA_BY_ROOT_NAMESPACE = {
    {SML_NS, "sml.xsd"},
    {"http://schemas.openxmlformats.org/package/2006/content-types", "opc-contentTypes.xsd"},
    {"http://schemas.openxmlformats.org/package/2006/relationships", "opc-relationships.xsd"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
     "shared-documentPropertiesExtended.xsd"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "dml-main.xsd"},
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
     "dml-spreadsheetDrawing.xsd"},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "dml-chart.xsd"},
};

#if LIBXML_VERSION >= 21200
using ErrorRecord = const xmlError*;
#else
using ErrorRecord = xmlErrorPtr;
#endif

std::string describe(const xmlError* error) {
    std::string message = error->message ? error->message : "unknown error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return "line " + std::to_string(error->line) + ": " + message;
}

void collect_error(void* problems, ErrorRecord error) {
    static_cast<std::vector<std::string>*>(problems)->push_back(describe(error));
}

struct SchemaFree {
    void operator()(xmlSchemaPtr schema) const noexcept { xmlSchemaFree(schema); }
};
struct DocFree {
    void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
struct ParserFree {
    void operator()(xmlParserCtxtPtr context) const noexcept { xmlFreeParserCtxt(context); }
};

// Parsing sml.xsd with its imports costs more than validating most parts, so each schema is
// parsed once per process and kept; a parsed schema serves any number of validations.
class SchemaCache {
public:
    xmlSchemaPtr get(const std::string& file) {
        const std::lock_guard lock(mutex_);
        auto& slot = loaded_[file];
        if (!slot) slot.reset(load(std::string(CORVENNA_SCHEMA_DIR) + "/" + file));
        return slot.get();
    }

private:
    static xmlSchemaPtr load(const std::string& path) {
        xmlInitParser();
        // The schemas import one another by file name; nothing is ever fetched from a network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        std::vector<std::string> problems;
        xmlSchemaParserCtxtPtr context = xmlSchemaNewParserCtxt(path.c_str());
        if (context == nullptr) throw std::runtime_error("cannot read the schema " + path);
        xmlSchemaSetParserStructuredErrors(context, collect_error, &problems);
        xmlSchemaPtr schema = xmlSchemaParse(context);
        xmlSchemaFreeParserCtxt(context);
        if (schema == nullptr) {
            std::string message = "cannot load the schema " + path;
            for (const auto& problem : problems) message += "\n  " + problem;
            throw std::runtime_error(message);
        }
        return schema;
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<xmlSchema, SchemaFree>> loaded_;
};

SchemaCache& schema_cache() {
    static SchemaCache cache;
    return cache;
}

std::string text_of(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

std::string namespace_of(const xmlNode* node) { return node->ns ? text_of(node->ns->href) : ""; }

bool is_mc(const xmlNode* node, const char* local_name) {
    return node->type == XML_ELEMENT_NODE && namespace_of(node) == MC_NS &&
           text_of(node->name) == local_name;
}

// The namespace URIs that a white-space-separated list of prefixes names, in the scope of
// `element`.
std::vector<std::string> namespaces_named(xmlDocPtr doc, xmlNodePtr element,
                                          const std::string& prefixes) {
    std::vector<std::string> uris;
    std::size_t start = 0;
    while (start < prefixes.size()) {
        const std::size_t end = std::min(prefixes.find_first_of(" \t\r\n", start), prefixes.size());
        const std::string prefix = prefixes.substr(start, end - start);
        start = end + 1;
        if (prefix.empty()) continue;
        const xmlNs* ns =
            xmlSearchNs(doc, element, reinterpret_cast<const xmlChar*>(prefix.c_str()));
        uris.push_back(ns ? text_of(ns->href) : "(unbound prefix " + prefix + ")");
    }
    return uris;
}

std::string mc_attribute(xmlNodePtr element, const char* name) {
    xmlChar* value = xmlGetNsProp(element, reinterpret_cast<const xmlChar*>(name),
                                  reinterpret_cast<const xmlChar*>(MC_NS));
    const std::string text = text_of(value);
    xmlFree(value);
    return text;
}

// Reads a part as a markup-compatibility consumer that knows only KNOWN_NAMESPACES would.
// Removed nodes are kept unlinked until validation is over: the content taken out of an
// mc:Choice or mc:Fallback may use namespaces declared on the element it came from.
class CompatibilityReading {
public:
    CompatibilityReading(xmlDocPtr doc, std::vector<std::string>& problems)
        : doc_(doc), problems_(problems) {}
    ~CompatibilityReading() {
        for (xmlNodePtr node : removed_) xmlFreeNode(node);
    }
    CompatibilityReading(const CompatibilityReading&) = delete;
    CompatibilityReading& operator=(const CompatibilityReading&) = delete;

    void read(xmlNodePtr root) {
        if (root == nullptr) return;
        clean(root, {});
        // Content moved out of a branch may use a namespace declared on the branch: declare it
        // again where the content now stands.
        if (moved_content_) xmlReconciliateNs(doc_, root);
    }

private:
    void clean(xmlNodePtr element, std::set<std::string> ignorable) {
        for (const auto& uri : namespaces_named(doc_, element, mc_attribute(element, "Ignorable")))
            if (!KNOWN_NAMESPACES.contains(uri)) ignorable.insert(uri);
        for (const auto& uri :
             namespaces_named(doc_, element, mc_attribute(element, "MustUnderstand"))) {
            if (!KNOWN_NAMESPACES.contains(uri)) {
                problems_.push_back("line " + std::to_string(xmlGetLineNo(element)) +
                                    ": mc:MustUnderstand names " + uri +
                                    ", which the schemas do not define");
            }
        }
        drop_attributes(element, ignorable);

        xmlNodePtr child = element->children;
        while (child != nullptr) {
            xmlNodePtr next = child->next;
            if (child->type != XML_ELEMENT_NODE) {
                child = next;
                continue;
            }
            if (is_mc(child, "AlternateContent")) {
                // The chosen branch's content takes the place of the whole element, and is read
                // in its turn: it may hold alternate content or extensions of its own.
                xmlNodePtr before = child->prev;
                if (xmlNodePtr pick = chosen_branch(child)) {
                    for (xmlNodePtr moved = pick->children; moved != nullptr;) {
                        xmlNodePtr following = moved->next;
                        xmlUnlinkNode(moved);
                        xmlAddPrevSibling(child, moved);
                        moved = following;
                        moved_content_ = true;
                    }
                }
                remove(child);
                child = before ? before->next : element->children;
            } else if (ignorable.contains(namespace_of(child))) {
                remove(child);
                child = next;
            } else {
                clean(child, ignorable);
                child = next;
            }
        }
    }

    // The first mc:Choice whose required namespaces are all known, else the mc:Fallback.
    xmlNodePtr chosen_branch(xmlNodePtr alternate) {
        for (xmlNodePtr branch = alternate->children; branch != nullptr; branch = branch->next) {
            if (is_mc(branch, "Fallback")) return branch;
            if (!is_mc(branch, "Choice")) continue;
            xmlChar* requires_value =
                xmlGetProp(branch, reinterpret_cast<const xmlChar*>("Requires"));
            const std::string required = text_of(requires_value);
            xmlFree(requires_value);
            bool understood = true;
            for (const auto& uri : namespaces_named(doc_, branch, required))
                understood = understood && KNOWN_NAMESPACES.contains(uri);
            if (understood) return branch;
        }
        return nullptr;
    }

    // Attributes of ignorable namespaces and of the markup-compatibility namespace go; so does
    // xml:space on SpreadsheetML elements: sml.xsd types <t> as a simple type that does not
    // declare it, yet Excel writes <t xml:space="preserve">.
    static void drop_attributes(xmlNodePtr element, const std::set<std::string>& ignorable) {
        const bool spreadsheet = namespace_of(element) == SML_NS;
        for (xmlAttrPtr attr = element->properties; attr != nullptr;) {
            xmlAttrPtr next = attr->next;
            const std::string uri = attr->ns ? text_of(attr->ns->href) : "";
            const bool space = spreadsheet &&
                               uri == reinterpret_cast<const char*>(XML_XML_NAMESPACE) &&
                               text_of(attr->name) == "space";
            if (ignorable.contains(uri) || uri == MC_NS || space) xmlRemoveProp(attr);
            attr = next;
        }
    }

    void remove(xmlNodePtr node) {
        xmlUnlinkNode(node);
        removed_.push_back(node);
    }

    xmlDocPtr doc_;
    std::vector<std::string>& problems_;
    std::vector<xmlNodePtr> removed_;
    bool moved_content_ = false;
};

std::optional<std::string> schema_for(const std::string& part_name, const std::string& root_ns) {
    const std::string base = part_name.substr(part_name.find_last_of('/') + 1);
    if (base == "[Content_Types].xml") return "opc-contentTypes.xsd";
    if (base.ends_with(".rels")) return "opc-relationships.xsd";
    const auto found = SCHEMA_BY_ROOT_NAMESPACE.find(root_ns);
    if (found == SCHEMA_BY_ROOT_NAMESPACE.end()) return std::nullopt;
    return found->second;
}

}  // namespace

PartValidation validate_part(const std::string& part_name, std::string_view xml) {
    PartValidation result;
    const std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
    if (!parser) throw std::runtime_error("libxml2 cannot make a parser");
    // NONET: a part must not make the check reach out; HUGE: result sheets hold millions of
    // nodes.
    const std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        parser.get(), xml.data(), static_cast<int>(xml.size()), part_name.c_str(), nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
    if (!doc) {
        result.checked = true;
        const auto* error = xmlCtxtGetLastError(parser.get());
        result.problems.push_back("not well-formed XML: " +
                                  (error ? describe(error) : std::string("unknown error")));
        return result;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    const auto schema_file = schema_for(part_name, root ? namespace_of(root) : "");
    if (!schema_file) return result;
    result.checked = true;

    CompatibilityReading reading(doc.get(), result.problems);
    reading.read(root);
    if (!result.problems.empty()) return result;

    xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(schema_cache().get(*schema_file));
    if (validation == nullptr) throw std::runtime_error("libxml2 cannot make a validation context");
    xmlSchemaSetValidStructuredErrors(validation, collect_error, &result.problems);
    const int outcome = xmlSchemaValidateDoc(validation, doc.get());
    xmlSchemaFreeValidCtxt(validation);
    if (outcome != 0 && result.problems.empty()) {
        result.problems.push_back("libxml2 could not validate the part against " + *schema_file +
                                  " (code " + std::to_string(outcome) + ")");
    }
    for (auto& problem : result.problems) problem += " [" + *schema_file + "]";
    return result;
}

}  // namespace checks
