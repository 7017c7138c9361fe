/*
 * Tests the WebDAV multistatus reader without a network by passing hand-built XML through
 * multistatus::parse and then multistatus::build_listing against one fixed base URL. Small helpers
 * assemble the document, its responses and deep or very long inputs. A table of cases checks which
 * entry names survive, which hrefs are skipped silently and which inputs fail the whole listing
 * with InvalidResponse. Separate tests cover property values, the PROPFIND request body and the
 * limits on response count and URL length.
 */
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"

#include "remote/multistatus.hpp"

namespace {

using vask_base::testing::printable;

using namespace file_explorer;
using file_explorer::multistatus::DavResponse;

// Relative hrefs resolve against this URL, and a response naming this folder itself is left out of
// the listing.
constexpr const char* kBase = "https://dav.example.com/remote.php/dav/files/demo/";

vask_net::Url base()
{
    // Dereferenced unchecked: the constant is expected to parse.
    return *vask_net::Url::parse(kBase);
}

// A multistatus body holding `responses` verbatim.
std::string body(const std::string& responses)
{
    // Declares the DAV namespace under the prefix d, which the response helper relies on.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\">" + responses +
           "</d:multistatus>";
}

// Builds one response with a single propstat; the status defaults to success, so only cases about
// status pass another.
std::string response(const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK")
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props + "</d:prop><d:status>" +
           status + "</d:status></d:propstat></d:response>";
}

// A parse failure short-circuits with its own error, so both stages report through the same
// outcome type.
RemoteOutcome<std::vector<RemoteEntry>> listing(const std::string& text)
{
    auto parsed = multistatus::parse(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    return multistatus::build_listing(*parsed, base());
}

TEST(Propfind, DocumentIsExact)
{
    // The exact bytes sent as the PROPFIND body; the hostile server receives the same constant to
    // compare against.
    EXPECT_EQ(
        multistatus::kPropfindDocument,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/>"
        "<D:getcontentlength/><D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>");
}

TEST(Multistatus, ReadsAFolderListing)
{
    // The first response is the base folder itself, so three responses give two entries.
    auto entries = listing(body(
        response("/remote.php/dav/files/demo/", "<d:resourcetype><d:collection/></d:resourcetype>") +
        response("/remote.php/dav/files/demo/Report.pdf",
                 "<d:displayname>Report.pdf</d:displayname><d:getcontentlength>1234</d:getcontentlength>"
                 "<d:getcontenttype>application/pdf</d:getcontenttype><d:getetag>\"abc\"</"
                 "d:getetag><d:resourcetype/>") +
        response("/remote.php/dav/files/demo/a%20b/", "<d:resourcetype><d:collection/></d:resourcetype>")));
    ASSERT_TRUE(entries) << int(entries.error());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0],
              (RemoteEntry{.name = "Report.pdf",
                           .size = 1234,
                           .content_type = "application/pdf",
                           .etag = "\"abc\"",
                           .url = "https://dav.example.com/remote.php/dav/files/demo/Report.pdf",
                           .is_folder = false}));
    // The name comes from the href's last segment without unescaping, since no displayname is
    // given.
    EXPECT_EQ((*entries)[1].name, "a%20b") << "names from hrefs stay escaped";
    EXPECT_TRUE((*entries)[1].is_folder);
    EXPECT_EQ((*entries)[1].url, "https://dav.example.com/remote.php/dav/files/demo/a%20b/");
}

// A table row: a case name, a raw body and the expected names or failure.
struct ListingCase {
    const char* name;
    std::string body;
    // The names listed, or the failure.
    RemoteOutcome<std::vector<std::string>> expected;
};

void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << printable(c.name);
}

std::vector<std::string> names(const std::vector<RemoteEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// Builds one response whose displayname holds extra_depth nested elements, so the deepest element
// sits at 5 + extra_depth: 27 gives 32, the deepest accepted, and 28 gives 33, which fails.
std::string nested_prop(int extra_depth)
{
    // multistatus(1) response(2) propstat(3) prop(4) displayname(5), then `extra_depth` more.
    std::string open, close;
    // Closing tags are prepended so they nest in reverse order of the opening tags.
    for (int i = 0; i < extra_depth; ++i) {
        open += "<x:n xmlns:x=\"urn:x\">";
        close = "</x:n>" + close;
    }
    return body(
        "<d:response><d:href>/remote.php/dav/files/demo/f</d:href><d:propstat><d:prop><d:displayname>f" +
        open + close + "</d:displayname></d:prop></d:propstat></d:response>");
}

// Gives distinct hrefs f0, f1 and so on, with no properties, to test how many responses are kept.
std::string many_responses(int count)
{
    std::string responses;
    for (int i = 0; i < count; ++i)
        responses += response("/remote.php/dav/files/demo/f" + std::to_string(i), "");
    return body(responses);
}

// An href on another host, port or scheme, or one with an escaped slash, dot, backslash or control
// character, a broken escape, a query, credentials or a path outside the base, is skipped alone,
// while an href that cannot be resolved fails the whole listing. An explicit default port still
// counts as the same origin. Displaynames are trimmed, a blank one falls back to the href, and the
// 255 limit counts characters, not bytes.
const ListingCase kListingCases[] = {
    {"folder itself without slash", body(response("/remote.php/dav/files/demo", "") + response("x", "")),
     std::vector<std::string>{"x"}},
    {"absolute href to the same origin",
     body(response("https://dav.example.com:443/remote.php/dav/files/demo/y", "")),
     std::vector<std::string>{"y"}},
    {"href to another host is skipped",
     body(response("https://evil.example.com/remote.php/dav/files/demo/y", "") + response("z", "")),
     std::vector<std::string>{"z"}},
    {"href to another port is skipped",
     body(response("https://dav.example.com:8443/remote.php/dav/files/demo/y", "")),
     std::vector<std::string>{}},
    {"href with http is skipped", body(response("http://dav.example.com/remote.php/dav/files/demo/y", "")),
     std::vector<std::string>{}},
    {"href with %2F is skipped", body(response("/remote.php/dav/files/demo/a%2Fb", "") + response("c", "")),
     std::vector<std::string>{"c"}},
    {"href with %2e is skipped", body(response("/remote.php/dav/files/demo/%2e%2e%2fx", "")),
     std::vector<std::string>{}},
    {"href with %5C is skipped", body(response("/remote.php/dav/files/demo/a%5cb", "")),
     std::vector<std::string>{}},
    {"href with an escaped control is skipped", body(response("/remote.php/dav/files/demo/a%0Ab", "")),
     std::vector<std::string>{}},
    {"href with a broken escape is skipped", body(response("/remote.php/dav/files/demo/a%zz", "")),
     std::vector<std::string>{}},
    {"href with a query is skipped", body(response("/remote.php/dav/files/demo/a?x=1", "")),
     std::vector<std::string>{}},
    {"href with credentials is skipped",
     body(response("https://u:p@dav.example.com/remote.php/dav/files/demo/a", "")),
     std::vector<std::string>{}},
    {"href outside the base path is skipped", body(response("/remote.php/dav/files/other/a", "")),
     std::vector<std::string>{}},
    {"relative href climbing out is skipped", body(response("../other/a", "")), std::vector<std::string>{}},
    {"href with a raw control character is skipped (it is escaped, then refused)",
     body(response("/remote.php/dav/files/demo/a&#1;b", "")), std::vector<std::string>{}},
    {"unresolvable href fails", body(response("https://[::1", "")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"displayname wins", body(response("f", "<d:displayname> Shown name </d:displayname>")),
     std::vector<std::string>{"Shown name"}},
    {"empty displayname falls back to the href", body(response("f", "<d:displayname>  </d:displayname>")),
     std::vector<std::string>{"f"}},
    {"displayname with a control character fails",
     body(response("f", "<d:displayname>a&#9;b</d:displayname>")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"displayname of 255 characters",
     body(response("f", "<d:displayname>" + std::string(255, 'n') + "</d:displayname>")),
     std::vector<std::string>{std::string(255, 'n')}},
    {"displayname of 255 two-byte characters",
     body(response(
         "f", "<d:displayname>" +
                  [] {
                      // 255 copies of a two-byte UTF-8 sequence: 510 bytes but 255 characters,
                      // which must pass.
                      std::string s;
                      for (int i = 0; i < 255; ++i)
                          s += "\xC3\xA9";
                      return s;
                  }() +
                  "</d:displayname>")),
     std::vector<std::string>{[] {
         std::string s;
         for (int i = 0; i < 255; ++i)
             s += "\xC3\xA9";
         return s;
     }()}},
    {"displayname of 256 characters fails",
     body(response("f", "<d:displayname>" + std::string(256, 'n') + "</d:displayname>")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"propstat 404 contributes nothing",
     body(response("f", "<d:displayname>hidden</d:displayname>", "HTTP/1.1 404 Not Found")),
     std::vector<std::string>{"f"}},
    {"unreadable status counts as none",
     body(response("f", "<d:displayname>shown</d:displayname>", "garbage")),
     std::vector<std::string>{"shown"}},
    {"no status counts as none",
     body("<d:response><d:href>f</d:href><d:propstat><d:prop><d:displayname>s</d:displayname></d:prop></"
          "d:propstat></d:response>"),
     std::vector<std::string>{"s"}},
    {"first successful propstat decides",
     body("<d:response><d:href>f</d:href>"
          "<d:propstat><d:prop><d:displayname>gone</d:displayname></d:prop><d:status>HTTP/1.1 404 "
          "x</d:status></d:propstat>"
          "<d:propstat><d:prop><d:displayname>first</d:displayname></d:prop><d:status>HTTP/1.1 200 "
          "OK</d:status></d:propstat>"
          "<d:propstat><d:prop><d:displayname>second</d:displayname></d:prop></d:propstat></d:response>"),
     std::vector<std::string>{"first"}},
    {"other namespaces match by local name",
     "<m:multistatus xmlns:m=\"urn:other\"><m:response><m:href>f</m:href><m:propstat><m:prop><m:displayname>n"
     "</m:displayname></m:prop></m:propstat></m:response></m:multistatus>",
     std::vector<std::string>{"n"}},
    {"no href fails", body("<d:response><d:propstat/></d:response>"),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"empty href fails", body(response("  ", "")), std::unexpected(RemoteFailure::InvalidResponse)},
    {"href of 8193 bytes fails", body(response("f" + std::string(8192, 'a'), "")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"root is not multistatus", "<d:propfind xmlns:d=\"DAV:\"/>",
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"not XML", "nothing", std::unexpected(RemoteFailure::InvalidResponse)},
    {"invalid UTF-8", body(response("f", "<d:displayname>\xC3\x28</d:displayname>")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"nesting 32", nested_prop(27), std::vector<std::string>{"f"}},
    {"nesting 33", nested_prop(28), std::unexpected(RemoteFailure::InvalidResponse)},
    {"internal DTD",
     "<!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
         body(response("f", "<d:displayname>&b;</d:displayname>")),
     std::unexpected(RemoteFailure::InvalidResponse)},
    {"unclosed comment", body(response("f", "")) + "<!--", std::unexpected(RemoteFailure::InvalidResponse)},
    {"600 responses give 512", many_responses(600),
     [] {
         // The 600 responses are kept only up to f511, without failing.
         std::vector<std::string> n;
         for (int i = 0; i < 512; ++i)
             n.push_back("f" + std::to_string(i));
         return n;
     }()},
};

// Runs every row of kListingCases through the same parse and build steps.
class ListingTable : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTable, ListsOrFails)
{
    const auto& c = GetParam();
    auto entries = listing(c.body);
    // For a failure row, the listing must fail with exactly that failure kind.
    if (!c.expected) {
        ASSERT_FALSE(entries) << c.name;
        EXPECT_EQ(entries.error(), c.expected.error()) << c.name;
        return;
    }
    ASSERT_TRUE(entries) << c.name << ": failed with " << int(entries.error());
    EXPECT_EQ(names(*entries), *c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ListingTable, ::testing::ValuesIn(kListingCases));

TEST(Multistatus, PropertyValues)
{
    // a holds the largest 64-bit value and b one more. c has a negative length, a 256-byte content
    // type and a 1025-byte etag. d has a padded length and a 1024-byte etag. e marks a collection
    // in another namespace, and f has two resourcetypes.
    auto entries = listing(body(
        response("a", "<d:getcontentlength>18446744073709551615</d:getcontentlength>") +
        response("b", "<d:getcontentlength>18446744073709551616</d:getcontentlength>") +
        response("c", "<d:getcontentlength>-1</d:getcontentlength><d:getcontenttype>" +
                          std::string(256, 't') + "</d:getcontenttype><d:getetag>" + std::string(1025, 'e') +
                          "</d:getetag>") +
        response("d",
                 "<d:getcontentlength> 7 </d:getcontentlength><d:getcontenttype>text/plain</d:getcontenttype>"
                 "<d:getetag>" +
                     std::string(1024, 'e') + "</d:getetag>") +
        response("e", "<d:resourcetype><x:collection xmlns:x=\"urn:x\"/></d:resourcetype>") +
        response("f", "<d:resourcetype/><d:resourcetype><d:collection/></d:resourcetype>")));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 6u);
    EXPECT_EQ((*entries)[0].size, 18446744073709551615ull);
    // A length that overflows is dropped rather than failing the listing.
    EXPECT_EQ((*entries)[1].size, std::nullopt);
    EXPECT_EQ((*entries)[2].size, std::nullopt);
    EXPECT_EQ((*entries)[2].content_type, std::nullopt);
    // Values past their limit (over 255 bytes for the content type, over 1024 for the etag) are
    // dropped alone, while the entry stays.
    EXPECT_EQ((*entries)[2].etag, std::nullopt);
    EXPECT_EQ((*entries)[3].size, 7u) << "values are trimmed";
    EXPECT_EQ((*entries)[3].content_type, "text/plain");
    EXPECT_EQ((*entries)[3].etag->size(), 1024u);
    EXPECT_TRUE((*entries)[4].is_folder) << "collection matches by local name";
    EXPECT_FALSE((*entries)[5].is_folder) << "the first resourcetype decides";
}

TEST(Multistatus, TooManyResponsesFail)
{
    std::string responses;
    // 65537 responses is one more than 65536; unlike the 600 that are cut to 512 when listing,
    // this fails while parsing.
    for (int i = 0; i < 65537; ++i)
        responses += "<d:response><d:href>f</d:href></d:response>";
    auto parsed = multistatus::parse(body(responses));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), RemoteFailure::InvalidResponse);
}

TEST(Multistatus, UrlLongerThan2048Fails)
{
    // The href alone fits the 8192-byte href limit, but it resolves against the 50-character base
    // to a URL of 2098 characters.
    std::string long_name(2048, 'a');
    auto entries = listing(body(response(long_name, "<d:displayname>n</d:displayname>")));
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error(), RemoteFailure::InvalidResponse);
}

} // namespace
