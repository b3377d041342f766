// Finds elements in XML text that arrives in chunks of any size: an element cut by a chunk
// boundary is held back until the following chunk completes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace package::detail {

/// What a matcher found at a candidate position.
struct Attempt {
    enum class Kind { no_match, need_more, matched };
    Kind kind = Kind::no_match;
    std::size_t length = 0;  ///< bytes of the match when matched
};

/// Drives a matcher over chunked text: the text between matches goes to on_text() in order,
/// each match to on_match(). Derived classes say where a match may start and what it is.
class ChunkedScanner {
public:
    virtual ~ChunkedScanner() = default;

    /// Scans the next piece of the text; a match that it leaves unfinished waits for more.
    void feed(std::string_view chunk);

    /// Ends the text: a candidate still unfinished is plain text after all.
    void finish();

protected:
    /// First position at or after `from` where a match may begin (also one cut off by the end
    /// of `text`), or npos.
    virtual std::size_t find_candidate(std::string_view text, std::size_t from) const = 0;

    /// Tries a match at `at`; on success the matcher keeps what on_match() needs, which may
    /// refer into `text`.
    virtual Attempt try_match(std::string_view text, std::size_t at) = 0;

    /// The match of the last successful try_match().
    virtual void on_match() = 0;

    /// Text between matches, in order; never empty.
    virtual void on_text(std::string_view text) = 0;

private:
    std::size_t scan(std::string_view text, bool final);

    std::string carry_;  ///< unfinished candidate and what follows it
};

/// Whether a literal lies at `at` of `text`: no_match, need_more (a prefix of it ends the
/// text) or matched with its length.
Attempt literal_at(std::string_view text, std::size_t at, std::string_view literal) noexcept;

/// XML whitespace.
constexpr bool is_xml_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Position of `c` in `text` at or after `from`, or npos (memchr speed).
std::size_t find_char(std::string_view text, std::size_t from, char c) noexcept;

/// Position of the first `first` followed by `second` at or after `from`, or of a `first` that
/// ends the text (the pair may continue in the next chunk), or npos. Eight bytes per step.
std::size_t find_pair(std::string_view text, std::size_t from, char first, char second) noexcept;

/// Where a start tag ends: `close` is the position of its '>'.
struct StartTag {
    Attempt::Kind kind = Attempt::Kind::no_match;
    std::size_t close = 0;
    bool self_closing = false;  ///< ends "/>"
};

/// Reads the attributes of a start tag from `i`, just after the element name, calling
/// on_attribute(name, value_begin, value_end) for each (positions in `s`); no_match for
/// markup that is not a well-formed start tag.
template <class OnAttribute>
StartTag read_start_tag(std::string_view s, std::size_t i, OnAttribute&& on_attribute) {
    constexpr StartTag NEED_MORE{Attempt::Kind::need_more};
    const std::size_t n = s.size();
    if (i == n) return NEED_MORE;
    if (!is_xml_space(s[i]) && s[i] != '>' && s[i] != '/') return {};
    for (;;) {
        while (i < n && is_xml_space(s[i])) ++i;
        if (i == n) return NEED_MORE;
        if (s[i] == '>') return {Attempt::Kind::matched, i, false};
        if (s[i] == '/') {
            if (i + 1 == n) return NEED_MORE;
            if (s[i + 1] != '>') return {};
            return {Attempt::Kind::matched, i + 1, true};
        }
        const std::size_t name_begin = i;
        while (i < n && !is_xml_space(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/') ++i;
        if (i == n) return NEED_MORE;
        const std::string_view name = s.substr(name_begin, i - name_begin);
        while (i < n && is_xml_space(s[i])) ++i;
        if (i == n) return NEED_MORE;
        if (name.empty() || s[i] != '=') return {};
        ++i;
        while (i < n && is_xml_space(s[i])) ++i;
        if (i == n) return NEED_MORE;
        if (s[i] != '"' && s[i] != '\'') return {};
        // Values are short (a cell reference, a style number): a plain loop beats memchr.
        const char quote = s[i];
        const std::size_t value_begin = ++i;
        while (i < n && s[i] != quote) ++i;
        if (i == n) return NEED_MORE;
        const std::size_t value_end = i;
        on_attribute(name, value_begin, value_end);
        i = value_end + 1;
        if (i == n) return NEED_MORE;
        if (!is_xml_space(s[i]) && s[i] != '>' && s[i] != '/') return {};
    }
}

}  // namespace package::detail
