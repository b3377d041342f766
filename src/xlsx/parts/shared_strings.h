// The shared-string part: the texts that cells of type "s" refer to by index, read from a
// package and written into a new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

/// Item texts in order; rich-text runs are joined into plain text, phonetic runs skipped. Texts
/// stay as stored ("_x000D_" escapes included), so a text written back reads the same.
/// Throws FormatError naming `part_name` on malformed XML and on a document type declaration.
std::vector<std::string> parse_shared_strings(std::string_view xml, const std::string& part_name);

/// One item of a shared-string part as a workbook keeps it.
struct SharedStringItem {
    std::string text;  ///< as parse_shared_strings() gives it
    /// The item's content as read (escaped XML, elements without prefixes), when it holds more
    /// than its one `<t>`: rich-text runs `<r>`, phonetic runs `<rPh>`, `<phoneticPr>`. Empty for
    /// a plain item, and for one whose content names attributes of another namespace, which
    /// goes back as its text.
    std::string runs;
};

/// The items in order, each with its content where it holds runs; fails as
/// parse_shared_strings() does.
std::vector<SharedStringItem> read_shared_string_items(std::string_view xml,
                                                       const std::string& part_name);

namespace detail {

/// Records the content of a text with runs as SharedStringItem::runs holds it, from a parser's
/// events below the element that holds it: an item's `<si>` or an inline string's `<is>` (the
/// same content, CT_Rst). Elements are recorded under their local names, namespace declarations
/// left out, as the part that takes the content writes it under the main namespace.
class TextContent {
public:
    /// An element opens inside the text's element (`<r>`, `<t>`, `<rPr>`, ...).
    void start(const char* name, const char* const* attributes);
    /// The element opened last inside closes.
    void end(const char* name);
    /// Character data inside.
    void text(std::string_view chunk);
    /// The content recorded, when it holds more than its one `<t>` and no attribute of another
    /// namespace (which the content could not carry on its own); empty otherwise. Starts anew.
    std::string take();

private:
    void close_start_tag();

    std::string xml_;
    int depth_ = 0;
    int children_ = 0;         ///< child elements of the text's element so far
    bool runs_ = false;        ///< a child other than the first `<t>`
    bool unkeepable_ = false;  ///< an attribute of another namespace
    bool tag_open_ = false;    ///< the last start tag still lacks its '>'
};

}  // namespace detail

/// The start of a part of `item_count` items: the XML declaration and
/// `<sst xmlns="…" count="{item_count}" uniqueCount="{item_count}">`.
std::string shared_strings_opening(std::size_t item_count);

/// Appends one item, `<si><t xml:space="preserve">{text}</t></si>`; `text` is escaped XML.
void append_shared_string_item(std::string& out, std::string_view text);

/// Appends one item of that content (SharedStringItem::runs), `<si>{content}</si>`.
void append_shared_string_content(std::string& out, std::string_view content);

/// The end of the part.
inline constexpr std::string_view SHARED_STRINGS_CLOSING = "</sst>";

}  // namespace xlsx
