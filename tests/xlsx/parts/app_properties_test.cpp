// The sheet titles of docProps/app.xml as other programs write them: the list follows removed and
// added sheets, and what it cannot make sense of is left as it was.
#include "xlsx/parts/app_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "xlsx/errors.h"

namespace {

// This is only the root's start tag, so a case has to add `</Properties>` itself. The helpers
// below rely on the vt prefix bound here.
const std::string OPEN =
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
    R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)";

// `size` goes into the attribute as given and is not derived from `variants`. A heading takes two
// variants, so a part with two headings passes 4 and one with a single heading passes 2.
std::string pairs(const std::string& variants, unsigned size) {
    return R"(<HeadingPairs><vt:vector size=")" + std::to_string(size) +
           R"(" baseType="variant">)" + variants + "</vt:vector></HeadingPairs>";
}

// A heading is a pair of variants, its name and then the number of titles that belong to it. The
// titles do not say which heading they fall under: with counts 2 and 2, the first two are
// worksheets and the next two are named ranges.
std::string heading(const std::string& name, unsigned count) {
    return "<vt:variant><vt:lpstr>" + name + "</vt:lpstr></vt:variant><vt:variant><vt:i4>" +
           std::to_string(count) + "</vt:i4></vt:variant>";
}

// Here `size` counts single titles, not pairs.
std::string titles(const std::string& lpstrs, unsigned size) {
    return R"(<TitlesOfParts><vt:vector size=")" + std::to_string(size) + R"(" baseType="lpstr">)" +
           lpstrs + "</vt:vector></TitlesOfParts>";
}

std::string lpstr(const std::string& text) { return "<vt:lpstr>" + text + "</vt:lpstr>"; }

// Removing Members from EXCEL lowers both counts from 2 to 1, because 'Members'!Print_Area goes
// with its sheet, while the heading vector keeps size 4 as both headings remain. Adding Result
// after Sections puts it behind the sheet titles and before the names, so Worksheets rises to 3
// and the titles to 5.
TEST(AppProperties, TitlesFollowTheSheets) {
    const std::string EXCEL = OPEN +
                              pairs(heading("Worksheets", 2) + heading("Named Ranges", 2), 4) +
                              titles(lpstr("Members") + lpstr("Sections") +
                                         lpstr("'Members'!Print_Area") + lpstr("Sections!Area"),
                                     4) +
                              "</Properties>";
    // A count larger than the list is cut to the titles present before it is raised: Worksheets 5
    // with one title becomes 2 after one addition, not 6. A removed title leaves the blanks around
    // it behind.
    const struct {
        const char* what;
        std::string xml;
        const char* removed;   ///< the sheet removed, or null
        const char* added;     ///< the sheet "Result" added after this one, or null
        // An empty string also demands that changed() is false, so rewriting the same bytes does
        // not pass.
        std::string expected;  ///< the part after the edit; empty: unchanged
    } CASES[] = {
        {"a sheet and the name scoped to it go", EXCEL, "Members", nullptr,
         OPEN + pairs(heading("Worksheets", 1) + heading("Named Ranges", 1), 4) +
             titles(lpstr("Sections") + lpstr("Sections!Area"), 2) + "</Properties>"},
        {"a heading left without titles goes with its count",
         OPEN + pairs(heading("Worksheets", 2) + heading("Named Ranges", 1), 4) +
             titles(lpstr("Members") + lpstr("Sections") + lpstr("'Members'!Print_Area"), 3) +
             "</Properties>",
         "Members", nullptr,
         OPEN + pairs(heading("Worksheets", 1), 2) + titles(lpstr("Sections"), 1) +
             "</Properties>"},
        {"a sheet is added after the sheets", EXCEL, nullptr, "Sections",
         OPEN + pairs(heading("Worksheets", 3) + heading("Named Ranges", 2), 4) +
             titles(lpstr("Members") + lpstr("Sections") + lpstr("Result") +
                        lpstr("'Members'!Print_Area") + lpstr("Sections!Area"),
                    5) +
             "</Properties>"},
        {"blanks between the elements, as pretty printing writes them",
         OPEN + "\n <HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">\n  <vt:variant>" +
             lpstr("Worksheets") + "</vt:variant>\n  <vt:variant>\n   <vt:i4>2</vt:i4>" +
             "</vt:variant>\n </vt:vector></HeadingPairs>\n" +
             titles("\n  " + lpstr("Members") + "\n  " + lpstr("Sections") + "\n ", 2) +
             "</Properties>",
         "Sections", nullptr,
         OPEN + "\n <HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">\n  <vt:variant>" +
             lpstr("Worksheets") + "</vt:variant>\n  <vt:variant>\n   <vt:i4>1</vt:i4>" +
             "</vt:variant>\n </vt:vector></HeadingPairs>\n" +
             titles("\n  " + lpstr("Members") + "\n  \n ", 1) + "</Properties>"},
        {"no heading pairs: nothing to follow",
         OPEN + titles(lpstr("Members"), 1) + "</Properties>", "Members", "Members", ""},
        {"titles of another type are not counted",
         OPEN + pairs(heading("Worksheets", 1), 2) +
             titles("<vt:bstr>Members</vt:bstr>" + lpstr("Sections"), 2) + "</Properties>",
         "Members", nullptr, ""},
        {"a count beyond the titles",
         OPEN + pairs(heading("Worksheets", 5), 2) + titles(lpstr("Members"), 1) + "</Properties>",
         nullptr, "Members",
         OPEN + pairs(heading("Worksheets", 2), 2) + titles(lpstr("Members") + lpstr("Result"), 2) +
             "</Properties>"},
        {"a neighbour that is not listed: nothing added", EXCEL, nullptr, "Nowhere", ""},
        {"a sheet that is not listed: nothing removed", EXCEL, "Nowhere", nullptr, ""},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        xlsx::AppProperties app(c.xml, "docProps/app.xml");
        // Removal comes first. The case without heading pairs sets both names, and neither call
        // may touch its part, although Members does stand in the titles.
        if (c.removed != nullptr) app.remove_sheet(c.removed);
        if (c.added != nullptr) app.add_sheet("Result", c.added);
        EXPECT_EQ(app.changed(), !c.expected.empty());
        EXPECT_EQ(app.serialize(), c.expected.empty() ? c.xml : c.expected);
    }
}

TEST(AppProperties, MalformedPartNamesItself) {
    try {
        // The constructor parses the part, so the mismatched end tag is reported here and no
        // further call is needed.
        xlsx::AppProperties app(OPEN + "<HeadingPairs></Properties>",
                                "book.xlsx: docProps/app.xml");
        FAIL() << "read";
    } catch (const xlsx::FormatError& error) {
        // `rfind` with position 0 matches only at the very start. The message must begin with the
        // caller's label, and the parser's detail after it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("book.xlsx: docProps/app.xml: malformed XML", 0),
                  0u)
            << error.what();
    }
}

}  // namespace
