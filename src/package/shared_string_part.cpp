#include "package/shared_string_part.h"

namespace package {

using detail::Attempt;
using detail::find_char;
using detail::is_xml_space;

namespace {

constexpr Attempt NO_MATCH{Attempt::Kind::no_match};
constexpr Attempt NEED_MORE{Attempt::Kind::need_more};

constexpr std::string_view SPREADSHEETML_NAMESPACE =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

bool ends_element_name(char c) noexcept { return is_xml_space(c) || c == '>' || c == '/'; }

std::size_t skip_space(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_xml_space(s[i])) ++i;
    return i;
}

// The text of an item's content when it is blanks, one `t` element with plain character data
// and blanks; an empty-element `t` does not count.
std::optional<std::string_view> plain_text(std::string_view content, std::string_view prefix) {
    const std::string t_name = std::string(prefix) + "t";
    std::size_t i = skip_space(content, 0);
    if (content.compare(i, 1 + t_name.size(), "<" + t_name) != 0) return std::nullopt;
    i += 1 + t_name.size();
    if (i == content.size() || (content[i] != '>' && !is_xml_space(content[i])))
        return std::nullopt;
    const std::size_t t_close = find_char(content, i, '>');
    if (t_close == std::string_view::npos || content[t_close - 1] == '/') return std::nullopt;
    const std::size_t text_end = find_char(content, t_close + 1, '<');
    if (text_end == std::string_view::npos) return std::nullopt;
    const std::string end_tag = "</" + t_name + ">";
    if (content.compare(text_end, end_tag.size(), end_tag) != 0) return std::nullopt;
    if (skip_space(content, text_end + end_tag.size()) != content.size()) return std::nullopt;
    return content.substr(t_close + 1, text_end - t_close - 1);
}

}  // namespace

std::string shared_strings_opening(std::size_t item_count, std::string_view prefix_declarations) {
    const std::string count = std::to_string(item_count);
    std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    out += "<sst xmlns=\"";
    out += SPREADSHEETML_NAMESPACE;
    out += '"';
    out += prefix_declarations;
    out += " count=\"" + count + "\" uniqueCount=\"" + count + "\">";
    return out;
}

void append_shared_item(std::string& out, std::string_view text) {
    out.append(R"(<si><t xml:space="preserve">)");
    out.append(text);
    out.append("</t></si>");
}

SharedItemScanner::SharedItemScanner(ItemSink on_item) : on_item_(std::move(on_item)) {}

std::size_t SharedItemScanner::find_candidate(std::string_view text, std::size_t from) const {
    for (;;) {
        const std::size_t at = find_char(text, from, '<');
        if (at == std::string_view::npos || at + 1 == text.size()) return at;
        const char next = text[at + 1];
        if (next != '/' && next != '?' && next != '!') return at;
        from = at + 1;
    }
}

detail::Attempt SharedItemScanner::try_match(std::string_view s, std::size_t at) {
    std::size_t name_end = at + 1;
    while (name_end < s.size() && !ends_element_name(s[name_end])) ++name_end;
    if (name_end == s.size()) return NEED_MORE;
    const std::string_view name = s.substr(at + 1, name_end - at - 1);
    const std::size_t colon = name.rfind(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
    const std::string_view local = name.substr(prefix.size());
    if (local == "sst") return match_root(s, at, name_end);
    if (local == "si") return match_item(s, at, name_end, prefix);
    return NO_MATCH;
}

detail::Attempt SharedItemScanner::match_root(std::string_view s, std::size_t at,
                                              std::size_t name_end) {
    std::string declarations;
    const detail::StartTag tag = detail::read_start_tag(
        s, name_end, [&](std::string_view name, std::size_t, std::size_t end) {
            if (name.starts_with("xmlns:")) {
                declarations += ' ';
                declarations +=
                    s.substr(name.data() - s.data(), end + 1 - (name.data() - s.data()));
            }
        });
    if (tag.kind != Attempt::Kind::matched) return {tag.kind};
    prefix_declarations_ = std::move(declarations);
    item_.reset();
    return {Attempt::Kind::matched, tag.close + 1 - at};
}

detail::Attempt SharedItemScanner::match_item(std::string_view s, std::size_t at,
                                              std::size_t name_end, std::string_view prefix) {
    bool has_attributes = false;
    const detail::StartTag tag = detail::read_start_tag(
        s, name_end, [&](std::string_view, std::size_t, std::size_t) { has_attributes = true; });
    if (tag.kind != Attempt::Kind::matched) return {tag.kind};
    std::size_t end = tag.close + 1;
    std::optional<std::string_view> text;
    if (!tag.self_closing) {
        const std::string end_tag = "</" + std::string(s.substr(at + 1, name_end - at - 1)) + ">";
        const std::size_t end_at = s.find(end_tag, end);
        if (end_at == std::string_view::npos) return NEED_MORE;
        if (!has_attributes) text = plain_text(s.substr(end, end_at - end), prefix);
        end = end_at + end_tag.size();
    }
    item_ = SharedItem{s.substr(at, end - at), text};
    return {Attempt::Kind::matched, end - at};
}

void SharedItemScanner::on_match() {
    if (item_) on_item_(*item_);
}

}  // namespace package
