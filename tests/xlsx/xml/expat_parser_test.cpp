// The expat owner and its piece feeder, which every streaming reader of a part goes through.
#include "xlsx/xml/expat_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using xlsx::detail::ExpatParser;
using xlsx::detail::PieceFeeder;

struct Bite {
    std::string text;
    bool last;
    bool operator==(const Bite&) const = default;
};

void PrintTo(const Bite& bite, std::ostream* out) {
    *out << '"' << bite.text << '"' << (bite.last ? " (last)" : "");
}

std::vector<Bite> bites_of(const std::vector<std::string>& pieces) {
    std::vector<Bite> bites;
    PieceFeeder feeder([&](std::string_view bite, bool last) {
        bites.push_back({std::string(bite), last});
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) feeder.feed(pieces[i], i + 1 == pieces.size());
    return bites;
}

// Whatever the pieces, every bite but the last ends right after a '>', and the bites hold the
// part as it was given.
TEST(PieceFeeder, BitesEndAfterATagWhateverThePieces) {
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<Bite> bites;
    } cases[] = {
        {"one piece", {"<a>text</a>"}, {{"<a>text</a>", true}}},
        {"a tag cut in two",
         {"<a>te", "xt</a><b", "/>", ""},
         {{"<a>", false}, {"text</a>", false}, {"<b/>", false}, {"", true}}},
        {"a piece without '>' waits",
         {"<a>", "te", "xt", "</a>"},
         {{"<a>", false}, {"text</a>", true}}},
        {"the end comes with the last piece", {"<a/>", "tail"}, {{"<a/>", false}, {"tail", true}}},
        {"an empty part", {""}, {{"", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bites_of(c.pieces), c.bites);
    }
}

TEST(PieceFeeder, LongPiecesGoInBitesAndLongTextIsNotHeldWhole) {
    // A piece of three bites' length goes in bites, the last ending after its '>'.
    const std::string long_text(2 * PieceFeeder::BITE_BYTES + 100, 'x');
    const std::vector<Bite> bites = bites_of({"<a>" + long_text + "</a>", ""});
    ASSERT_EQ(bites.size(), 4u);
    EXPECT_EQ(bites[0].text.size(), PieceFeeder::BITE_BYTES);
    EXPECT_EQ(bites[1].text.size(), PieceFeeder::BITE_BYTES);
    EXPECT_EQ(bites[2].text, std::string(103, 'x') + "</a>");
    EXPECT_EQ(bites[3], (Bite{"", true}));

    // Text without a '>' is handed on once more of it is held than PIECE_STRETCH_MAX.
    std::vector<Bite> stretch;
    PieceFeeder feeder([&](std::string_view bite, bool last) {
        stretch.push_back({std::string(bite), last});
    });
    const std::string chunk(xlsx::detail::PIECE_STRETCH_MAX / 2, 'y');
    feeder.feed("<a>", false);
    feeder.feed(chunk, false);
    feeder.feed(chunk, false);
    EXPECT_TRUE(feeder.holding());
    EXPECT_EQ(stretch.size(), 1u);
    feeder.feed("y", false);
    EXPECT_FALSE(feeder.holding());
    std::size_t handed = 0;
    for (const Bite& bite : stretch) handed += bite.text.size();
    EXPECT_EQ(handed, 3 + xlsx::detail::PIECE_STRETCH_MAX + 1);
}

// A tag of megabytes (a long name or attribute value, a comment) goes on in stretches that
// double, so that expat, which scans an unfinished token again whenever more of it comes, scans
// it a few times and not once per bite: in 64 KB bites a 100 MB name took minutes. So it does in
// pieces of any size, and in a part given whole.
TEST(PieceFeeder, ALongTagGoesOnInStretchesThatDouble) {
    const std::size_t name_bytes = 16 * xlsx::detail::PIECE_STRETCH_MAX;
    const std::string part = "<a><b" + std::string(name_bytes, 'n') + "/><c/></a>";
    for (const std::size_t piece_bytes : {std::size_t{4096}, std::size_t{1} << 18, part.size()}) {
        SCOPED_TRACE(piece_bytes);
        std::vector<std::size_t> sizes;
        std::string handed;
        PieceFeeder feeder([&](std::string_view bite, bool) {
            sizes.push_back(bite.size());
            handed += bite;
        });
        for (std::size_t at = 0; at < part.size(); at += piece_bytes)
            feeder.feed(std::string_view(part).substr(at, piece_bytes),
                        at + piece_bytes >= part.size());
        EXPECT_EQ(handed, part);
        // The name's 16 MiB in stretches of 1, 2, 4 and 8 MiB and the rest of it: a handful of
        // bites, each (but the last two) at least twice the one before.
        ASSERT_LE(sizes.size(), 8u);
        std::size_t tag_bites = 0;
        for (const std::size_t size : sizes)
            tag_bites += size > xlsx::detail::PIECE_STRETCH_MAX ? 1 : 0;
        EXPECT_GE(tag_bites, 3u);
    }
    // Text as long is still handed on in bites, never held whole.
    const std::vector<Bite> text = bites_of({"<a>" + std::string(name_bytes, 't'), "</a>"});
    for (const Bite& bite : text) EXPECT_LE(bite.text.size(), PieceFeeder::BITE_BYTES + 4);
}

TEST(ExpatParser, AFailureInAHandlerStopsTheParserAndReachesTheCaller) {
    struct Reader {
        ExpatParser expat;
        int elements = 0;
    } reader;
    reader.expat.set_user_data(&reader);
    reader.expat.on_elements(
        [](void* data, const char* name, const char**) {
            auto& self = *static_cast<Reader*>(data);
            self.expat.guard([&] {
                ++self.elements;
                if (std::string_view(name) == "bad") throw std::invalid_argument("bad element");
            });
        },
        nullptr);
    EXPECT_TRUE(reader.expat.parse("<root><a/>", false));
    try {
        reader.expat.parse("<bad/><c/><d/></root>", true);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad element");
    }
    EXPECT_EQ(reader.elements, 3);  // root, a and bad; none after the failure
}

// Every handler a reader sets reaches expat's events with the reader as user data, and text
// goes unreported while no text handler is set, as the row readers switch it on and off.
TEST(ExpatParser, HandlersSetThroughTheOwnerSeeTheirEvents) {
    struct Reader {
        ExpatParser expat;
        std::vector<std::string> events;
        static Reader& of(void* data) { return *static_cast<Reader*>(data); }
        static void text(void* data, const char* text, int length) {
            of(data).events.push_back("text " +
                                      std::string(text, static_cast<std::size_t>(length)));
        }
    } reader;
    reader.expat.set_user_data(&reader);
    reader.expat.on_declaration([](void* data, const char* version, const char* encoding, int) {
        Reader::of(data).events.push_back(std::string("declaration ") + version + " " +
                                          (encoding != nullptr ? encoding : "none"));
    });
    reader.expat.on_elements(
        [](void* data, const char* name, const char** attributes) {
            Reader& self = Reader::of(data);
            std::string event = std::string("start ") + name;
            for (const char** a = attributes; *a != nullptr; a += 2)
                event += std::string(" ") + a[0] + "=" + a[1];
            self.events.push_back(event);
            // Only the text of <v> is wanted.
            if (std::string_view(name) == "v") self.expat.on_text(&Reader::text);
        },
        [](void* data, const char* name) {
            Reader& self = Reader::of(data);
            self.events.push_back(std::string("end ") + name);
            if (std::string_view(name) == "v") self.expat.on_text(nullptr);
        });
    ASSERT_TRUE(reader.expat.parse(
        R"(<?xml version="1.0" encoding="UTF-8"?><c r="A1" t="n">skipped<v>4&amp;2</v></c>)",
        true));
    const std::vector<std::string> expected = {"declaration 1.0 UTF-8",
                                               "start c r=A1 t=n",
                                               "start v",
                                               "text 4",
                                               "text &",
                                               "text 2",
                                               "end v",
                                               "end c"};
    EXPECT_EQ(reader.events, expected);

    // A document type declaration reaches its handler before any element.
    struct Seen {
        ExpatParser expat;
        std::string name;
    } seen;
    seen.expat.set_user_data(&seen);
    seen.expat.on_document_type([](void* data, const char* name, const char*, const char*, int) {
        auto& self = *static_cast<Seen*>(data);
        self.name = name;
        self.expat.stop();
    });
    EXPECT_FALSE(seen.expat.parse("<!DOCTYPE worksheet [<!ENTITY e \"x\">]><worksheet/>", true));
    EXPECT_TRUE(seen.expat.aborted());
    EXPECT_EQ(seen.name, "worksheet");
}

TEST(ExpatParser, RefusalsTellWhereAndWhat) {
    // An empty document has no position (the caller's own), or byte 0 in later expat releases:
    // Debian's expat 2.5.0-1+deb12u6, which the Windows build is made from, gives 0.
    const struct {
        const char* xml;
        std::uint64_t byte;
        std::uint64_t or_byte;
        bool aborted;
        const char* text;
    } cases[] = {
        {"<a><b></a>", 8, 8, false, "mismatched tag"},
        {"<a/>junk", 4, 4, false, "junk after document element"},
        {"", 99, 0, false, "no element found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        ExpatParser expat;
        EXPECT_FALSE(expat.parse(c.xml, true));
        const std::uint64_t byte = expat.byte_index(99);
        EXPECT_TRUE(byte == c.byte || byte == c.or_byte) << byte;
        EXPECT_EQ(expat.aborted(), c.aborted);
        EXPECT_EQ(expat.error_text(), c.text);
    }
    // stop() ends the parse as aborted, without an exception.
    ExpatParser expat;
    expat.set_user_data(&expat);
    expat.on_elements(
        [](void* data, const char*, const char**) { static_cast<ExpatParser*>(data)->stop(); },
        nullptr);
    EXPECT_FALSE(expat.parse("<a/>", true));
    EXPECT_TRUE(expat.aborted());
}

namespace tokens {

using xlsx::detail::TOKEN_BYTES_MAX;

struct Outcome {
    bool parsed;
    std::uint64_t byte;
    std::string text;
};

// Parses `part` in pieces of `piece_bytes` (0: given whole), through a feeder or (`direct`)
// straight into the parser.
Outcome parse_part(const std::string& part, std::size_t piece_bytes, bool direct) {
    ExpatParser expat;
    bool parsed = true;
    PieceFeeder feeder(
        [&](std::string_view bite, bool last) {
            if (parsed) parsed = expat.parse(bite, last);
        },
        &expat);
    const auto give = [&](std::string_view piece, bool last) {
        if (!direct) return feeder.feed(piece, last);
        if (parsed) parsed = expat.parse(piece, last);
    };
    if (piece_bytes == 0) piece_bytes = part.size();
    for (std::size_t at = 0; at < part.size(); at += piece_bytes)
        give(std::string_view(part).substr(at, piece_bytes), at + piece_bytes >= part.size());
    return {parsed, parsed ? 0 : expat.byte_index(0), parsed ? "" : expat.error_text()};
}

// A token of `bytes` bytes (a tag with its name and attributes, a comment, a processing
// instruction) after "<a>"; `gt` puts a '>' into its inside every 1000 bytes, where the feeder
// cuts its bites.
std::string token(const std::string& kind, std::size_t bytes, bool gt) {
    const auto filler = [&](std::size_t n, char c) {
        std::string s(n, c);
        if (gt)
            for (std::size_t i = 500; i < n; i += 1000) s[i] = '>';
        return s;
    };
    if (kind == "name") return "<b" + std::string(bytes - 4, 'n') + "/>";
    if (kind == "attribute value") return "<b v='" + filler(bytes - 9, 'v') + "'/>";
    if (kind == "comment") return "<!--" + filler(bytes - 7, 'c') + "-->";
    return "<?pi " + filler(bytes - 7, 'p') + "?>";  // a processing instruction
}

}  // namespace tokens

// expat holds a token whole until its end: one longer than TOKEN_BYTES_MAX is refused, naming
// where it starts, and one of the cap's length is read, however the part is cut into pieces.
TEST(ExpatParser, ATokenLongerThanTheCapIsRefusedWhereverThePiecesEnd) {
    using namespace tokens;
    const struct {
        const char* kind;
        bool gt;
    } kinds[] = {{"name", false},    {"attribute value", false}, {"attribute value", true},
                 {"comment", false}, {"comment", true},          {"processing instruction", false}};
    const struct {
        const char* how;
        std::size_t piece_bytes;
        bool direct;
    } feedings[] = {{"whole", 0, false},
                    {"in 64 KB pieces", 64 * 1024, false},
                    {"in odd pieces", 3'000'001, false},
                    {"in one bite, without the feeder", 0, true},
                    {"in odd bites, without the feeder", 3'000'001, true}};
    for (const auto& kind : kinds) {
        for (const std::uint64_t bytes : {TOKEN_BYTES_MAX, TOKEN_BYTES_MAX + 1}) {
            const std::string part = "<a>" + token(kind.kind, bytes, kind.gt) + "</a>";
            for (const auto& feeding : feedings) {
                SCOPED_TRACE(std::string(kind.kind) + (kind.gt ? " with '>'" : "") + ", " +
                             std::to_string(bytes) + " bytes, " + feeding.how);
                const Outcome outcome = parse_part(part, feeding.piece_bytes, feeding.direct);
                if (bytes == TOKEN_BYTES_MAX) {
                    EXPECT_TRUE(outcome.parsed) << outcome.text;
                } else {
                    EXPECT_FALSE(outcome.parsed);
                    EXPECT_EQ(outcome.byte, 3u);
                    EXPECT_EQ(outcome.text,
                              "an XML token (name, attribute value, comment or the like) longer "
                              "than 16 MiB");
                }
            }
        }
    }
}

// A long token with '>' inside (a comment, an attribute value), which the feeder cannot tell
// from text, goes on in bites that grow with what expat holds of it, not in one bite per '>' or
// per 64 KB, each of which expat would scan again from the token's start.
TEST(PieceFeeder, BitesGrowWhileTheParserHoldsALongToken) {
    using namespace tokens;
    const std::string part = "<a>" + token("comment", TOKEN_BYTES_MAX - 1, true) + "</a>";
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "in 64 KB pieces");
        ExpatParser expat;
        std::size_t bites = 0;
        bool parsed = true;
        PieceFeeder feeder(
            [&](std::string_view bite, bool last) {
                ++bites;
                parsed = parsed && expat.parse(bite, last);
            },
            &expat);
        const std::size_t piece_bytes = whole ? part.size() : 64 * 1024;
        for (std::size_t at = 0; at < part.size(); at += piece_bytes)
            feeder.feed(std::string_view(part).substr(at, piece_bytes),
                        at + piece_bytes >= part.size());
        EXPECT_TRUE(parsed);
        // 16 bites of 64 KB up to the first MiB, then about one per doubling (whole: one per MiB
        // piece the part is given in, and the rest of each at once).
        EXPECT_LE(bites, 40u);
    }
}

// Text and CDATA come from expat in pieces, so they are read at any length; so is a part of
// many tokens each under the cap.
TEST(ExpatParser, TextOfAnyLengthIsNotCapped) {
    using namespace tokens;
    const std::string long_text(TOKEN_BYTES_MAX + TOKEN_BYTES_MAX / 2, 't');
    const std::string under = token("comment", TOKEN_BYTES_MAX / 2, true);
    const std::string parts[] = {"<a>" + long_text + "</a>", "<a><![CDATA[" + long_text + "]]></a>",
                                 "<a>" + under + under + under + "</a>"};
    for (const std::string& part : parts) {
        for (const std::size_t piece_bytes : {std::size_t{0}, std::size_t{64 * 1024}}) {
            SCOPED_TRACE(part.substr(0, 12) + ", pieces of " + std::to_string(piece_bytes));
            const Outcome outcome = parse_part(part, piece_bytes, false);
            EXPECT_TRUE(outcome.parsed) << outcome.text << " at " << outcome.byte;
        }
        EXPECT_TRUE(parse_part(part, 0, true).parsed);
    }
}

}  // namespace
