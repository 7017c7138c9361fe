/*
 * Checks the remote URL helpers and the failure texts against one base URL, mostly through
 * parameterized tables. Each table pairs a raw input with the outcome it must give, and each
 * refused input in the path, item and rename tables must come back as
 * RemoteFailure::NeedsAttention rather than another failure. passes_link_check is given URLs that
 * are already parsed. resolve_relative_path and resolve_item_url take raw strings, and
 * rename_destination takes a parsed source plus a new name. The PrintTo overloads only control how
 * gtest names a failing row.
 */
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"

#include "remote/remote_failure.hpp"
#include "remote/remote_urls.hpp"

namespace {

using vask_base::testing::printable;

using namespace file_explorer;
using vask_net::Url;

// Every suite resolves against this base, and its trailing slash matters: the same path without it
// is refused as an item URL below. The parse result is dereferenced unchecked, so the literal must
// stay parseable.
const Url kBase = *Url::parse("https://dav.example.com/dav/");

// Pins each numeric code to its exact user text. RemoteFailure is built from a plain int, so
// reordering the enumerators would fail here.
TEST(RemoteFailureText, EveryCodeHasItsText)
{
    const std::pair<int, std::string_view> kTexts[] = {
        {0, "This remote file account is unavailable"},
        {1, "Sign in again in Settings before opening remote files"},
        {2, "The remote file service is unavailable while offline"},
        {3, "This remote account needs attention in Settings"},
        {4, "The server redirected to another origin; credentials were not sent"},
        {5, "The remote server returned an invalid file response"},
        {6, "The remote response is larger than Files can safely handle"},
        {7, "The remote file changed before this operation completed"},
        {8, "The remote file operation failed"},
    };
    // Streaming the code makes a failed expectation name the entry that differs.
    for (const auto& [code, text] : kTexts)
        EXPECT_EQ(remote_failure_text(RemoteFailure(code)), text) << code;
}

// One row: a URL string that must parse, and whether the link check should accept it.
struct LinkCase {
    const char* url;
    bool passes;
};

// gtest prints this when naming a failing parameter; only the URL is shown, passed through
// printable.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << printable(c.url);
}

class LinkCheck : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCheck, Table)
{
    // Parsing is asserted first, so a parser refusal shows up apart from a wrong check result.
    auto url = Url::parse(GetParam().url);
    ASSERT_TRUE(url) << GetParam().url;
    EXPECT_EQ(remote_urls::passes_link_check(*url, kBase), GetParam().passes) << GetParam().url;
}

// The rows show the check is about origin and escaping, not about the base path. An explicit :443,
// an upper-case host and even /x outside /dav/ pass. Another port, http, another host, any user
// info, and an empty query or fragment fail. Escapes for a space and multi-byte characters pass.
// An escaped slash in either case fails, as do a backslash, a dot, control bytes from %00 to %1F
// and %7F, a bare %, a one-digit escape and a non-hex digit.
INSTANTIATE_TEST_SUITE_P(Table, LinkCheck,
                         ::testing::Values(LinkCase{"https://dav.example.com/dav/a", true},
                                           LinkCase{"https://dav.example.com:443/dav/a", true},
                                           LinkCase{"https://DAV.example.com/x", true},
                                           LinkCase{"https://dav.example.com:444/dav/a", false},
                                           LinkCase{"http://dav.example.com/dav/a", false},
                                           LinkCase{"https://other.example.com/dav/a", false},
                                           LinkCase{"https://u@dav.example.com/dav/a", false},
                                           LinkCase{"https://u:p@dav.example.com/dav/a", false},
                                           LinkCase{"https://dav.example.com/dav/a?", false},
                                           LinkCase{"https://dav.example.com/dav/a#", false},
                                           LinkCase{"https://dav.example.com/dav/a%20b", true},
                                           LinkCase{"https://dav.example.com/dav/%C3%A9", true},
                                           LinkCase{"https://dav.example.com/dav/a%2Fb", false},
                                           LinkCase{"https://dav.example.com/dav/a%2fb", false},
                                           LinkCase{"https://dav.example.com/dav/a%5Cb", false},
                                           LinkCase{"https://dav.example.com/dav/a%2Eb", false},
                                           LinkCase{"https://dav.example.com/dav/a%00", false},
                                           LinkCase{"https://dav.example.com/dav/a%1F", false},
                                           LinkCase{"https://dav.example.com/dav/a%7F", false},
                                           LinkCase{"https://dav.example.com/dav/a%20", true},
                                           LinkCase{"https://dav.example.com/dav/a%", false},
                                           LinkCase{"https://dav.example.com/dav/a%4", false},
                                           LinkCase{"https://dav.example.com/dav/a%G0", false}));

// A path to append to the base and the exact href expected, or nullopt when the path must be
// refused.
struct RelativeCase {
    const char* path;
    std::optional<const char*> href;
};

void PrintTo(const RelativeCase& c, std::ostream* out)
{
    *out << printable(c.path);
}

class RelativePath : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePath, Table)
{
    // The raw path goes in unparsed; escaping each segment is left to the function under test.
    auto url = remote_urls::resolve_relative_path(kBase, GetParam().path);
    // Refused rows must fail with NeedsAttention specifically, and they stop before the href
    // check.
    if (!GetParam().href) {
        ASSERT_FALSE(url) << GetParam().path;
        EXPECT_EQ(url.error(), RemoteFailure::NeedsAttention);
        return;
    }
    ASSERT_TRUE(url) << GetParam().path;
    // Compared as text, so the exact percent-escaping is part of what is checked.
    EXPECT_EQ(url->href(), *GetParam().href);
}

// An empty path yields the base itself. Space, %, ? and # become %20, %25, %3F and %23, so they
// stay path data instead of starting an escape, a query or a fragment, and a backslash becomes %5C
// rather than a separator. A leading slash, an empty segment from //, a trailing slash, and . or
// .. segments are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativePath,
    ::testing::Values(RelativeCase{"", "https://dav.example.com/dav/"},
                      RelativeCase{"New Folder", "https://dav.example.com/dav/New%20Folder"},
                      RelativeCase{"a/b", "https://dav.example.com/dav/a/b"},
                      RelativeCase{"50%?#", "https://dav.example.com/dav/50%25%3F%23"},
                      RelativeCase{"a\\b", "https://dav.example.com/dav/a%5Cb"},
                      RelativeCase{"/a", std::nullopt}, RelativeCase{"a//b", std::nullopt},
                      RelativeCase{"a/", std::nullopt}, RelativeCase{"./a", std::nullopt},
                      RelativeCase{"a/..", std::nullopt}, RelativeCase{"..", std::nullopt}));

// A raw item URL and whether it must resolve under the base.
struct ItemCase {
    const char* url;
    bool accepted;
};

void PrintTo(const ItemCase& c, std::ostream* out)
{
    *out << printable(c.url);
}

class ItemUrl : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemUrl, Table)
{
    // Accepted rows check only success; refused rows must also carry NeedsAttention.
    auto url = remote_urls::resolve_item_url(kBase, GetParam().url);
    EXPECT_EQ(url.has_value(), GetParam().accepted) << GetParam().url;
    if (!url) {
        EXPECT_EQ(url.error(), RemoteFailure::NeedsAttention);
    }
}

// The base itself and a folder URL ending in a slash are accepted. /other/ and /dav without its
// slash are refused as outside the base. The relative /dav/a.txt is refused despite its matching
// path, and so are another host, an escaped slash and a .. segment.
INSTANTIATE_TEST_SUITE_P(Table, ItemUrl,
                         ::testing::Values(ItemCase{"https://dav.example.com/dav/a.txt", true},
                                           ItemCase{"https://dav.example.com/dav/f/", true},
                                           ItemCase{"https://dav.example.com/dav/", true},
                                           ItemCase{"https://dav.example.com/other/a.txt", false},
                                           ItemCase{"https://dav.example.com/dav", false},
                                           ItemCase{"/dav/a.txt", false},
                                           ItemCase{"https://evil.example.com/dav/a.txt", false},
                                           ItemCase{"https://dav.example.com/dav/a%2Fb", false},
                                           ItemCase{"https://dav.example.com/dav/../etc", false}));

// A source item URL, the new name, and the expected destination href, or nullopt for a refusal.
struct RenameCase {
    const char* source;
    const char* name;
    std::optional<const char*> destination;
};

// Only the name is printed, since the source repeats across most rows.
void PrintTo(const RenameCase& c, std::ostream* out)
{
    *out << printable(c.name);
}

class RenameDestination : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameDestination, Table)
{
    // The source is parsed here, so rename_destination receives a Url rather than a raw string.
    auto source = Url::parse(GetParam().source);
    ASSERT_TRUE(source);
    auto destination = remote_urls::rename_destination(kBase, *source, GetParam().name);
    if (!GetParam().destination) {
        ASSERT_FALSE(destination) << GetParam().name;
        EXPECT_EQ(destination.error(), RemoteFailure::NeedsAttention);
        return;
    }
    ASSERT_TRUE(destination) << GetParam().name;
    EXPECT_EQ(destination->href(), *GetParam().destination);
}

// A name replaces the last segment within the same parent (a.txt becomes b.txt, and sub/ is kept)
// and is escaped like a path segment. A folder source ending in a slash instead gets the name
// appended inside it. Names that could leave the parent or change the URL are refused: separators,
// . and .., an empty name, ? or #, an absolute URL, a scheme prefix, and an escape for a slash.
INSTANTIATE_TEST_SUITE_P(
    Table, RenameDestination,
    ::testing::Values(
        RenameCase{"https://dav.example.com/dav/a.txt", "b.txt", "https://dav.example.com/dav/b.txt"},
        RenameCase{"https://dav.example.com/dav/sub/a.txt", "new name",
                   "https://dav.example.com/dav/sub/new%20name"},
        RenameCase{"https://dav.example.com/dav/folder/", "x", "https://dav.example.com/dav/folder/x"},
        RenameCase{"https://dav.example.com/dav/a.txt", "a/b", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "a\\b", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "..", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", ".", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "q?x", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "f#x", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "https://evil.example.com/dav/x", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "mailto:x", std::nullopt},
        RenameCase{"https://dav.example.com/dav/a.txt", "a%2Fb", std::nullopt}));

} // namespace
