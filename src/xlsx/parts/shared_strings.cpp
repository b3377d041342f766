#include "xlsx/parts/shared_strings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "xlsx/errors.h"
#include "xlsx/xml/expat_parser.h"
#include "xlsx/xml/local_name.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// The smallest item, "<si/>", takes five bytes: a bound on how many items a part can hold, so a
// wrong uniqueCount never reserves more than the part could fill.
constexpr std::size_t SMALLEST_ITEM = 5;

// Collects the text of each <si>: every <t> inside it, either directly or in rich-text runs
// <r><t>, except the phonetic guide <rPh><t> that East Asian writers add for reading aids.
struct SstState {
    std::vector<std::string> items;
    std::size_t xml_size = 0;
    bool in_item = false;
    int phonetic_depth = 0;
    detail::ExpatParser* expat = nullptr;
};

void on_text(void* data, const char* text, int length) {
    auto* state = static_cast<SstState*>(data);
    state->items.back().append(text, static_cast<std::size_t>(length));
}

void on_start(void* data, const char* name, const char** attributes) {
    auto* state = static_cast<SstState*>(data);
    const std::string_view local = local_name(name);
    if (local == "si") {
        state->items.emplace_back();
        state->in_item = true;
    } else if (local == "rPh") {
        ++state->phonetic_depth;
    } else if (local == "t") {
        if (state->in_item && state->phonetic_depth == 0) {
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
    if (local == "t") {
        state->expat->on_text(nullptr);
    } else if (local == "rPh") {
        --state->phonetic_depth;
    } else if (local == "si") {
        state->in_item = false;
    }
}

}  // namespace

std::vector<std::string> parse_shared_strings(std::string_view xml, const std::string& part_name) {
    detail::ExpatParser expat;
    SstState state;
    state.xml_size = xml.size();
    state.expat = &expat;
    expat.set_user_data(&state);
    expat.on_elements(on_start, on_end);
    // Workbook parts never hold a document type declaration (one may only define entities, and
    // Excel opens no part with one): refused, as in every other part.
    expat.on_document_type([](void* data, const char*, const char*, const char*, int) {
        static_cast<SstState*>(data)->expat->stop();
    });

    detail::PieceFeeder feeder([&](std::string_view bite, bool last) {
        if (expat.parse(bite, last)) return;
        throw FormatError(
            "The shared strings part " + part_name + " is not well-formed XML (line " +
            std::to_string(expat.line()) + ", column " + std::to_string(expat.column()) +
            "): " + (expat.aborted() ? "a document type declaration" : expat.error_text()));
    });
    feeder.feed(xml, true);
    return std::move(state.items);
}

std::string shared_strings_opening(std::size_t item_count) {
    const std::string count = std::to_string(item_count);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
           "<sst xmlns=\"" + detail::NS_MAIN + "\" count=\"" + count + "\" uniqueCount=\"" + count +
           "\">";
}

void append_shared_string_item(std::string& out, std::string_view text) {
    // Every item keeps its blanks: an item's text is read back exactly as it stands.
    out += R"(<si><t xml:space="preserve">)";
    out += text;
    out += "</t></si>";
}

}  // namespace xlsx
