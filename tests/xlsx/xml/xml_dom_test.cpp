// The helpers every part reader shares: names compared as Excel compares them, and the refusal
// of parts that are not UTF-8 XML.
#include "xlsx/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "xlsx/errors.h"

namespace {

TEST(XmlSupport, ComparesNamesIgnoringCaseInTheScriptsOfSheetNames) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } CASES[] = {
        {"Sections", "SECTIONS", true},
        {"Sheet", "Sheet1", false},
        {"\xC3\x84rger", "\xC3\xA4RGER", true},  // Ärger, äRGER
        {"\xC3\x97", "\xC3\xB7", false},         // ×, ÷: no letters
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\x93"
         "D\xC5\xB9",
         true},  // Łódź, łÓDŹ
        {"\xC4\x8C"
         "e\xC5\xA1tina",
         "\xC4\x8D"
         "E\xC5\xA0TINA",
         true},                                                          // Čeština, čEŠTINA
        {"\xC5\xB8", "\xC3\xBF", true},                                  // Ÿ, ÿ
        {"\xC4\xB0", "i", false},                                        // İ is no capital i
        {"\xCE\xA3\xCE\xA4\xCE\x91", "\xCF\x83\xCF\x84\xCE\xB1", true},  // ΣΤΑ, στα
        {"\xD0\x9D\xD0\x90\xD0\x93\xD0\x81", "\xD0\xBD\xD0\xB0\xD0\xB3\xD1\x91", true},  // НАГЁ
        {"\xE6\x95\xB0\xE6\x8D\xAE", "\xE6\x95\xB0\xE6\x8D\xAE", true},  // 数据: no case
        {"\xE6\x95\xB0", "\xE6\x95\xB1", false},
        {"a\xC3", "A\xC3", true},  // a malformed byte is itself
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(xlsx::detail::equals_ignoring_case(c.a, c.b), c.equal);
        EXPECT_EQ(xlsx::detail::equals_ignoring_case(c.b, c.a), c.equal);
    }
}

TEST(XmlSupport, ReadsUtf8PartsOnly) {
    const struct {
        const char* what;
        std::string xml;
        std::string failure;  ///< what follows "part: ", empty when the part is read
    } CASES[] = {
        {"byte order mark and UTF-8 declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", ""},
        {"byte order mark and another encoding declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='ISO-8859-1'?><a/>",
         "the XML declaration names the encoding 'ISO-8859-1', where UTF-8 text is expected"},
        {"encoding name without quotes", "<?xml version=\"1.0\" encoding=latin1?><a/>",
         "malformed XML at byte 29: XML declaration not well-formed"},
        {"encoding that expat does not know",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
         "the XML declaration names the encoding 'windows-1252', where UTF-8 text is expected"},
        {"part that ends inside its declaration", "<?xml version=\"1.0\" encoding=\"latin1",
         "malformed XML at byte 0: unclosed token"},
        // Instructions are no declaration, whatever their target begins with or holds.
        {"instruction whose target begins with xml first",
         "<?xmlencodingfault Extension=\"xml\"?><a/>", ""},
        {"style sheet instruction naming an encoding first",
         "<?xml-stylesheet type=\"text/xsl\" encoding=\"latin1\" href=\"a.xsl\"?><a/>", ""},
        {"no element", "<?xml version=\"1.0\"?><!-- nothing -->",
         "malformed XML at byte 37: no element found"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        std::string failure;
        try {
            xlsx::detail::parse_xml(doc, c.xml, "part");
        } catch (const xlsx::FormatError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure.empty() ? "" : "part: " + c.failure);
    }
}

TEST(XmlSupport, WritesBackTheTextItRead) {
    const struct {
        const char* what;
        std::string xml;
        std::string written;  ///< empty: as read
    } CASES[] = {
        {"carriage return of text", "<a>x&#13;y<b>&#13;</b></a>", ""},
        {"carriage return of an attribute", R"(<a b="x&#13;y"/>)", ""},
        {"line ends of text", "<a>x\r\ny\rz</a>", "<a>x\ny\nz</a>"},
        {"line ends of a processing instruction", "<a><?p x\r\ny\rz?></a>", "<a><?p x\ny\nz?></a>"},
        {"line ends of a comment and CDATA", "<a><!--x\r\ny--><![CDATA[x\ry]]></a>",
         "<a><!--x\ny--><![CDATA[x\ny]]></a>"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        xlsx::detail::parse_xml(doc, c.xml, "part");
        const std::string written = xlsx::detail::serialize_xml(doc);
        EXPECT_EQ(written, c.written.empty() ? c.xml : c.written);
        pugi::xml_document again;
        xlsx::detail::parse_xml(again, written, "part");
        EXPECT_EQ(xlsx::detail::serialize_xml(again), written);
    }
}

}  // namespace
