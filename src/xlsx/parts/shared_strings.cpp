#include "xlsx/parts/shared_strings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "xlsx/errors.h"
#include "xlsx/xml/expat_parser.h"
#include "xlsx/xml/local_name.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/xml/xml_escape.h"

namespace xlsx {

namespace {

// The smallest item, "<si/>", takes five bytes: a bound on how many items a part can hold, so a
// wrong uniqueCount never reserves more than the part could fill.
constexpr std::size_t SMALLEST_ITEM = 5;

// Collects the text of each <si>: every <t> inside it, either directly or in rich-text runs
// <r><t>, except the phonetic guide <rPh><t> that East Asian writers add for reading aids. With
// `keep_runs`, an item that holds more than its one <t> also keeps its content.
struct SstState {
    std::vector<SharedStringItem> items;
    std::size_t xml_size = 0;
    bool keep_runs = false;
    bool in_item = false;
    bool in_text = false;  ///< inside a <t> whose text is the item's
    int phonetic_depth = 0;
    int item_depth = 0;  ///< elements open inside the <si>
    detail::TextContent content;
    detail::ExpatParser* expat = nullptr;
};

void on_text(void* data, const char* text, int length) {
    auto* state = static_cast<SstState*>(data);
    const std::string_view chunk(text, static_cast<std::size_t>(length));
    if (state->in_text) state->items.back().text.append(chunk);
    if (state->keep_runs) state->content.text(chunk);
}

void on_start(void* data, const char* name, const char** attributes) {
    auto* state = static_cast<SstState*>(data);
    const std::string_view local = local_name(name);
    if (state->in_item) {
        if (state->keep_runs) state->content.start(name, attributes);
        ++state->item_depth;
    }
    if (local == "si" && !state->in_item) {
        state->items.emplace_back();
        state->in_item = true;
        state->item_depth = 0;
        if (state->keep_runs) state->expat->on_text(on_text);
    } else if (local == "rPh") {
        ++state->phonetic_depth;
    } else if (local == "t") {
        if (state->in_item && state->phonetic_depth == 0) {
            state->in_text = true;
            state->expat->on_text(on_text);
        }
    } else if (local == "sst") {
        for (const char** a = attributes; *a != nullptr; a += 2) {
            if (std::string_view(a[0]) != "uniqueCount") continue;
            const unsigned long long declared = std::strtoull(a[1], nullptr, 10);
            state->items.reserve(static_cast<std::size_t>(
                std::min<unsigned long long>(declared, state->xml_size / SMALLEST_ITEM)));
        }
    }
}

void on_end(void* data, const char* name) {
    auto* state = static_cast<SstState*>(data);
    const std::string_view local = local_name(name);
    if (state->in_item && state->item_depth > 0) {
        --state->item_depth;
        if (state->keep_runs) state->content.end(name);
        if (local == "t") {
            state->in_text = false;
            if (!state->keep_runs) state->expat->on_text(nullptr);
        } else if (local == "rPh") {
            --state->phonetic_depth;
        }
    } else if (local == "si" && state->in_item) {
        state->in_item = false;
        if (state->keep_runs) {
            state->items.back().runs = state->content.take();
            state->expat->on_text(nullptr);
        }
    }
}

std::vector<SharedStringItem> read_items(std::string_view xml, const std::string& part_name,
                                         bool keep_runs) {
    detail::ExpatParser expat;
    SstState state;
    state.xml_size = xml.size();
    state.keep_runs = keep_runs;
    state.expat = &expat;
    expat.set_user_data(&state);
    expat.on_elements(on_start, on_end);
    // Workbook parts never hold a document type declaration (one may only define entities, and
    // Excel opens no part with one): refused, as in every other part.
    expat.on_document_type([](void* data, const char*, const char*, const char*, int) {
        static_cast<SstState*>(data)->expat->stop();
    });

    detail::PieceFeeder feeder(
        [&](std::string_view bite, bool last) {
            if (expat.parse(bite, last)) return;
            throw FormatError(
                "The shared strings part " + part_name + " is not well-formed XML (line " +
                std::to_string(expat.line()) + ", column " + std::to_string(expat.column()) +
                "): " + (expat.aborted() ? "a document type declaration" : expat.error_text()));
        },
        &expat);
    feeder.feed(xml, true);
    return std::move(state.items);
}

}  // namespace

std::vector<std::string> parse_shared_strings(std::string_view xml, const std::string& part_name) {
    std::vector<SharedStringItem> items = read_items(xml, part_name, false);
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (SharedStringItem& item : items) texts.push_back(std::move(item.text));
    return texts;
}

std::vector<SharedStringItem> read_shared_string_items(std::string_view xml,
                                                       const std::string& part_name) {
    return read_items(xml, part_name, true);
}

namespace detail {

void TextContent::start(const char* name, const char* const* attributes) {
    close_start_tag();
    const std::string_view local = local_name(name);
    xml_ += '<';
    xml_ += local;
    for (const char* const* a = attributes; *a != nullptr; a += 2) {
        const std::string_view attribute = a[0];
        if (attribute == "xmlns" || attribute.starts_with("xmlns:")) continue;
        if (attribute.find(':') != std::string_view::npos && !attribute.starts_with("xml:"))
            unkeepable_ = true;
        xml_ += ' ';
        xml_ += attribute;
        xml_ += "=\"";
        append_xml_escaped(xml_, a[1]);
        xml_ += '"';
    }
    tag_open_ = true;
    if (depth_++ == 0 && (local != "t" || ++children_ > 1)) runs_ = true;
}

void TextContent::end(const char* name) {
    --depth_;
    if (tag_open_) {
        xml_ += "/>";
        tag_open_ = false;
        return;
    }
    xml_ += "</";
    xml_ += local_name(name);
    xml_ += '>';
}

void TextContent::text(std::string_view chunk) {
    close_start_tag();
    append_xml_escaped(xml_, chunk);
}

std::string TextContent::take() {
    std::string content = runs_ && !unkeepable_ ? std::move(xml_) : std::string();
    *this = TextContent();
    return content;
}

void TextContent::close_start_tag() {
    if (tag_open_) xml_ += '>';
    tag_open_ = false;
}

}  // namespace detail

std::string shared_strings_opening(std::size_t item_count) {
    const std::string count = std::to_string(item_count);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
           "<sst xmlns=\"" + detail::NS_MAIN + "\" count=\"" + count + "\" uniqueCount=\"" + count +
           "\">";
}

void append_shared_string_content(std::string& out, std::string_view content) {
    out += "<si>";
    out += content;
    out += "</si>";
}

void append_shared_string_item(std::string& out, std::string_view text) {
    // Every item keeps its blanks: an item's text is read back exactly as it stands.
    out += R"(<si><t xml:space="preserve">)";
    out += text;
    out += "</t></si>";
}

}  // namespace xlsx
