// File URIs and text/uri-list in both directions, and the drag backend's hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/dnd.hpp"

namespace vask_ui {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// One input path, the exact text dnd::file_uri must return for it, and a label that names the case
// when the expectation fails.
struct UriCase {
    const char* what;
    std::string path;
    std::string uri;
};

TEST(FileUri, EscapesEveryByteOutsideTheUnreservedSetAndSlash)
{
    const std::vector<UriCase> cases = {
        {"root", "/", "file:///"},
        {"plain", "/home/ann/notes.txt", "file:///home/ann/notes.txt"},
        {"unreserved kept", "/a-b_c.d~e/F9", "file:///a-b_c.d~e/F9"},
        {"space and percent", "/my files/100%", "file:///my%20files/100%25"},
        {"reserved characters", "/a?b#c;d=e&f+g:h@i,j", "file:///a%3Fb%23c%3Bd%3De%26f%2Bg%3Ah%40i%2Cj"},
        {"UTF-8", "/caf\xc3\xa9", "file:///caf%C3%A9"},
        {"not UTF-8", std::string("/bad\xff\xfe\x80name"), "file:///bad%FF%FE%80name"},
        {"control characters", std::string("/line\nbreak\ttab\r"), "file:///line%0Abreak%09tab%0D"},
    };
    // The label is streamed into the expectation so a failure names the input that broke it.
    for (const auto& c : cases)
        EXPECT_EQ(dnd::file_uri(c.path), c.uri) << c.what;
}

TEST(UriList, EndsEveryLineWithCrlfAndRoundTripsEveryByte)
{
    // One name segment holding every byte value from 1 to 255 except '/'. Escaping and unescaping
    // are therefore checked on control bytes, reserved characters and bytes above 0x7F in a single
    // round trip.
    std::string odd = "/tmp/odd";
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '/')
            odd += char(byte);
    const Paths paths = {"/a b", fs::path(odd), "/x/y"};
    const std::string text = dnd::uri_list(paths);
    EXPECT_EQ(text.substr(0, 13), "file:///a%20b");
    // Three paths give three lines, each ending in CR LF. The CR and LF bytes inside the odd name
    // must be escaped as %0D and %0A, or these counts would be higher and the lines would split.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);
    EXPECT_TRUE(text.ends_with("file:///x/y\r\n"));
    // Parsing the produced text returns the same paths in the same order, odd bytes included.
    EXPECT_EQ(dnd::parse_uri_list(text), paths);
    // An empty list yields empty text, not a lone line ending.
    EXPECT_EQ(dnd::uri_list(Paths{}), "");
}

// Concatenates `times` copies of `piece`; zero or a negative count gives an empty string.
std::string repeated(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct ParseCase {
    const char* what;
    std::string text;
    Paths expected;
};

// A line becomes a path only when it is a file URI with an empty or "localhost" authority (either
// in any letter case) and an absolute, escaped path. The path must have no empty, "." or ".."
// segment, no escaped '/' or NUL, no query or fragment and no raw space or control byte, and it
// must stay under the length limit. Any other line is dropped on its own while its neighbours are
// still read.
TEST(ParseUriList, TakesOnlyLocalFilesAndSkipsEverythingElse)
{
    // The labels below place a 4000-byte name under the path length limit the parser applies and a
    // 5000-byte name at or over it.
    const std::string long_name(5000, 'a');
    const std::string near_limit(4000, 'b');
    const std::vector<ParseCase> cases = {
        {"one file", "file:///home/ann/a.txt\r\n", {"/home/ann/a.txt"}},
        {"LF only and no final newline", "file:///a\nfile:///b", {"/a", "/b"}},
        {"localhost in any case", "file://localhost/a\r\nfile://LocalHost/b\r\n", {"/a", "/b"}},
        {"scheme in any case", "FILE:///a\r\n", {"/a"}},
        {"comments and blank lines", "# a comment\r\n\r\nfile:///a\r\n#file:///b\r\n", {"/a"}},
        {"escapes in either case", "file:///caf%c3%a9%20x\r\n", {"/caf\xc3\xa9 x"}},
        {"bytes that are not UTF-8",
         "file:///bad%FF%FEname\r\n",
         {fs::path(std::string("/bad\xff\xfename"))}},
        {"trailing slash dropped", "file:///home/ann/folder/\r\n", {"/home/ann/folder"}},
        {"root", "file:///\r\n", {"/"}},
        {"raw non-ASCII bytes", "file:///caf\xc3\xa9\r\n", {"/caf\xc3\xa9"}},
        {"good lines around bad ones", "http://x/a\r\nfile:///kept\r\nfile://evil/b\r\n", {"/kept"}},
        {"a path just under PATH_MAX", "file:///" + near_limit + "\r\n", {fs::path("/" + near_limit)}},
        // Hostile and foreign lines: nothing comes of them.
        {"other scheme", "http://example.com/a\r\nsmb://server/share\r\nfile-x:///a\r\n", {}},
        {"other host",
         "file://otherhost/etc/passwd\r\nfile://127.0.0.1/a\r\nfile://localhost.evil/a\r\n",
         {}},
        {"user info or port", "file://user@localhost/a\r\nfile://localhost:80/a\r\n", {}},
        {"no authority", "file:relative/a\r\nfile:/etc/passwd\r\nfile:\r\nfile://\r\n", {}},
        {"relative path", "a/b\r\n/etc/passwd\r\n../x\r\n", {}},
        {"escaped NUL", "file:///etc/passwd%00.txt\r\n", {}},
        {"escaped slash", "file:///a%2F..%2Fetc\r\nfile:///a%2fb\r\n", {}},
        {"dot segments", "file:///a/../etc\r\nfile:///a/./b\r\nfile:///..\r\nfile:///a/%2E%2E/b\r\n", {}},
        {"empty segment", "file:////etc\r\nfile:///a//b\r\n", {}},
        {"malformed escapes", "file:///a%\r\nfile:///a%4\r\nfile:///a%zz\r\nfile:///a%%41\r\n", {}},
        {"query or fragment", "file:///a?b\r\nfile:///a#b\r\n", {}},
        {"spaces and control characters",
         "file:///a b\r\nfile:///a\tb\r\n file:///a\r\nfile:///a\x7f\r\n",
         {}},
        {"a raw NUL", std::string("file:///a\0b\r\n", 13), {}},
        {"a path of PATH_MAX bytes or more", "file:///" + long_name + "\r\n", {}},
        {"a very long line", "file:///" + std::string(100000, 'x') + "\r\n", {}},
        {"a very long line of escapes", "file:///" + repeated("%41", 30000) + "\r\n", {}},
        {"only comments", "#file:///a\r\n", {}},
        {"empty", "", {}},
    };
    // Each case compares the whole result, so a line wrongly kept fails as surely as one wrongly
    // dropped.
    for (const auto& c : cases)
        EXPECT_EQ(dnd::parse_uri_list(c.text), c.expected) << c.what;
}

// Resetting to an empty backend after each test keeps a backend that captured a test's locals by
// reference from outliving them into the next test.
struct NoBackend : ::testing::Test {
    void TearDown() override { dnd::set_backend({}); }
};

TEST_F(NoBackend, WithoutABackendNoDragLeavesTheWindow)
{
    // Cleared here as well, so the result does not depend on which test ran before.
    dnd::set_backend({});
    const Paths paths = {"/a"};
    EXPECT_FALSE(dnd::start_file_drag(paths));
}

TEST_F(NoBackend, TheBackendGetsThePathsAndItsAnswerIsPassedOn)
{
    Paths seen;
    bool answer = true;
    // The backend copies the paths it is handed and returns `answer`, read by reference at call
    // time, so changing `answer` later changes what start_file_drag reports.
    dnd::set_backend([&](std::span<const fs::path> paths) {
        seen.assign(paths.begin(), paths.end());
        return answer;
    });
    const Paths paths = {"/a", "/b c"};
    EXPECT_TRUE(dnd::start_file_drag(paths));
    EXPECT_EQ(seen, paths);
    answer = false;
    EXPECT_FALSE(dnd::start_file_drag(paths));
    seen.clear();
    // An empty list returns false before the backend is called, which is why `seen` must still be
    // empty afterwards.
    EXPECT_FALSE(dnd::start_file_drag(Paths{})) << "an empty drag is not offered";
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace vask_ui
