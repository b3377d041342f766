// XML escaping, which every part writer relies on.
#include "xlsx/xml/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlEscape, EscapesMarkupAndDropsWhatXmlForbids) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
        {"line\nbreak\ttab\rcr", "line&#10;break&#9;tab&#13;cr"},
        {std::string("bell\x07null", 9) + std::string(1, '\0'), "bellnull"},
        {"M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},  // ü and € pass unchanged
        {"bad\xC3", "bad"},                                            // truncated sequence
        {"\xEF\xBF\xBEx\xED\xA0\x80y", "xy"},                          // U+FFFE and a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                      // beyond the BMP
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out = "prefix:";
        xlsx::append_xml_escaped(out, c.text);
        EXPECT_EQ(out, "prefix:" + c.expected);
    }
}

}  // namespace
