// Cases from the URL Standard's own test data (urltestdata), for the schemes this parser takes.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"

#include "platform/net/url.hpp"

namespace {

using vask_base::testing::printable;

using vask_net::Url;

struct Case {
    std::string_view input;
    std::string_view base;                // empty: no base
    std::optional<std::string_view> href; // none: the parser fails
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << printable(c.input);
}

constexpr std::string_view kOrg = "http://example.org/foo/bar";
constexpr std::string_view kWww = "http://www.example.com/test";
constexpr std::string_view kNone = "";

const Case kCases[] = {
    {"http://example\t.\norg", kOrg, "http://example.org/"},
    {"http://user:pass@foo:21/bar;par?b#c", kOrg, "http://user:pass@foo:21/bar;par?b#c"},
    {"https://test:@test", kNone, "https://test@test/"},
    {"https://:@test", kNone, "https://test/"},
    {"non-special://test:@test/x", kNone, "non-special://test@test/x"},
    {"non-special://:@test/x", kNone, "non-special://test/x"},
    {"http:foo.com", kOrg, "http://example.org/foo/foo.com"},
    {"\t   :foo.com   \n", kOrg, "http://example.org/foo/:foo.com"},
    {" foo.com  ", kOrg, "http://example.org/foo/foo.com"},
    {"a:\t foo.com", kOrg, "a: foo.com"},
    {"http://f:21/ b ? d # e ", kOrg, "http://f:21/%20b%20?%20d%20#%20e"},
    {"lolscheme:x x#x x", kNone, "lolscheme:x x#x%20x"},
    {"http://f:/c", kOrg, "http://f/c"},
    {"http://f:0/c", kOrg, "http://f:0/c"},
    {"http://f:00000000000000/c", kOrg, "http://f:0/c"},
    {"http://f:00000000000000000000080/c", kOrg, "http://f/c"},
    {"http://f:b/c", kOrg, std::nullopt},
    {"http://f: /c", kOrg, std::nullopt},
    {"http://f:\n/c", kOrg, "http://f/c"},
    {"http://f:fifty-two/c", kOrg, std::nullopt},
    {"http://f:999999/c", kOrg, std::nullopt},
    {"non-special://f:999999/c", kOrg, std::nullopt},
    {"http://f: 21 / b ? d # e ", kOrg, std::nullopt},
    {"", kOrg, "http://example.org/foo/bar"},
    {"  \t", kOrg, "http://example.org/foo/bar"},
    {":foo.com/", kOrg, "http://example.org/foo/:foo.com/"},
    {":foo.com\\", kOrg, "http://example.org/foo/:foo.com/"},
    {":", kOrg, "http://example.org/foo/:"},
    {":a", kOrg, "http://example.org/foo/:a"},
    {":/", kOrg, "http://example.org/foo/:/"},
    {":\\", kOrg, "http://example.org/foo/:/"},
    {":#", kOrg, "http://example.org/foo/:#"},
    {"#", kOrg, "http://example.org/foo/bar#"},
    {"#/", kOrg, "http://example.org/foo/bar#/"},
    {"#\\", kOrg, "http://example.org/foo/bar#\\"},
    {"#;?", kOrg, "http://example.org/foo/bar#;?"},
    {"?", kOrg, "http://example.org/foo/bar?"},
    {"/", kOrg, "http://example.org/"},
    {":23", kOrg, "http://example.org/foo/:23"},
    {"/:23", kOrg, "http://example.org/:23"},
    {"\\x", kOrg, "http://example.org/x"},
    {"\\\\x\\hello", kOrg, "http://x/hello"},
    {"::", kOrg, "http://example.org/foo/::"},
    {"::23", kOrg, "http://example.org/foo/::23"},
    {"foo://", kOrg, "foo://"},
    {"http://a:b@c:29/d", kOrg, "http://a:b@c:29/d"},
    {"http::@c:29", kOrg, "http://example.org/foo/:@c:29"},
    {"http://&a:foo(b]c@d:2/", kOrg, "http://&a:foo(b%5Dc@d:2/"},
    {"http://::@c@d:2", kOrg, "http://:%3A%40c@d:2/"},
    {"http://foo.com:b@d/", kOrg, "http://foo.com:b@d/"},
    {"http://foo.com/\\@", kOrg, "http://foo.com//@"},
    {"http:\\\\foo.com\\", kOrg, "http://foo.com/"},
    {"http:\\\\a\\b:c\\d@foo.com\\", kOrg, "http://a/b:c/d@foo.com/"},
    {"foo:/", kOrg, "foo:/"},
    {"foo:/bar.com/", kOrg, "foo:/bar.com/"},
    {"foo://///////", kOrg, "foo://///////"},
    {"foo://///////bar.com/", kOrg, "foo://///////bar.com/"},
    {"foo:////://///", kOrg, "foo:////://///"},
    {"c:/foo", kOrg, "c:/foo"},
    {"//foo/bar", kOrg, "http://foo/bar"},
    {"http://foo/path;a??e#f#g", kOrg, "http://foo/path;a??e#f#g"},
    {"http://foo/abcd?efgh?ijkl", kOrg, "http://foo/abcd?efgh?ijkl"},
    {"http://foo/abcd#foo?bar", kOrg, "http://foo/abcd#foo?bar"},
    {"[61:24:74]:98", kOrg, "http://example.org/foo/[61:24:74]:98"},
    {"http:[61:27]/:foo", kOrg, "http://example.org/foo/[61:27]/:foo"},
    {"http://[1::2]:3:4", kOrg, std::nullopt},
    {"http://2001::1", kOrg, std::nullopt},
    {"http://2001::1]", kOrg, std::nullopt},
    {"http://2001::1]:80", kOrg, std::nullopt},
    {"http://[2001::1]", kOrg, "http://[2001::1]/"},
    {"http://[::127.0.0.1]", kOrg, "http://[::7f00:1]/"},
    {"http://[0:0:0:0:0:0:13.1.68.3]", kOrg, "http://[::d01:4403]/"},
    {"http://[2001::1]:80", kOrg, "http://[2001::1]/"},
    {"http:/example.com/", kOrg, "http://example.org/example.com/"},
    {"ftp:/example.com/", kOrg, "ftp://example.com/"},
    {"https:/example.com/", kOrg, "https://example.com/"},
    {"madeupscheme:/example.com/", kOrg, "madeupscheme:/example.com/"},
    {"ftps:/example.com/", kOrg, "ftps:/example.com/"},
    {"gopher:/example.com/", kOrg, "gopher:/example.com/"},
    {"ws:/example.com/", kOrg, "ws://example.com/"},
    {"wss:/example.com/", kOrg, "wss://example.com/"},
    {"data:/example.com/", kOrg, "data:/example.com/"},
    {"http:example.com/", kOrg, "http://example.org/foo/example.com/"},
    {"ftp:example.com/", kOrg, "ftp://example.com/"},
    {"https:example.com/", kOrg, "https://example.com/"},
    {"madeupscheme:example.com/", kOrg, "madeupscheme:example.com/"},
    {"/a/b/c", kOrg, "http://example.org/a/b/c"},
    {"/a/ /c", kOrg, "http://example.org/a/%20/c"},
    {"/a%2fc", kOrg, "http://example.org/a%2fc"},
    {"/a/%2f/c", kOrg, "http://example.org/a/%2f/c"},
    {"#\xCE\xB2", kOrg, "http://example.org/foo/bar#%CE%B2"},
    {"data:text/html,test#test", kOrg, "data:text/html,test#test"},
    {"http://example.com/././foo", kNone, "http://example.com/foo"},
    {"http://example.com/./.foo", kNone, "http://example.com/.foo"},
    {"http://example.com/foo/.", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/./", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/bar/..", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/bar/../", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/..bar", kNone, "http://example.com/foo/..bar"},
    {"http://example.com/foo/bar/../ton/../../a", kNone, "http://example.com/a"},
    {"http://example.com/foo/../../..", kNone, "http://example.com/"},
    {"http://example.com/foo/../../../ton", kNone, "http://example.com/ton"},
    {"http://example.com/foo/%2e", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/%2e%2", kNone, "http://example.com/foo/%2e%2"},
    {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", kNone, "http://example.com/%2e.bar"},
    {"http://example.com////../..", kNone, "http://example.com//"},
    {"http://example.com/foo/bar//../..", kNone, "http://example.com/foo/"},
    {"http://example.com/foo/bar//..", kNone, "http://example.com/foo/bar/"},
    {"http://example.com/foo", kNone, "http://example.com/foo"},
    {"http://example.com/%20foo", kNone, "http://example.com/%20foo"},
    {"http://example.com/foo%", kNone, "http://example.com/foo%"},
    {"http://example.com/foo%2", kNone, "http://example.com/foo%2"},
    {"http://example.com/foo%2zbar", kNone, "http://example.com/foo%2zbar"},
    {"http://example.com/foo%2\xC3\x82\xC2\xA9zbar", kNone, "http://example.com/foo%2%C3%82%C2%A9zbar"},
    {"http://example.com/foo%41%7a", kNone, "http://example.com/foo%41%7a"},
    {"http://example.com/foo\t\xC2\x91%91", kNone, "http://example.com/foo%C2%91%91"},
    {"http://example.com/foo%00%51", kNone, "http://example.com/foo%00%51"},
    {"http://example.com/(%28:%3A%29)", kNone, "http://example.com/(%28:%3A%29)"},
    {"http://example.com/%3A%3a%3C%3c", kNone, "http://example.com/%3A%3a%3C%3c"},
    {"http://example.com/foo\tbar", kNone, "http://example.com/foobar"},
    {"http://example.com\\\\foo\\\\bar", kNone, "http://example.com//foo//bar"},
    {"http://example.com/@asdf%40", kNone, "http://example.com/@asdf%40"},
    {"http://example.com/\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", kNone,
     "http://example.com/%E4%BD%A0%E5%A5%BD%E4%BD%A0%E5%A5%BD"},
    {"http://example.com/\xE2\x80\xA5/foo", kNone, "http://example.com/%E2%80%A5/foo"},
    {"http://example.com/\xEF\xBB\xBF/foo", kNone, "http://example.com/%EF%BB%BF/foo"},
    {"http://example.com/\xE2\x80\xAE/foo/\xE2\x80\xAD/bar", kNone,
     "http://example.com/%E2%80%AE/foo/%E2%80%AD/bar"},
    {"http://www.google.com/foo?bar=baz#", kNone, "http://www.google.com/foo?bar=baz#"},
    {"http://www.google.com/foo?bar=baz# \xC2\xBB", kNone, "http://www.google.com/foo?bar=baz#%20%C2%BB"},
    {"data:test# \xC2\xBB", kNone, "data:test#%20%C2%BB"},
    {"http://www.google.com", kNone, "http://www.google.com/"},
    {"http://192.0x00A80001", kNone, "http://192.168.0.1/"},
    {"http://www/foo%2Ehtml", kNone, "http://www/foo%2Ehtml"},
    {"http://www/foo/%2E/html", kNone, "http://www/foo/html"},
    {"http://user:pass@/", kNone, std::nullopt},
    {"http://%25DOMAIN:foobar@foodomain.com/", kNone, "http://%25DOMAIN:foobar@foodomain.com/"},
    {"http:\\\\www.google.com\\foo", kNone, "http://www.google.com/foo"},
    {"http://foo:80/", kNone, "http://foo/"},
    {"http://foo:81/", kNone, "http://foo:81/"},
    {"httpa://foo:80/", kNone, "httpa://foo:80/"},
    {"http://foo:-80/", kNone, std::nullopt},
    {"https://foo:443/", kNone, "https://foo/"},
    {"https://foo:80/", kNone, "https://foo:80/"},
    {"ftp://foo:21/", kNone, "ftp://foo/"},
    {"ftp://foo:80/", kNone, "ftp://foo:80/"},
    {"ws://foo:80/", kNone, "ws://foo/"},
    {"ws://foo:81/", kNone, "ws://foo:81/"},
    {"ws://foo:443/", kNone, "ws://foo:443/"},
    {"wss://foo:443/", kNone, "wss://foo/"},
    {"wss://foo:80/", kNone, "wss://foo:80/"},
    {"http:@www.example.com", kNone, "http://www.example.com/"},
    {"http:/@www.example.com", kNone, "http://www.example.com/"},
    {"http://@www.example.com", kNone, "http://www.example.com/"},
    {"http:a:b@www.example.com", kNone, "http://a:b@www.example.com/"},
    {"http:/a:b@www.example.com", kNone, "http://a:b@www.example.com/"},
    {"http://a:b@www.example.com", kNone, "http://a:b@www.example.com/"},
    {"http://@pple.com", kNone, "http://pple.com/"},
    {"http::b@www.example.com", kNone, "http://:b@www.example.com/"},
    {"http:/:b@www.example.com", kNone, "http://:b@www.example.com/"},
    {"http://:b@www.example.com", kNone, "http://:b@www.example.com/"},
    {"http:/:@/www.example.com", kNone, std::nullopt},
    {"http://user@/www.example.com", kNone, std::nullopt},
    {"http:@/www.example.com", kNone, std::nullopt},
    {"http:/@/www.example.com", kNone, std::nullopt},
    {"http://@/www.example.com", kNone, std::nullopt},
    {"https:@/www.example.com", kNone, std::nullopt},
    {"http:a:b@/www.example.com", kNone, std::nullopt},
    {"http::@/www.example.com", kNone, std::nullopt},
    {"http:a:@www.example.com", kNone, "http://a@www.example.com/"},
    {"http:/a:@www.example.com", kNone, "http://a@www.example.com/"},
    {"http://a:@www.example.com", kNone, "http://a@www.example.com/"},
    {"http://www.@pple.com", kNone, "http://www.@pple.com/"},
    {"http:@:www.example.com", kNone, std::nullopt},
    {"http:/@:www.example.com", kNone, std::nullopt},
    {"http://@:www.example.com", kNone, std::nullopt},
    {"http://:@www.example.com", kNone, "http://www.example.com/"},
    {"/", kWww, "http://www.example.com/"},
    {"/test.txt", kWww, "http://www.example.com/test.txt"},
    {".", kWww, "http://www.example.com/"},
    {"..", kWww, "http://www.example.com/"},
    {"test.txt", kWww, "http://www.example.com/test.txt"},
    {"./test.txt", kWww, "http://www.example.com/test.txt"},
    {"../test.txt", kWww, "http://www.example.com/test.txt"},
    {"../aaa/test.txt", kWww, "http://www.example.com/aaa/test.txt"},
    {"../../test.txt", kWww, "http://www.example.com/test.txt"},
    {"\xE4\xB8\xAD/test.txt", kWww, "http://www.example.com/%E4%B8%AD/test.txt"},
    {"http://www.example2.com", kWww, "http://www.example2.com/"},
    {"//www.example2.com", kWww, "http://www.example2.com/"},
    {"http://ExAmPlE.CoM", kOrg, "http://example.com/"},
    {"http://example example.com", kOrg, std::nullopt},
    {"http://Goo%20 goo%7C|.com", kOrg, std::nullopt},
    {"http://[]", kOrg, std::nullopt},
    {"http://[:]", kOrg, std::nullopt},
    {"http://%30%78%63%30%2e%30%32%35%30.01", kOrg, "http://192.168.0.1/"},
    {"http://%30%78%63%30%2e%30%32%35%30.01%2e", kOrg, "http://192.168.0.1/"},
    {"http://192.168.0.257", kOrg, std::nullopt},
    {"http://%3g%78%63%30%2e%30%32%35%30%2E.01", kOrg, std::nullopt},
    {"http://192.168.0.1 hello", kOrg, std::nullopt},
    {"https://x x:12", kNone, std::nullopt},
    {"http://0Xc0.0250.01", kOrg, "http://192.168.0.1/"},
    {"http://./", kNone, "http://./"},
    {"http://../", kNone, "http://../"},
    {"http://[www.google.com]/", kNone, std::nullopt},
    {"http://host/?'", kNone, "http://host/?%27"},
    {"notspecial://host/?'", kNone, "notspecial://host/?'"},
    {"http://example.com/\"quoted\"", kNone, "http://example.com/%22quoted%22"},
    {"http://[1:0::]", kOrg, "http://[1::]/"},
    {"http://[0:1:2:3:4:5:6:7:8]", kOrg, std::nullopt},
    {"https://[0::0::0]", kNone, std::nullopt},
    {"https://[0:.0]", kNone, std::nullopt},
    {"https://[0:0:]", kNone, std::nullopt},
    {"https://[0:1:2:3:4:5:6:7.0.0.0.1]", kNone, std::nullopt},
    {"https://[0:1.00.0.0.0]", kNone, std::nullopt},
    {"https://[0:1.290.0.0.0]", kNone, std::nullopt},
    {"https://[0:1.23.23]", kNone, std::nullopt},
    {"http://?", kNone, std::nullopt},
    {"http://#", kNone, std::nullopt},
    {"http://f:4294967377/c", kOrg, std::nullopt},
    {"http://f:18446744073709551697/c", kOrg, std::nullopt},
    {"http://10000000000", kOrg, std::nullopt},
    {"http://4294967295", kOrg, "http://255.255.255.255/"},
    {"http://4294967296", kOrg, std::nullopt},
    {"http://0xffffffff", kOrg, "http://255.255.255.255/"},
    {"http://0xffffffff1", kOrg, std::nullopt},
    {"http://256.256.256.256", kOrg, std::nullopt},
    {"https://0x.0x.0", kNone, "https://0.0.0.0/"},
    {"https://0x100000000/test", kNone, std::nullopt},
    {"https://256.0.0.1/test", kNone, std::nullopt},
    {"http://0x7f.0.0.0x7g", kNone, "http://0x7f.0.0.0x7g/"},
    {"http://1.2.3.4.5", kNone, std::nullopt},
    {"http://foo.09", kNone, std::nullopt},
    {"http://foo.0x4", kNone, std::nullopt},
    {"http://foo.09.", kNone, std::nullopt},
    {"http://0999999999999999999/", kNone, std::nullopt},
    {"http://1.2.3.09", kNone, std::nullopt},
    {"http://09.2.3.4", kNone, std::nullopt},
    {"http://01.2.3.4.5", kNone, std::nullopt},
    {"http://0x100.2.3.4", kNone, std::nullopt},
    {"sc://\xC3\xB1", kNone, "sc://%C3%B1"},
    {"sc://\xC3\xB1?x", kNone, "sc://%C3%B1?x"},
    {"sc://\xC3\xB1#x", kNone, "sc://%C3%B1#x"},
    {"sc://\xC3\xB1", kNone, "sc://%C3%B1"},
    {"sc:// /", kNone, std::nullopt},
    {"sc://x/", kNone, "sc://x/"},
    {"sc:\\../", kNone, "sc:\\../"},
    {"sc::a@example.net", kNone, "sc::a@example.net"},
    {"sc:sd", kNone, "sc:sd"},
    {"sc:sd/sd", kNone, "sc:sd/sd"},
    {"sc://[/", kNone, std::nullopt},
    {"sc://\\/", kNone, std::nullopt},
    {"sc://]/", kNone, std::nullopt},
    {std::string_view("https://x/\0y", 12), kNone, "https://x/%00y"},
    {"https://x/?y\x7F", kNone, "https://x/?y%7F"},
    {"https://x/#\x7Fy", kNone, "https://x/#%7Fy"},
    {"mailto:x", kNone, "mailto:x"},
    {"https://h/a%2Fb/", kNone, "https://h/a%2Fb/"},
    {"file:///tmp/x", kNone, std::nullopt},               // file URLs are refused here
    // Internationalized domains: UTS #46 mapping (case folded, sharp s kept) into their xn-- form.
    {"https://\xC3\xA9xample.com/", kNone, "https://xn--xample-9ua.com/"},
    {"https://B\xC3\x9C" "CHER.example/x", kNone, "https://xn--bcher-kva.example/x"},
    {"https://%C3%BC.example/", kNone, "https://xn--tda.example/"},
    {"https://fa\xC3\x9F.de/", kNone, "https://xn--fa-hia.de/"},
    {"https://%FF.example/", kNone, std::nullopt},              // not UTF-8
    {"https://\xE2\x98\x83\xE2\x80\xAE.example/", kNone, std::nullopt}, // a bidi control is no domain
};

class UrlStandardCases : public ::testing::TestWithParam<Case> {};

TEST_P(UrlStandardCases, ParsesAndSerialisesAsTheStandardSays)
{
    const Case& c = GetParam();
    std::optional<Url> base;
    if (!c.base.empty()) {
        base = Url::parse(c.base);
        ASSERT_TRUE(base.has_value()) << c.base;
    }
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    if (!c.href) {
        EXPECT_FALSE(url.has_value()) << "input: " << c.input << " gave " << (url ? url->href() : "");
        return;
    }
    ASSERT_TRUE(url.has_value()) << "input: " << c.input;
    EXPECT_EQ(url->href(), *c.href) << "input: " << c.input;
    // A serialisation parses back to itself.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(Table, UrlStandardCases, ::testing::ValuesIn(kCases));

TEST(Url, Components)
{
    auto url = Url::parse("https://user:pw@Example.COM:8443/a/b%20c/?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b%20c/");
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_TRUE(url->has_credentials());
    EXPECT_EQ(url->origin(), "https://example.com:8443");
}

TEST(Url, DefaultPortCountsForTheOrigin)
{
    auto a = Url::parse("https://h/x");
    auto b = Url::parse("https://h:443/y");
    auto c = Url::parse("https://h:444/y");
    auto d = Url::parse("http://h/y");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_TRUE(a->same_origin(*b));
    EXPECT_FALSE(a->same_origin(*c));
    EXPECT_FALSE(a->same_origin(*d));
    EXPECT_EQ(a->port_or_default(), 443);
    EXPECT_EQ(b->origin(), "https://h");
}

struct SegmentCase {
    std::string_view url;
    std::string_view segment;
    std::string_view href;
};

void PrintTo(const SegmentCase& c, std::ostream* out)
{
    *out << printable(c.url) << " + " << printable(c.segment);
}

class PushSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(PushSegment, AppendsOneEncodedSegment)
{
    auto url = Url::parse(GetParam().url);
    ASSERT_TRUE(url);
    ASSERT_TRUE(url->push_path_segment(GetParam().segment));
    EXPECT_EQ(url->href(), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(Table, PushSegment,
                         ::testing::Values(SegmentCase{"https://h/", "remote.php", "https://h/remote.php"},
                                           SegmentCase{"https://h", "a", "https://h/a"},
                                           SegmentCase{"https://h/nc/", "a", "https://h/nc/a"},
                                           SegmentCase{"https://h/nc", "a", "https://h/nc/a"},
                                           SegmentCase{"https://h/", "a b", "https://h/a%20b"},
                                           SegmentCase{"https://h/", "a/b", "https://h/a%2Fb"},
                                           SegmentCase{"https://h/", "a\\b", "https://h/a%5Cb"},
                                           SegmentCase{"https://h/", "50%", "https://h/50%25"},
                                           SegmentCase{"https://h/", "q?#", "https://h/q%3F%23"},
                                           SegmentCase{"https://h/", "\xC3\xA9", "https://h/%C3%A9"},
                                           SegmentCase{"https://h/?x#y", "a", "https://h/a?x#y"}));

TEST(Url, OpaquePathTakesNoSegments)
{
    auto url = Url::parse("mailto:someone");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->has_opaque_path());
    EXPECT_FALSE(url->push_path_segment("x"));
}

} // namespace
