/*
 * Tests the file explorer's launch path: command-line parsing against the app's own option tables,
 * screenshot sizing, making paths absolute without touching the disk, the bounded read of a
 * shared-file link from a descriptor, the root-widget factory, the choice of actor text for the
 * state document, and screenshot scenarios that drive real drags. Shared links are fed through a
 * pipe whose write end is closed after filling, so the reader sees end-of-file. Tests that build
 * widgets or documents point the workspace-root, XDG and home variables into a temporary directory
 * through ScopedEnv, which restores each variable when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "files_app/file_explorer_widget.hpp"
#include "launch_hooks.hpp"
#include "platform/base/hex.hpp"
#include "platform/ui/diag.hpp"
#include "support/gui_application.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;
using vask_ui::launch::LaunchArgs;

// Parses with the value options, flags and scenario names the app declares, so a test accepts or
// rejects exactly what a real launch would.
std::expected<LaunchArgs, vask_ui::launch::LaunchError> parse(std::vector<std::string> args)
{
    const auto& d = launch_description();
    return LaunchArgs::parse(args, d.value_options, d.flag_options, d.screenshot_scenarios);
}

// A pipe holding `bytes`, closed for writing, as standard input would be.
int pipe_with(const std::string& bytes)
{
    int fds[2];
    // O_CLOEXEC keeps both descriptors out of any child process started while the test runs.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Grows the pipe to 1 MiB before writing. Nothing reads until this function returns, so a
    // payload larger than the pipe's capacity would block the write forever. The largest payload
    // in these tests is 16385 bytes.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Closing the write end lets the reader see end-of-file after the last byte instead of waiting
    // for more.
    close(fds[1]);
    return fds[0];
}

vask_base::Result<std::string> read_link(const std::string& bytes)
{
    int fd = pipe_with(bytes);
    // The read end stays open across the call and is closed only after the result is taken.
    auto result = read_received_link(fd);
    close(fd);
    return result;
}

// Pins what the launch code reads from the declaration: the app id, twenty scenario names with
// their first and last, and a default window of 1280 by 800. That window differs from the 1200 by
// 720 screenshot fallback tested below.
TEST(LaunchDescription, DeclaresTheOptionsAndScenarios)
{
    const auto& d = launch_description();
    EXPECT_EQ(d.app_id, "so.vask.file-explorer");
    EXPECT_EQ(d.screenshot_scenarios.size(), 20u);
    EXPECT_EQ(d.screenshot_scenarios.front(), "archive");
    EXPECT_EQ(d.screenshot_scenarios.back(), "undo-trash");
    auto [w, h] = d.window_size();
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 800u);
}

TEST(LaunchArgs, ParsesPathsValuesAndScreenshotMode)
{
    // A value comes either as the next argument or after '='. '--path=/home' is consumed as a
    // value, so '/tmp' is the only positional argument.
    auto args = parse({"--size", "800x600", "/tmp", "--path=/home", "--screenshot", "grid", "--output", "o.png"});
    ASSERT_TRUE(args) << args.error().description;
    EXPECT_EQ(args->positional(), (std::vector<std::string>{"/tmp"}));
    EXPECT_EQ(args->value("--size"), "800x600");
    EXPECT_EQ(args->value("--path"), "/home");
    EXPECT_EQ(args->screenshot_scenario(), "grid");
    EXPECT_EQ(args->screenshot_output(), "o.png");
    // An option that was never given yields no value.
    EXPECT_FALSE(args->value("--nothing"));

    // Each must fail: an unknown scenario name, an unknown option, a value option with nothing
    // after it, a screenshot without its output path, and a flag given a value with '='.
    const std::vector<std::vector<std::string>> bad = {
        {"--screenshot", "nope", "--output", "x.png"}, {"--unknown"}, {"--size"}, {"--screenshot", "grid"},
        {"--open-share-stdin=1"},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(parse(b)) << b.front();
    // '--' ends option parsing, so the '--size' after it is taken as a path and not as a value
    // option missing its value.
    auto flags = parse({"--open-share-stdin", "--", "--size"});
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->flag("--open-share-stdin"));
    EXPECT_EQ(flags->positional(), (std::vector<std::string>{"--size"}));
}

TEST(LaunchArgs, ScreenshotSizeFallsBackToTheDefault)
{
    // The separator may be 'x' or 'X'. A missing side, a non-digit inside a number, an empty
    // string or no value at all falls back to 1200 by 720 instead of failing.
    EXPECT_EQ(screenshot_size("800x600"), (vask_ui::Size{800, 600}));
    EXPECT_EQ(screenshot_size("800X600"), (vask_ui::Size{800, 600}));
    for (const char* bad : {"800", "x600", "800x", "80a0x600", ""})
        EXPECT_EQ(screenshot_size(std::string(bad)), (vask_ui::Size{1200, 720})) << bad;
    EXPECT_EQ(screenshot_size(std::nullopt), (vask_ui::Size{1200, 720}));
}

TEST(LaunchPaths, MadeAbsoluteLexically)
{
    // '..' and '.' are kept as written rather than resolved, so the result does not depend on what
    // exists on disk.
    EXPECT_EQ(make_absolute("../x/./y", "/work/dir").value(), "/work/dir/../x/./y");
    EXPECT_EQ(make_absolute("/abs", "/work").value(), "/abs");
    // An empty path is an error rather than the base directory. Its text is what the factory
    // reports when a launch path is empty.
    auto empty = make_absolute("", "/work");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "cannot make an empty path absolute");
    // A launcher's URI is the byte path it names.
    EXPECT_EQ(make_absolute("file:///home/a/caf%E9", "/work").value(), "/home/a/caf\xE9");
    // A file URI with a host part, here 'elsewhere', is rejected.
    EXPECT_FALSE(make_absolute("file://elsewhere/x", "/work"));
}

TEST(ReceivedLink, ReadsBoundedTrimmedText)
{
    // 16384 bytes is the most the reader accepts. One byte more fails, even when that byte is a
    // newline that trimming would remove.
    const std::string limit(16384, 'a');
    EXPECT_EQ(read_link(limit).value(), limit);
    EXPECT_FALSE(read_link(limit + "b"));
    EXPECT_FALSE(read_link(limit + "\n")) << "the bound counts bytes before trimming";
    // Only trailing CR and LF are trimmed, however many there are. Trailing spaces and tabs, and
    // line breaks before the text, are kept.
    EXPECT_EQ(read_link("vask://x\r\n").value(), "vask://x");
    EXPECT_EQ(read_link("vask://x\n\n\n").value(), "vask://x");
    EXPECT_EQ(read_link("vask://x \t").value(), "vask://x \t");
    EXPECT_EQ(read_link("\r\nvask://x").value(), "\r\nvask://x");
    // Text made only of line breaks trims to nothing and fails like empty input. Bytes that are
    // not valid UTF-8 also fail.
    EXPECT_FALSE(read_link("\n\r\n"));
    EXPECT_FALSE(read_link(""));
    EXPECT_FALSE(read_link("bad\xFF"));
}

TEST(ReceivedLink, FailureTexts)
{
    // Each failure has its own text; the factory test below shows the empty-link text as the
    // explorer's notice.
    EXPECT_EQ(read_link(std::string(16385, 'a')).error().text, "Shared-file link exceeds its bound");
    EXPECT_EQ(read_link("\n").error().text, "Shared-file link is empty");
    // A lone lead byte is cut-off UTF-8, so it counts as invalid text, not as an empty link.
    EXPECT_EQ(read_link("\xC3").error().text, "Shared-file link is not valid text");
    int fds[2];
    // A descriptor that cannot be read from, here the write end of a pipe, gives the read-failure
    // text rather than an empty link.
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(read_received_link(fds[1]).error().text, "Could not read the shared-file link"); // a write end
    close(fds[1]);
}

// Gives each factory test a workspace root and its own config and data homes inside a temporary
// directory. Members are built in declaration order, so dir exists before root is made inside it.
// The ScopedEnv members put the variables back when the fixture is destroyed.
struct FactoryFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path root = dir.mkdir("root");
    ScopedEnv roots{"VASK_WORKSPACE_ROOTS", root.string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
};

TEST_F(FactoryFixture, OpensTheFirstPositionalPath)
{
    dir.mkdir("other");
    // Only the first positional path is used; '/ignored' leaves no trace. The descriptor argument
    // of -1 below means no shared link is available.
    auto args = parse({(dir / "other").string(), "/ignored"});
    auto widget = make_root_widget(*args, {"files", (dir / "other").string()}, -1);
    ASSERT_TRUE(widget);
    auto* explorer = dynamic_cast<FileExplorerWidget*>(widget->get());
    ASSERT_TRUE(explorer);
    EXPECT_EQ(explorer->current_path(), dir / "other");
    // The workspace root stays in the back history, so the launch path is opened as a navigation
    // away from the root.
    EXPECT_EQ(explorer->back_history(), (std::vector<std::filesystem::path>{root}));
}

TEST_F(FactoryFixture, EmptyPathFailsTheLaunch)
{
    auto args = parse({""});
    // The factory's error description is the make_absolute text unchanged, and an empty path stops
    // the launch.
    auto widget = make_root_widget(*args, {"files", ""}, -1);
    ASSERT_FALSE(widget);
    EXPECT_EQ(widget.error().description, "cannot make an empty path absolute");
}

TEST_F(FactoryFixture, SharedLinkWinsOverThePathAndNeverStopsTheLaunch)
{
    dir.mkdir("other");
    // With the flag given, the link read from the descriptor takes the place of the path argument.
    auto args = parse({"--open-share-stdin", (dir / "other").string()});
    // Two newlines trim to an empty link, so reading it fails.
    int fd = pipe_with("\n\n");
    auto widget = make_root_widget(*args, {"files", "--open-share-stdin", (dir / "other").string()}, fd);
    close(fd);
    ASSERT_TRUE(widget);
    auto* explorer = dynamic_cast<FileExplorerWidget*>(widget->get());
    // The path argument is not opened. The explorer stays at the workspace root and shows the read
    // failure's text as a notice, yet the widget is still made.
    EXPECT_EQ(explorer->current_path(), root);
    ASSERT_TRUE(explorer->notice());
    EXPECT_EQ(*explorer->notice(), read_link("\n").error().text);

    // A link that reads cleanly also leaves the explorer at the root with a notice in this setup.
    fd = pipe_with("vask://share/abc\n");
    widget = make_root_widget(*args, {"files", "--open-share-stdin"}, fd);
    close(fd);
    explorer = dynamic_cast<FileExplorerWidget*>(widget->get());
    EXPECT_EQ(explorer->current_path(), root);
    EXPECT_TRUE(explorer->notice());
}

TEST(ActorChoice, FromTheEnvironmentOrTheDocument)
{
    // The document's actor bytes, from which the text is built only when neither variable gives
    // usable text.
    const std::vector<std::uint8_t> actor = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        std::optional<std::string> quick;
        std::optional<std::string> user;
        std::string expected;
    };
    // A non-empty QUICK_APP_ID is used as it stands. An empty or unset one passes to VASK_USER_ID,
    // prefixed with 'files-'. When that is also empty or unset, or when QUICK_APP_ID is not valid
    // UTF-8 and the user id is unset, the text comes from the actor bytes.
    const Case cases[] = {
        {"app.id", "u1", "app.id"},
        {"", "u1", "files-u1"},
        {std::nullopt, "u1", "files-u1"},
        {std::nullopt, std::nullopt, "files-abcdef012345"},
        {std::nullopt, "", "files-abcdef012345"},
        {"bad\xFF", std::nullopt, "files-abcdef012345"},
    };
    for (const auto& c : cases) {
        // ScopedEnv with std::nullopt unsets the variable. Both variables are restored at the end
        // of each pass, so rows do not leak into each other.
        ScopedEnv quick{"QUICK_APP_ID", c.quick};
        ScopedEnv user{"VASK_USER_ID", c.user};
        EXPECT_EQ(choose_actor_text(actor), c.expected);
    }
}

TEST(ActorChoice, StateDocumentGetsTheActorAndSaysSo)
{
    TempDir dir;
    ScopedEnv quick{"QUICK_APP_ID", std::nullopt};
    // QUICK_APP_ID is unset, so the user id decides the actor.
    ScopedEnv user{"VASK_USER_ID", "42"};
    std::vector<std::string> lines;
    // Captures diagnostic lines during the call. The sink is cleared right after, before any
    // assertion, so nothing later writes into this local vector once it is gone.
    vask_ui::diag::set_sink([&](std::string_view line) { lines.emplace_back(line); });
    auto doc = open_state_document({"so.vask.file-explorer", dir.path()});
    vask_ui::diag::set_sink({});
    const std::string expected = "files-42";
    // The actor is the UTF-8 bytes of the chosen text, and exactly one diagnostic line names it.
    EXPECT_EQ(doc->actor(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("files-42"), std::string::npos);
    // Opening the document writes state.json into the directory it was given.
    EXPECT_TRUE(std::filesystem::exists(dir / "state.json"));
}

// The drag scenarios drive real pointer events through the explorer, in a folder of their own.
TEST(Screenshot, DragScenariosEndInTheStateTheirOperationProduces)
{
    // Sets up the GUI application before any scenario is rendered.
    test_support::gui_application();
    TempDir dir;
    // The drag scenarios make their demo folder under TMPDIR, so pointing it here fixes the demo
    // paths checked below.
    ScopedEnv tmp{"TMPDIR", dir.path().string()};
    ScopedEnv home{"HOME", (dir / "home").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    // Workspace roots are unset so the scenarios do not run against a configured root.
    ScopedEnv roots{"VASK_WORKSPACE_ROOTS", std::nullopt};
    const auto demo = dir / "vask-files-drag-demo";
    // Reads the favourites file the scenarios keep beside their demo folder; a missing file reads
    // as empty text.
    auto favourites = [&] {
        std::ifstream in(dir / "vask-files-drag-demo-config/favorites");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text;
    };
    // Renders one scenario to a PNG in the temporary directory. An ASSERT inside the lambda
    // returns only from the lambda, so the checks after a failed shot still run.
    auto shoot = [&](const char* scenario) {
        const auto output = dir / (std::string(scenario) + ".png");
        auto args = parse({"--screenshot", scenario, "--output", output.string()});
        ASSERT_TRUE(args);
        ASSERT_TRUE(render_screenshot(*args)) << scenario;
        EXPECT_TRUE(std::filesystem::is_regular_file(output)) << scenario;
    };

    // The folder is gone from the top level and found inside Development, so the drop moved it
    // rather than copied it.
    shoot("dropmove");
    EXPECT_TRUE(std::filesystem::is_directory(demo / "Development/Design")) << "the first entry is moved into the next folder";
    EXPECT_FALSE(std::filesystem::exists(demo / "Design"));

    // Dragging Development onto the favourites pins its full path.
    shoot("pindrag");
    EXPECT_NE(favourites().find((demo / "Development").string()), std::string::npos) << favourites();

    shoot("reorder");
    const auto order = favourites();
    // Where each path appears in the file text stands for its place in the favourites list.
    const auto photos = order.find((demo / "Photos").string()), development = order.find((demo / "Development").string());
    ASSERT_NE(photos, std::string::npos) << order;
    ASSERT_NE(development, std::string::npos) << order;
    EXPECT_LT(photos, development) << "Development is dragged below Photos";
    // Favourites under the redirected XDG config home are never written; the scenarios keep theirs
    // in the demo's own config folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "config/vask-files/favorites")) << "the user's favourites are left alone";
}

} // namespace
} // namespace file_explorer
