// The one owner of expat parsers: every streaming reader of a part (the well-formedness check,
// the shared strings, the worksheet loader and the row reader) parses through it, its handlers
// guarded alike and its pieces fed alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace xlsx::detail {

/// Where a piece of a part fed to expat may end: right after the last '>' of `xml` (0: it has
/// none). expat names some faults by where its pieces end (the encoding it guesses from a part's
/// first bytes, a name that a piece's end cuts after the root element); in pieces that end right
/// after a '>' it names the same fault at the same byte however they are cut, so every reader
/// feeds it so (PieceFeeder). A stretch of more than PIECE_STRETCH_MAX bytes without a '>' is cut
/// anywhere: text in bites, so that no part makes a reader hold it whole; a tag that long (a
/// name or value of megabytes) in stretches that double, so that expat scans it in linear time.
std::size_t piece_end_after_tag(std::string_view xml) noexcept;
inline constexpr std::size_t PIECE_STRETCH_MAX = 1 << 20;

/// The most bytes expat may hold of one unfinished token (a tag with its names and attribute
/// values, a comment, a processing instruction): expat keeps a token whole until its end, so a
/// part of a 1.5 GiB comment would take as much memory. Far above any real part (a cell's text is
/// at most 32,767 characters, and text comes in pieces anyway; the longest attributes are range
/// lists of some KB).
inline constexpr std::uint64_t TOKEN_BYTES_MAX = std::uint64_t{16} << 20;

/// One expat parser, created on construction and freed on destruction. A reader sets its
/// handlers here, plain C functions that expat calls with the reader as user data (no wrapper
/// between expat and a handler: the row readers call them for every cell); each handler runs its
/// work through guard(). Names and texts come as UTF-8, attributes as a null-ended list of name
/// and value pairs.
class ExpatParser {
public:
    enum class Names {
        plain,       ///< names as written, with their prefixes
        namespaces,  ///< names as "{uri}\x01{local}", prefixes checked by expat
    };

    using StartHandler = void (*)(void* user, const char* name, const char** attributes);
    using EndHandler = void (*)(void* user, const char* name);
    /// A piece of character data: one text may come in several pieces.
    using TextHandler = void (*)(void* user, const char* text, int length);
    /// The XML declaration; `encoding` is nullptr when it names none.
    using DeclarationHandler = void (*)(void* user, const char* version, const char* encoding,
                                        int standalone);
    /// The start of a document type declaration.
    using DocumentTypeHandler = void (*)(void* user, const char* name, const char* system_id,
                                         const char* public_id, int has_internal_subset);

    /// Throws std::bad_alloc when expat cannot make a parser.
    explicit ExpatParser(Names names = Names::plain);
    ~ExpatParser();
    ExpatParser(const ExpatParser&) = delete;
    ExpatParser& operator=(const ExpatParser&) = delete;

    /// What every handler is called with.
    void set_user_data(void* user) noexcept;
    /// The handlers of start and end tags (an empty element calls both).
    void on_elements(StartHandler start, EndHandler end) noexcept;
    /// The handler of character data; nullptr: expat skips character data unreported, which a
    /// reader that wants only some texts sets as it enters and leaves them. Inline, straight into
    /// expat: the row readers set it twice for every cell.
    void on_text(TextHandler text) noexcept { set_text_handler_(parser_, text); }
    void on_declaration(DeclarationHandler declaration) noexcept;
    void on_document_type(DocumentTypeHandler document_type) noexcept;

    /// Runs a handler's work. Exceptions must not cross expat's C frames: one that `work` throws
    /// is parked and the parser stopped, and parse() rethrows it once expat has returned. After
    /// a failure, later handlers do nothing.
    template <typename F>
    void guard(F&& work) noexcept {
        if (failure_) return;
        try {
            work();
        } catch (...) {
            park(std::current_exception());
        }
    }
    /// Stops the parser, as a failure would, without one: parse() then returns false with the
    /// error "aborted" (XML_ERROR_ABORTED).
    void stop() noexcept;

    /// Parses one bite of the part; `last` ends the document. Rethrows a failure that a handler
    /// parked; returns false when expat refuses the XML, and when the part holds a token longer
    /// than TOKEN_BYTES_MAX, however its bites are cut (then error_text() says so, byte_index()
    /// is where the token starts, and later bites are refused).
    bool parse(std::string_view bite, bool last);

    /// Where expat stands in the part, in bytes from its start: the fault, after parse() returned
    /// false; `unknown` when expat names no position (a part that ends before its root element).
    std::uint64_t byte_index(std::uint64_t unknown) const noexcept;
    /// The length in bytes of the event that expat reports now (0 within an empty element's end).
    std::uint64_t event_bytes() const noexcept;
    /// Line and column (1-based, 0-based) where expat stands.
    std::uint64_t line() const noexcept;
    std::uint64_t column() const noexcept;
    /// The bytes of an unfinished token that expat holds after the last bite.
    std::uint64_t held_bytes() const noexcept { return held_; }
    /// True when the refusal was stop() or a handler's stop of the parser.
    bool aborted() const noexcept;
    /// expat's words for the refusal.
    std::string error_text() const;

private:
    void park(std::exception_ptr failure) noexcept;
    bool parse_call(std::string_view bite, bool last);

    XML_ParserStruct* parser_;
    /// expat's XML_SetCharacterDataHandler.
    void (*set_text_handler_)(XML_ParserStruct* parser, TextHandler text);
    std::exception_ptr failure_;
    std::uint64_t fed_ = 0;   ///< bytes given to expat so far
    std::uint64_t held_ = 0;  ///< bytes of an unfinished token that expat holds
    bool token_too_long_ = false;
};

/// Hands a part, given in pieces of any size, on in bites that end right after a '>'
/// (piece_end_after_tag) or at the part's end: what follows the last '>' of a piece waits for the
/// next, and a piece is handed on in bites of at most BITE_BYTES. expat copies what it is given
/// into a buffer of its own before parsing it: in small bites that buffer stays small and in
/// cache, where a megabyte at once would be fresh memory.
class PieceFeeder {
public:
    static constexpr std::size_t BITE_BYTES = 64 * 1024;
    using Bite = std::function<void(std::string_view bite, bool last)>;

    /// `parser`, when given, is the one the bites go to: while it holds a long token, bites wait
    /// until they are as long as what it holds (see feed()).
    explicit PieceFeeder(Bite bite, const ExpatParser* parser = nullptr)
        : bite_(std::move(bite)), parser_(parser) {}

    /// The next piece of the part; `last` ends it.
    void feed(std::string_view piece, bool last);

    /// True while a piece's end waits for the '>' of the next.
    bool holding() const noexcept { return !held_.empty() || !gathered_.empty(); }

private:
    bool parser_holds_long_token() const noexcept;
    void feed_now(std::string_view piece, bool last);
    void hold(std::string_view rest);
    void in_bites(std::string_view piece, bool last, std::size_t bite_bytes);

    Bite bite_;
    const ExpatParser* parser_;
    std::string gathered_;  ///< pieces that wait while the parser holds a long token
    std::string held_;      ///< the end of the last piece, after its last '>'
    bool in_tag_ = false;   ///< whether what was held since the last '>' holds a '<'
    /// Bytes held before they go on; doubled for each stretch of one tag that goes on.
    std::size_t stretch_limit_ = PIECE_STRETCH_MAX;
};

}  // namespace xlsx::detail
