#include "package/inline_cell_scanner.h"

#include <charconv>

namespace package {

using detail::Attempt;
using detail::find_char;
using detail::is_xml_space;
using detail::literal_at;

namespace {

constexpr Attempt NO_MATCH{Attempt::Kind::no_match};
constexpr Attempt NEED_MORE{Attempt::Kind::need_more};

constexpr std::string_view INLINE_TYPE = "inlineStr";

}  // namespace

void append_shared_cell(std::string& out, const InlineCell& cell, std::size_t index) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    out.append(cell.before_type);
    out.push_back('s');
    out.append(cell.after_type);
    out.append("><v>");
    out.append(digits, end);
    out.append("</v></c>");
}

InlineCellScanner::InlineCellScanner(TextSink on_text, CellSink on_cell)
    : on_text_(std::move(on_text)), on_cell_(std::move(on_cell)) {}

// Every cell starts "<c" and a blank; most of a sheet is numeric cells, so the search for the
// pair must be fast and the test of a cell's start tag cheap.
std::size_t InlineCellScanner::find_candidate(std::string_view text, std::size_t from) const {
    return detail::find_pair(text, from, '<', 'c');
}

detail::Attempt InlineCellScanner::try_match(std::string_view s, std::size_t at) {
    const std::size_t n = s.size();
    if (at + 2 >= n) return NEED_MORE;
    if (!is_xml_space(s[at + 2])) return NO_MATCH;  // <col>, <cfRule>, …

    // Cheap test first, as most cells hold numbers: the content must open "<is><t". No value of
    // a cell's attributes (reference, style, type, metadata indices) can hold a '>', so the
    // first one ends the start tag.
    std::size_t gt = at + 3;
    while (gt < n && s[gt] != '>') ++gt;
    if (gt == n) return NEED_MORE;
    const Attempt content = literal_at(s, gt + 1, "<is><t");
    if (content.kind != Attempt::Kind::matched) return content;

    std::size_t type_begin = std::string_view::npos;
    std::size_t type_end = 0;
    const detail::StartTag tag = detail::read_start_tag(
        s, at + 2, [&](std::string_view name, std::size_t begin, std::size_t end) {
            if (name.size() == 1 && name[0] == 't') {
                type_begin = begin;
                type_end = end;
            }
        });
    if (tag.kind != Attempt::Kind::matched || tag.close != gt || tag.self_closing ||
        type_begin == std::string_view::npos ||
        s.substr(type_begin, type_end - type_begin) != INLINE_TYPE) {
        return NO_MATCH;
    }

    // The content: exactly <is><t …>text</t></is>, or an empty <t/>.
    std::size_t i = gt + 1 + content.length;
    if (i == n) return NEED_MORE;
    if (s[i] != '>' && s[i] != '/' && !is_xml_space(s[i])) return NO_MATCH;  // <tx…>
    const std::size_t t_close = s[i] == '>' ? i : find_char(s, i, '>');
    if (t_close == std::string_view::npos) return NEED_MORE;
    std::string_view text;
    std::string_view closing = "</is></c>";
    i = t_close + 1;
    if (s[t_close - 1] != '/') {
        const std::size_t text_end = find_char(s, i, '<');
        if (text_end == std::string_view::npos) return NEED_MORE;
        text = s.substr(i, text_end - i);
        i = text_end;
        closing = "</t></is></c>";
    }
    const Attempt part = literal_at(s, i, closing);
    if (part.kind != Attempt::Kind::matched) return part;
    i += part.length;

    cell_.before_type = s.substr(at, type_begin - at);
    cell_.after_type = s.substr(type_end, tag.close - type_end);
    cell_.text = text;
    return {Attempt::Kind::matched, i - at};
}

}  // namespace package
