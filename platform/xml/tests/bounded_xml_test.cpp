/*
 * Checks the pre-scan and the bounded parser. Cases cover nesting at and past the default depth of
 * 32, self-closing tags, tags hidden in comments and CDATA, quoted '>' characters, each kind of
 * unclosed construct, document type declarations, malformed input and the node cap. The pre-scan
 * table runs as one parameterised test, and each case's name becomes its test name.
 */
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"

#include "platform/xml/bounded_xml.hpp"

namespace {

using vask_base::testing::printable;

// Each opening `<a>` is 3 characters, so index depth * 3 falls just inside the innermost element,
// which is where the self-closing cases insert `<b/>`.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

struct PrescanCase {
    const char* name;
    std::string text;
    bool accepted;
};

// gtest calls this to show a parameter, and only the case's name is printed.
void PrintTo(const PrescanCase& c, std::ostream* out)
{
    *out << printable(c.name);
}

class Prescan : public ::testing::TestWithParam<PrescanCase> {};

TEST_P(Prescan, CountsNestingAndFindsUnclosedConstructs)
{
    EXPECT_EQ(vask_xml::prescan(GetParam().text).has_value(), GetParam().accepted) << GetParam().name;
}

// nested(32) fits the default depth limit and nested(33) passes it. A `<b/>` inside nested(32)
// would sit at depth 33, but self-closing tags never raise the depth, so it is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, Prescan,
    ::testing::Values(PrescanCase{"depth 32", nested(32), true}, PrescanCase{"depth 33", nested(33), false},
                      PrescanCase{"self-closing tags do not nest", nested(31).insert(31 * 3, "<b/>"), true},
                      PrescanCase{"self-closing at depth 33 does not count",
                                  nested(32).insert(32 * 3, "<b/>"), true},
                      PrescanCase{"tags inside a comment", "<r><!--" + nested(40) + "--></r>", true},
                      PrescanCase{"tags inside CDATA", "<r><![CDATA[" + nested(40) + "]]></r>", true},
                      PrescanCase{"quoted '>' in an attribute", "<r a='>'><s b=\"/>\">x</s></r>", true},
                      PrescanCase{"processing instruction", "<?xml version=\"1.0\"?><r/>", true},
                      PrescanCase{"unclosed comment", "<r><!-- </r>", false},
                      PrescanCase{"unclosed CDATA", "<r><![CDATA[ </r>", false},
                      PrescanCase{"unclosed processing instruction", "<?xml <r/>", false},
                      PrescanCase{"unclosed declaration", "<!DOCTYPE r", false},
                      PrescanCase{"unclosed start tag", "<r a='x", false},
                      PrescanCase{"unclosed quote", "<r a='x>", false},
                      PrescanCase{"unclosed end tag", "<r></r", false},
                      PrescanCase{"closing without opening", "</r>", false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', as "depth 32" becomes "depth_32".
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ParseBounded, ReadsAWellFormedDocument)
{
    auto doc = vask_xml::parse_bounded("<D:multistatus xmlns:D=\"DAV:\"><D:response/></D:multistatus>");
    ASSERT_TRUE(doc) << doc.error();
    auto root = (*doc)->document_element();
    EXPECT_EQ(vask_xml::local_name(root), "multistatus");
    EXPECT_EQ(vask_xml::local_name(root.first_child()), "response");
}

TEST(ParseBounded, RefusesDocumentTypeDeclarations)
{
    // The second declaration defines nested entities; refusing any declaration means they are
    // never expanded.
    EXPECT_FALSE(vask_xml::parse_bounded("<!DOCTYPE r><r/>"));
    EXPECT_FALSE(vask_xml::parse_bounded(
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>"));
}

TEST(ParseBounded, RefusesMalformedXml)
{
    EXPECT_FALSE(vask_xml::parse_bounded("<r><s></r></s>"));
    // Neither an empty string nor text without an element is a document, so the parser itself
    // refuses both.
    EXPECT_FALSE(vask_xml::parse_bounded(""));
    EXPECT_FALSE(vask_xml::parse_bounded("text only"));
}

TEST(ParseBounded, CapsTheNodeCount)
{
    std::string text = "<r>";
    for (int i = 0; i < 10; ++i)
        text += "<a>x</a>";
    text += "</r>";
    // The tree holds the root, 10 `a` elements and 10 text nodes, 21 in all, so a cap of 21 passes
    // and 20 fails. The pre-scan counts only the 11 elements, so its cap of 10 fails.
    EXPECT_TRUE(vask_xml::parse_bounded(text, {.max_depth = 32, .max_nodes = 21}));
    EXPECT_FALSE(vask_xml::parse_bounded(text, {.max_depth = 32, .max_nodes = 20}));
    // The pre-scan stops counting elements before the tree is built.
    EXPECT_FALSE(vask_xml::prescan(text, {.max_depth = 32, .max_nodes = 10}));
}

} // namespace
