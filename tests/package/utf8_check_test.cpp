#include "package/utf8_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::uint64_t> error_at;  ///< none: valid
};

const std::vector<Case> CASES = {
    {"ASCII longer than a word", "<c r=\"A1\" t=\"inlineStr\"><is><t>abc</t></is></c>",
     std::nullopt},
    {"two, three and four bytes",
     "\xC3\xA4 \xE2\x80\x93 \xE6\xA2\x81 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", std::nullopt},
    {"lone continuation byte", "abcdefghij\x80", 10},
    {"overlong two bytes", "ab\xC0\xAF", 2},
    {"overlong three bytes", "ab\xE0\x80\xAF", 3},
    {"overlong four bytes", "ab\xF0\x80\x80\xAF", 3},
    {"surrogate", "ab\xED\xA0\x80", 3},
    {"past U+10FFFF", "ab\xF4\x90\x80\x80", 3},
    {"byte F5", "ab\xF5\x80\x80\x80", 2},
    {"sequence cut short by ASCII",
     "\xE2\x80"
     "abcdefgh",
     2},
    {"sequence cut short by the end", "abcdefgh\xE2\x80", 10},
    {"Latin-1 text", "Tr\xE4ger", 3},
};

TEST(Utf8Check, AcceptsUtf8AndFindsTheFirstBadByteWhereverChunksEnd) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk = 1; chunk <= c.bytes.size(); ++chunk) {
            SCOPED_TRACE("chunk size " + std::to_string(chunk));
            package::Utf8Check check;
            bool ok = true;
            for (std::size_t at = 0; at < c.bytes.size() && ok; at += chunk) {
                ok = check.feed(std::string_view(c.bytes).substr(at, chunk));
            }
            ok = check.finish() && ok;
            ASSERT_EQ(ok, !c.error_at.has_value());
            if (c.error_at) {
                ASSERT_EQ(check.error_offset(), *c.error_at);
            }
        }
    }
}

}  // namespace
