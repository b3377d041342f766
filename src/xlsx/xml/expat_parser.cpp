#include "xlsx/xml/expat_parser.h"

#include <expat.h>

#include <algorithm>
#include <new>
#include <type_traits>

namespace xlsx::detail {

// The handler types are expat's own, spelled without its headers: names in UTF-8 (no
// XML_UNICODE build) and the platform's C calling convention.
static_assert(std::is_same_v<XML_Char, char>);
static_assert(std::is_same_v<ExpatParser::StartHandler, XML_StartElementHandler>);
static_assert(std::is_same_v<ExpatParser::EndHandler, XML_EndElementHandler>);
static_assert(std::is_same_v<ExpatParser::TextHandler, XML_CharacterDataHandler>);
static_assert(std::is_same_v<ExpatParser::DeclarationHandler, XML_XmlDeclHandler>);
static_assert(std::is_same_v<ExpatParser::DocumentTypeHandler, XML_StartDoctypeDeclHandler>);
static_assert(std::is_same_v<decltype(&XML_SetCharacterDataHandler),
                             void (*)(XML_Parser, ExpatParser::TextHandler)>);

std::size_t piece_end_after_tag(std::string_view xml) noexcept {
    const std::size_t tag_end = xml.rfind('>');
    return tag_end == std::string_view::npos ? 0 : tag_end + 1;
}

ExpatParser::ExpatParser(Names names)
    : parser_(names == Names::namespaces ? XML_ParserCreateNS(nullptr, '\x01')
                                         : XML_ParserCreate(nullptr)),
      set_text_handler_(&XML_SetCharacterDataHandler) {
    if (parser_ == nullptr) throw std::bad_alloc();
#ifdef CORVENNA_EXPAT_HAS_REPARSE_DEFERRAL
    // Where expat may defer a token until enough input has come, it reports no position for the
    // token it holds, so the cap on a token's length could not see it. PieceFeeder already hands
    // a long token on in stretches that double, which is what the deferral guards against.
    XML_SetReparseDeferralEnabled(parser_, XML_FALSE);
#endif
}

ExpatParser::~ExpatParser() { XML_ParserFree(parser_); }

void ExpatParser::set_user_data(void* user) noexcept { XML_SetUserData(parser_, user); }

void ExpatParser::on_elements(StartHandler start, EndHandler end) noexcept {
    XML_SetElementHandler(parser_, start, end);
}

void ExpatParser::on_declaration(DeclarationHandler declaration) noexcept {
    XML_SetXmlDeclHandler(parser_, declaration);
}

void ExpatParser::on_document_type(DocumentTypeHandler document_type) noexcept {
    XML_SetStartDoctypeDeclHandler(parser_, document_type);
}

void ExpatParser::park(std::exception_ptr failure) noexcept {
    failure_ = std::move(failure);
    XML_StopParser(parser_, XML_FALSE);
}

void ExpatParser::stop() noexcept { XML_StopParser(parser_, XML_FALSE); }

bool ExpatParser::parse(std::string_view bite, bool last) {
    // After a call, expat stands at the start of what it keeps for the next: an unfinished token
    // (text it reports in pieces, up to the bite's end). Given at most TOKEN_BYTES_MAX bytes at a
    // time, and then only as many as take a token it holds to the cap, expat holds every longer
    // token unfinished with the cap's bytes after some call: the refusal is the same wherever the
    // part's pieces end. Only a bite that holds such a token is cut here.
    do {
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(bite.size(), TOKEN_BYTES_MAX - held_));
        if (!parse_call(bite.substr(0, size), last && size == bite.size())) return false;
        bite.remove_prefix(size);
    } while (!bite.empty());
    return true;
}

bool ExpatParser::parse_call(std::string_view bite, bool last) {
    if (token_too_long_) return false;
    const XML_Status status = XML_Parse(parser_, bite.data(), static_cast<int>(bite.size()), last);
    if (failure_) std::rethrow_exception(failure_);
    fed_ += bite.size();
    if (status != XML_STATUS_OK) return false;
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    held_ = last || at < 0 ? 0 : fed_ - static_cast<std::uint64_t>(at);
    if (held_ >= TOKEN_BYTES_MAX) {
        token_too_long_ = true;
        return false;
    }
    return true;
}

std::uint64_t ExpatParser::byte_index(std::uint64_t unknown) const noexcept {
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    return at < 0 ? unknown : static_cast<std::uint64_t>(at);
}

std::uint64_t ExpatParser::event_bytes() const noexcept {
    return static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_));
}

std::uint64_t ExpatParser::line() const noexcept { return XML_GetCurrentLineNumber(parser_); }

std::uint64_t ExpatParser::column() const noexcept { return XML_GetCurrentColumnNumber(parser_); }

bool ExpatParser::aborted() const noexcept {
    return XML_GetErrorCode(parser_) == XML_ERROR_ABORTED;
}

std::string ExpatParser::error_text() const {
    if (token_too_long_) {
        return "an XML token (name, attribute value, comment or the like) longer than " +
               std::to_string(TOKEN_BYTES_MAX >> 20) + " MiB";
    }
    return XML_ErrorString(XML_GetErrorCode(parser_));
}

bool PieceFeeder::parser_holds_long_token() const noexcept {
    return parser_ != nullptr && parser_->held_bytes() > PIECE_STRETCH_MAX;
}

void PieceFeeder::feed(std::string_view piece, bool last) {
    // A whole part given at once goes on as pieces would, so that a long token in it goes on in
    // stretches that double too rather than in bites.
    while (last && piece.size() > PIECE_STRETCH_MAX) {
        feed(piece.substr(0, PIECE_STRETCH_MAX), false);
        piece.remove_prefix(PIECE_STRETCH_MAX);
    }
    // A token with '>' inside (a comment, an attribute value) goes on in bites that end after a
    // '>' as any part does, and expat scans it again from its start at each: while expat holds
    // more than a stretch of one, pieces wait until they are as long as what it holds, so that
    // the token costs a few scans of its length.
    if (!gathered_.empty() || (!last && parser_holds_long_token())) {
        gathered_.append(piece);
        if (!last && gathered_.size() < parser_->held_bytes()) return;
        const std::string gathered = std::move(gathered_);
        gathered_.clear();
        return feed_now(gathered, last);
    }
    feed_now(piece, last);
}

void PieceFeeder::feed_now(std::string_view piece, bool last) {
    if (!held_.empty()) {
        const std::size_t tag_end = last ? piece.size() : piece.find('>');
        if (tag_end == std::string_view::npos) return hold(piece);
        const std::size_t through = last ? piece.size() : tag_end + 1;
        held_.append(piece.substr(0, through));
        piece.remove_prefix(through);
        in_bites(held_, last && piece.empty(), in_tag_ ? held_.size() : BITE_BYTES);
        held_.clear();
        in_tag_ = false;
        stretch_limit_ = PIECE_STRETCH_MAX;
        if (piece.empty()) return;
    }
    const std::size_t through = last ? piece.size() : piece_end_after_tag(piece);
    if (through > 0 || last) {
        // A tag handed on in stretches ends with its '>' here: one bite for the rest of it.
        in_bites(piece.substr(0, through), last, in_tag_ ? piece.find('>') + 1 : BITE_BYTES);
        in_tag_ = false;
        stretch_limit_ = PIECE_STRETCH_MAX;
    }
    hold(piece.substr(through));
}

void PieceFeeder::hold(std::string_view rest) {
    in_tag_ = in_tag_ || rest.find('<') != std::string_view::npos;
    held_.append(rest);
    if (held_.size() <= stretch_limit_) return;
    if (!in_tag_) {
        // Text: expat takes it as it comes.
        in_bites(held_, false, BITE_BYTES);
        held_.clear();
        return;
    }
    // Inside a tag (a name, an attribute value, a comment): expat scans an unfinished token again
    // from its start whenever more of it comes. Handed on in stretches that double, the token
    // costs a few scans of its length, not one per bite: linear time, where bites of a fixed
    // size take time that grows with the square of its length.
    in_bites(held_, false, held_.size());
    held_.clear();
    stretch_limit_ *= 2;
}

void PieceFeeder::in_bites(std::string_view piece, bool last, std::size_t bite_bytes) {
    do {
        // The rest at once while the parser holds a long token (see feed()).
        const std::string_view bite =
            piece.substr(0, parser_holds_long_token() ? piece.size() : bite_bytes);
        piece.remove_prefix(bite.size());
        bite_(bite, last && piece.empty());
    } while (!piece.empty());
}

}  // namespace xlsx::detail
