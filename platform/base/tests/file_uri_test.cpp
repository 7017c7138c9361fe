/*
 * Checks path_from_file_uri and file_uri_from_path: a table of URIs, each paired with the exact
 * path bytes expected or with none for refusal, and a round trip of a path holding every byte from
 * 1 to 255 except the slash.
 */
#include <gtest/gtest.h>

#include "platform/base/file_uri.hpp"

namespace vask_base {
namespace {

struct UriCase {
    const char* uri;
    std::optional<std::string> path; // none: refused
};

TEST(FileUri, DecodesToExactBytesAndRefusesWhatIsNotALocalPath)
{
    const UriCase cases[] = {
        {"file:///home/a/notes.txt", "/home/a/notes.txt"},
        {"FILE://localhost/tmp/x", "/tmp/x"},
        {"file://LocalHost/tmp/x", "/tmp/x"},
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
        {"file:///tmp/%FF%fe", "/tmp/\xFF\xFE"}, // not UTF-8: the bytes as they were
        {"file:///tmp/100%25", "/tmp/100%"},
        {"file:///", "/"},
        {"file://otherhost/tmp/x", std::nullopt},
        {"file://localhost.example/tmp", std::nullopt},
        {"http://example.com/x", std::nullopt},
        {"/tmp/x", std::nullopt},
        {"file:", std::nullopt},
        {"file://", std::nullopt},
        {"file:///tmp/%", std::nullopt},
        {"file:///tmp/%4", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/a%2Fb", std::nullopt},
        {"file:///tmp/a?x=1", std::nullopt},
        {"file:///tmp/a#frag", std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = path_from_file_uri(c.uri);
        if (c.path) {
            ASSERT_TRUE(path) << c.uri << ": " << path.error().text;
            EXPECT_EQ(path->native(), *c.path) << c.uri;
        } else {
            EXPECT_FALSE(path) << c.uri << " gave " << path->native();
        }
    }
}

TEST(FileUri, EveryByteRoundTrips)
{
    std::string name = "/tmp/";
    // Byte 0 cannot stand in a path and a slash would split the name, so both are left out; every
    // other byte appears once.
    for (int b = 1; b < 256; ++b)
        if (b != '/')
            name.push_back(char(b));
    const auto uri = file_uri_from_path(name);
    EXPECT_EQ(uri.find_first_of(" %\x7f\x80", 7), uri.find('%')) << "only escapes carry unusual bytes";
    auto back = path_from_file_uri(uri);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(back->native(), name);
}

} // namespace
} // namespace vask_base
