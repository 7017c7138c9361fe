/*
 * Tests a FileExplorerWidget built straight from a fixture environment, with no window around it:
 * where it starts, its Back, Forward and Up history, load errors, double clicks, handing files to
 * the opener, sorting, the stored item size, the polling intervals and the panel text helpers.
 * Each widget gets its time points explicitly (t0 plus offsets), so poll deadlines and click
 * intervals are compared exactly rather than against a running clock. Files handed to the opener
 * land in the fixture's opened list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/ui/gesture.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;
using test_support::TempDir;

// An explorer on a temporary tree: root/{a/{b}, c, file.txt}, started in root through the
// workspace roots variable.
struct ExplorerFixture : ::testing::Test {
    TempDir dir;
    // Declared before roots on purpose: members initialise in order, and roots reads
    // root.string().
    std::filesystem::path root = dir.mkdir("root");
    // Set for the fixture's whole life; the widget reads it when built, which is why it starts in
    // root.
    ScopedEnv roots{"VASK_WORKSPACE_ROOTS", root.string()};
    vask_ui::Clock::time_point t0 = vask_ui::Clock::now();
    std::vector<std::filesystem::path> opened;

    // A fresh environment each call, so tests can copy one and change its opener mode without
    // touching the others.
    ExplorerEnvironment environment() { return testing::fixture_environment(dir, opened); }

    // Runs after the members, so root already exists; the listing is then a, c and file.txt.
    void SetUp() override
    {
        dir.mkdir("root/a/b");
        dir.mkdir("root/c");
        dir.write("root/file.txt", "x");
    }

    std::vector<std::string> names(const FileExplorerWidget& e)
    {
        std::vector<std::string> out;
        for (const auto& entry : e.entries())
            out.push_back(entry.name);
        return out;
    }
};

// Three entries are under 512, the first rung of the polling ladder, hence the first poll at t0
// plus 750 ms; the first listing counts as generation 1.
TEST_F(ExplorerFixture, StartsInTheFirstWorkspaceRootListedAndSorted)
{
    FileExplorerWidget explorer(environment(), t0);
    EXPECT_EQ(explorer.current_path(), root);
    EXPECT_EQ(names(explorer), (std::vector<std::string>{"a", "c", "file.txt"}));
    EXPECT_EQ(explorer.location_kind(), LocationKind::WorkspaceFolder);
    EXPECT_EQ(explorer.load_generation(), 1u);
    EXPECT_EQ(explorer.poll_deadline(), t0 + 750ms);
}

TEST_F(ExplorerFixture, InitialFolderFallsBackToHomeWhenNoRootExists)
{
    // Neither the missing folder nor the empty entries between the colons exist, so the start
    // falls back to home, made before the widget is built.
    ScopedEnv none{"VASK_WORKSPACE_ROOTS", (dir / "missing").string() + "::"};
    auto env = environment();
    dir.mkdir("home");
    FileExplorerWidget explorer(env, t0);
    EXPECT_EQ(explorer.current_path(), dir / "home");
}

TEST_F(ExplorerFixture, HistoryWalksBackForwardAndUp)
{
    FileExplorerWidget e(environment(), t0);
    e.open_path(root / "a");
    e.open_path(root / "a/b");
    // Up is recorded like any navigation: Back now holds root, a and a/b, so Back returns to a/b
    // and Forward to a.
    e.go_up();
    EXPECT_EQ(e.current_path(), root / "a");
    e.go_back(); // Back after Up returns to the child
    EXPECT_EQ(e.current_path(), root / "a/b");
    e.go_forward(); // Forward then returns to the parent
    EXPECT_EQ(e.current_path(), root / "a");

    // From a: Back goes to a/b, then to a, leaving a/b and a on the Forward list.
    e.go_back();
    e.go_back();
    EXPECT_EQ(e.current_path(), root / "a");
    ASSERT_FALSE(e.forward_history().empty());
    e.open_path(root / "c"); // a new path after going back clears Forward
    EXPECT_TRUE(e.forward_history().empty());

    auto back = e.back_history();
    e.open_path(root / "c/"); // the same folder again only reloads
    EXPECT_EQ(e.back_history(), back);
    EXPECT_EQ(e.current_path(), root / "c") << "stored without its trailing slash";
    e.reload();
    EXPECT_EQ(e.back_history(), back);
}

TEST_F(ExplorerFixture, EmptyHistoriesAndRootDoNothing)
{
    FileExplorerWidget e(environment(), t0);
    auto generation = e.load_generation();
    // With both histories empty nothing is reloaded, so the generation stays as it was.
    e.go_back();
    e.go_forward();
    EXPECT_EQ(e.load_generation(), generation);
    e.open_path("/");
    auto depth = e.back_history().size();
    // At the root Up neither moves nor pushes history.
    e.go_up();
    EXPECT_EQ(e.current_path(), "/");
    EXPECT_EQ(e.back_history().size(), depth);
}

TEST_F(ExplorerFixture, UnreadableFolderBecomesCurrentWithLoadError)
{
    FileExplorerWidget e(environment(), t0);
    e.selection().select_only(0);
    // A failed folder still becomes current, with no entries and the selection dropped; the error
    // carries the system's text and code.
    e.open_path(root / "missing");
    EXPECT_EQ(e.current_path(), root / "missing");
    EXPECT_TRUE(e.entries().empty());
    EXPECT_TRUE(e.selection().is_empty());
    ASSERT_TRUE(e.load_error());
    EXPECT_NE(e.load_error()->find("No such file or directory (os error 2)"), std::string::npos);
    e.open_path(root / "file.txt");
    ASSERT_TRUE(e.load_error());
    EXPECT_NE(e.load_error()->find("os error 20"), std::string::npos);
    // Failed paths are kept in history, so Back returns to the missing folder, and Up from it
    // lands in root and clears the error.
    e.go_back();
    EXPECT_EQ(e.current_path(), root / "missing");
    e.go_up();
    EXPECT_EQ(e.current_path(), root);
    EXPECT_FALSE(e.load_error());
}

// Returns 0 only when the listing fails with the permission error; a default environment is enough
// because no opener is needed.
int list_as_nobody(void* data)
{
    // Runs in a child without privileges: the folder's mode bits now apply.
    auto* folder = static_cast<std::filesystem::path*>(data);
    ExplorerEnvironment env;
    FileExplorerWidget e(env);
    e.open_path(*folder);
    return e.load_error() && e.load_error()->find("Permission denied (os error 13)") != std::string::npos ? 0 : 1;
}

TEST_F(ExplorerFixture, PermissionDeniedShowsTheLoadError)
{
    // The parent allows others to pass through while the locked folder allows only its owner, so
    // an unprivileged child is refused the listing; a negative status means privileges could not
    // be dropped.
    auto locked = dir.mkdir("locked");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0700);
    int status = test_support::run_unprivileged(list_as_nobody, &locked);
    if (status < 0)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(status, 0);
}

TEST_F(ExplorerFixture, DoubleClickNeedsTheSameItemWithinTheInterval)
{
    FileExplorerWidget e(environment(), t0);
    auto interval = vask_ui::gesture::multi_click_interval();
    // A first click only selects and yields no target; the second on the same item within the
    // interval yields its path, and index 0 is folder a.
    EXPECT_FALSE(e.click_item(0, t0));
    EXPECT_EQ(e.selection().selected(), (std::vector<std::size_t>{0}));
    auto target = e.click_item(0, t0 + interval / 2);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, root / "a");

    EXPECT_FALSE(e.click_item(1, t0 + 1s));
    // A click on another item resets the pair, and a click a full interval later is not a double
    // click.
    EXPECT_FALSE(e.click_item(2, t0 + 1s + 10ms)); // another item in between starts over
    EXPECT_FALSE(e.click_item(1, t0 + 1s + 20ms));
    EXPECT_FALSE(e.click_item(1, t0 + 1s + 20ms + interval)); // too slow
    EXPECT_EQ(e.selection().primary(), 1u);
    // A click on no item clears the selection.
    e.click_item(std::nullopt, t0 + 5s);
    EXPECT_TRUE(e.selection().is_empty());
}

TEST_F(ExplorerFixture, ActivationOpensFoldersAndHandsFilesToTheOpener)
{
    FileExplorerWidget e(environment(), t0);
    // Folders are navigated into; files go to the opener, recorded in opened.
    e.activate_path(root / "a");
    EXPECT_EQ(e.current_path(), root / "a");
    e.activate_path(root / "file.txt");
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{root / "file.txt"}));

    auto env = environment();
    env.opener_mode = vask_desktop::opener::Mode::Unavailable;
    FileExplorerWidget without(env, t0);
    without.activate_path(root / "file.txt");
    EXPECT_EQ(without.notice(), "Document opening is unavailable");
}

TEST_F(ExplorerFixture, DesktopOpenerRefusesNonUtf8AndReportsSpawnFailures)
{
    auto env = environment();
    env.opener_mode = vask_desktop::opener::Mode::Desktop;
    FileExplorerWidget e(env, t0);
    // The 0xFF byte is never valid UTF-8, so the desktop opener refuses the path before starting
    // anything.
    auto odd = dir.write("root/\xFF.txt", "x");
    e.activate_path(odd);
    EXPECT_EQ(e.notice(), "the desktop opener takes UTF-8 paths");
    // Without the opener program the notice says so, rather than that the file is missing.
    vask_desktop::opener::set_desktop_program("/nonexistent/opener");
    e.activate_path(root / "file.txt");
    EXPECT_EQ(e.notice(), i18n::message_with_args("files-no-opener", {{"name", "file.txt"}}));
    // A program that exists but cannot be started reports the system's reason.
    vask_desktop::opener::set_desktop_program(dir.write("not-executable", "").string());
    ::chmod((dir / "not-executable").c_str(), 0755);
    e.activate_path(root / "file.txt");
    vask_desktop::opener::set_desktop_program("xdg-open");
    EXPECT_EQ(e.notice(), "Exec format error (os error 8)");
}

TEST_F(ExplorerFixture, HiddenToggleReloadsAndClearsSelection)
{
    // Hidden names are left out until toggled: three entries, then four.
    dir.write("root/.hidden");
    FileExplorerWidget e(environment(), t0);
    EXPECT_EQ(e.entries().size(), 3u);
    e.selection().select_only(1);
    e.toggle_hidden();
    EXPECT_EQ(e.entries().size(), 4u);
    EXPECT_TRUE(e.selection().is_empty());
}

TEST_F(ExplorerFixture, SortChangesKeepTheSelectedItems)
{
    FileExplorerWidget e(environment(), t0);
    e.selection().select_only(2); // file.txt
    // Descending still lists folders before files, and the selection follows the item, so file.txt
    // stays at index 2.
    e.set_sort_order(SortOrder::Descending);
    EXPECT_EQ(names(e), (std::vector<std::string>{"c", "a", "file.txt"}));
    EXPECT_EQ(e.selection().primary(), 2u);
    // Setting the same order again keeps it rather than toggling it.
    e.set_sort_order(SortOrder::Descending);
    EXPECT_EQ(e.sort_order(), SortOrder::Descending);
    e.set_sort_by(SortKey::Size);
    EXPECT_EQ(e.sort_by(), SortKey::Size);
    EXPECT_EQ(e.entries()[*e.selection().primary()].name, "file.txt");
}

TEST_F(ExplorerFixture, ItemSizeIsClampedAndStored)
{
    FileExplorerWidget e(environment(), t0);
    EXPECT_EQ(e.item_size_step(), 0);
    // Steps are clamped to the range from -2 to 6 and written to config/zoom, which a new widget
    // reads back.
    e.set_item_size(6);
    e.set_item_size(7);
    EXPECT_EQ(e.item_size_step(), 6);
    std::ifstream in(dir / "config/zoom");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "6");
    std::filesystem::remove(dir / "config/zoom");
    // Setting the stored value again writes nothing, shown by the removed file staying absent.
    e.set_item_size(6); // unchanged: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir / "config/zoom"));
    e.set_item_size(-100);
    EXPECT_EQ(e.item_size_step(), -2);

    FileExplorerWidget restarted(environment(), t0);
    EXPECT_EQ(restarted.item_size_step(), -2);
}

TEST(ZoomFile, ParsesTrimsAndClamps)
{
    // Text is trimmed and may carry a plus sign; in-range values pass, out-of-range ones clamp,
    // and anything unparsable, including trailing letters and a number too large for an int, gives
    // 0.
    const std::pair<const char*, int> cases[] = {
        {"3", 3}, {" +4\n", 4}, {"-2", -2}, {"-3", -2}, {"99", 6}, {"abc", 0}, {"", 0}, {"2x", 0},
        {"99999999999", 0}, {"-2147483648", -2},
    };
    for (auto [text, step] : cases)
        EXPECT_EQ(parse_item_size_step(text), step) << text;
}

TEST_F(ExplorerFixture, PollingLadderFollowsTheFolderSize)
{
    // Rungs by entry count: under 512 is 750 ms, under 4096 is 3 s, under 20000 is 12 s, beyond
    // that 30 s.
    const std::pair<std::size_t, std::chrono::milliseconds> cases[] = {
        {0, 750ms}, {511, 750ms}, {512, 3s}, {4095, 3s}, {4096, 12s}, {19999, 12s}, {20000, 30s},
    };
    for (auto [count, interval] : cases) {
        TempDir big;
        for (std::size_t i = 0; i < count; ++i)
            std::ofstream(big / std::to_string(i));
        FileExplorerWidget e(environment(), t0);
        // open_path takes no time point, so the interval is counted from t0, the last time the
        // widget was given.
        e.open_path(big.path());
        ASSERT_EQ(e.entries().size(), count);
        // One millisecond early leaves the deadline alone; at the deadline it moves on by exactly
        // one interval.
        e.poll(t0 + interval - 1ms);
        EXPECT_EQ(e.poll_deadline(), t0 + interval) << count << ": not due yet";
        e.poll(t0 + interval);
        EXPECT_EQ(e.poll_deadline(), t0 + 2 * interval) << count;
    }
}

TEST_F(ExplorerFixture, AFolderJustListedIsNotListedAgainBeforeItsInterval)
{
    // Opened at start-up, listed in what was a second on a slow disk: the first frame after it
    // must not read all of it again.
    TempDir big;
    for (int i = 0; i < 600; ++i)
        std::ofstream(big / std::to_string(i));
    // 600 entries put the folder on the 3 s rung, counted from its listing at t0, so the poll at 1
    // s must not list it again.
    FileExplorerWidget e(environment(), t0, big.path());
    ASSERT_EQ(e.entries().size(), 600u);
    std::ofstream(big / "new");
    e.poll(t0 + 1s);
    EXPECT_EQ(e.entries().size(), 600u);
    e.poll(t0 + 3s);
    EXPECT_EQ(e.entries().size(), 601u);

    // The same after a navigation: the interval runs from the listing, not from the last poll.
    e.poll(t0 + 10s); // due: the next one at 13 s
    e.poll(t0 + 12s); // not due
    e.open_path(dir.path());
    // Listed again at 12 s, the last time given, so the next due poll is 15 s and the poll at 13 s
    // sees nothing new.
    e.open_path(big.path()); // listed at 12 s: the next poll at 15 s
    std::ofstream(big / "newer");
    e.poll(t0 + 13s);
    EXPECT_EQ(e.entries().size(), 601u);
    e.poll(t0 + 15s);
    EXPECT_EQ(e.entries().size(), 602u);
}

TEST_F(ExplorerFixture, PollingPicksUpChangesAndCarriesTheSelectionByPath)
{
    FileExplorerWidget e(environment(), t0);
    e.selection().click(2, vask_ui::SelectionModel::Toggle::No, vask_ui::SelectionModel::Range::No); // file.txt
    e.selection().click(1, vask_ui::SelectionModel::Toggle::Yes, vask_ui::SelectionModel::Range::No); // c, primary
    auto generation = e.load_generation();
    // Clears the flag left by the start-up listing, so later checks see only what polling sets.
    e.take_structure_dirty();

    e.poll(t0 + 750ms); // nothing changed: nothing happens
    EXPECT_FALSE(e.take_structure_dirty());

    dir.write("root/b.txt");
    // The renamed folder is a new path and c is gone, so the selection keeps only file.txt, which
    // moves to 3 because b.txt sorts before it among the files, and the primary that was c is
    // dropped.
    std::filesystem::rename(root / "c", root / "renamed");
    e.set_notice("kept");
    e.poll(t0 + 2s);
    EXPECT_EQ(names(e), (std::vector<std::string>{"a", "renamed", "b.txt", "file.txt"}));
    EXPECT_EQ(e.selection().selected(), (std::vector<std::size_t>{3})); // file.txt moved to 3, c is gone
    EXPECT_FALSE(e.selection().primary());
    EXPECT_EQ(e.notice(), "kept");
    // A re-listing by polling keeps the notice and does not count as a new load.
    EXPECT_EQ(e.load_generation(), generation);
    EXPECT_TRUE(e.take_structure_dirty());
}

TEST_F(ExplorerFixture, PollingWaitsWhileRenaming)
{
    FileExplorerWidget e(environment(), t0);
    e.selection().select_only(0);
    e.apply(action::StartRename{});
    ASSERT_TRUE(e.rename_index());
    dir.write("root/new.txt");
    // While a rename is open polling does not re-list; after it is cancelled the next poll picks
    // up new.txt.
    e.poll(t0 + 1s);
    EXPECT_EQ(e.entries().size(), 3u);
    e.apply(action::CancelRename{});
    e.poll(t0 + 2s);
    EXPECT_EQ(e.entries().size(), 4u);
}

TEST_F(ExplorerFixture, EnteringTheTrashCreatesIt)
{
    FileExplorerWidget e(environment(), t0);
    // The trash folder sits under the fixture's data directory and is created on entry rather than
    // reported missing.
    e.open_path(dir / "data/Trash/files");
    EXPECT_TRUE(e.is_trash());
    EXPECT_FALSE(e.load_error());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/Trash/files"));
}

} // namespace
} // namespace file_explorer

namespace file_explorer {
namespace {

TEST(LoadErrorPanel, ShowsTheSystemPartShortened)
{
    // The part after the colon is kept up to 25 characters, counted as characters and not bytes,
    // then ends in an ellipsis; shorter parts or text without a colon stay whole.
    EXPECT_EQ(short_load_error("Could not open this folder: No such file or directory (os error 2)"),
              "No such file or directory\u2026");
    EXPECT_EQ(short_load_error("Could not open this folder: Not a directory (os error 20)"),
              "Not a directory (os error\u2026");
    EXPECT_EQ(short_load_error("Could not open: short"), "short");
    EXPECT_EQ(short_load_error("no colon"), "no colon");
    EXPECT_EQ(short_load_error("x: äääääääääääääääääääääääääää"), "äääääääääääääääääääääääää\u2026");
}

TEST(StatePanels, PathsKeepTheirEndWhenTooLong)
{
    EXPECT_EQ(short_panel_path("/home/ana/Documents", 22), "/home/ana/Documents");
    // A path longer than the limit keeps its last 21 characters behind an ellipsis, 22 in all; one
    // exactly at the limit stays whole.
    EXPECT_EQ(short_panel_path("/home/ana/Documents/Reports/2026", 22), "\u2026ocuments/Reports/2026");
    EXPECT_EQ(short_panel_path(std::string(36, 'a'), 36), std::string(36, 'a'));
    EXPECT_EQ(short_panel_path("/ä" + std::string(40, 'b') + "/Übersicht", 22), "\u2026bbbbbbbbbbb/Übersicht");
}

} // namespace
} // namespace file_explorer

namespace file_explorer {
namespace {

TEST_F(ExplorerFixture, SidebarHidesBelowTheCompactBreakpoint)
{
    FileExplorerWidget e(environment(), t0);
    vask_ui::FakeTextRenderer text;
    // Runs a whole layout pass, build, compute and apply, since the sidebar is decided while
    // laying out.
    auto lay_out = [&](float width, float text_scale) {
        text.set_text_scale(text_scale);
        vask_ui::LayoutContext context{text, vask_ui::Theme::light(), 1};
        e.set_bounds({0, 0, width, 700});
        vask_ui::LayoutTree tree;
        auto node = e.build_layout(tree, context);
        tree.compute(node, {width, 700});
        e.apply_layout(tree, node);
    };
    const std::tuple<float, float, bool> cases[] = {
        {639, 1, false}, {640, 1, true}, {1089, 1.5f, false}, {1090, 1.5f, true},
    };
    // At each text scale the sidebar shows from the breakpoint up and hides one pixel below it;
    // the breakpoint reported is that of the last layout.
    for (auto [width, scale, shown] : cases) {
        lay_out(width, scale);
        EXPECT_EQ(e.sidebar() != nullptr, shown) << width << " at text scale " << scale;
    }
    EXPECT_FLOAT_EQ(e.compact_breakpoint(), 1090);
}

} // namespace
} // namespace file_explorer

namespace file_explorer {
namespace {

TEST_F(ExplorerFixture, ScrollOffsetSurvivesRebuildsAndResetsOnLoad)
{
    for (int i = 0; i < 100; ++i)
        dir.write("root/f" + std::to_string(1000 + i));
    FileExplorerWidget e(environment(), t0);
    vask_ui::FakeTextRenderer text;
    vask_ui::LayoutContext layout{text, vask_ui::Theme::light(), 1};
    vask_ui::DrawContext draw{text, vask_ui::Theme::light(), t0};
    auto frame = [&] {
        e.set_bounds({0, 0, 1000, 600});
        vask_ui::LayoutTree tree;
        auto node = e.build_layout(tree, layout);
        tree.compute(node, {1000, 600});
        e.apply_layout(tree, node);
        vask_ui::Scene scene;
        e.draw(scene, draw);
    };
    frame();
    vask_ui::EventContext context{text, t0};
    // A wheel turn with positive dy scrolls towards the end, giving a non-zero offset to check
    // against.
    e.handle_event(vask_ui::Wheel{{600, 300}, 0, 2}, context);
    const float scrolled = e.scroll_offset();
    ASSERT_GT(scrolled, 0);
    e.selection().select_only(5);
    frame(); // a rebuild after a selection change keeps the position
    EXPECT_FLOAT_EQ(e.scroll_offset(), scrolled);
    dir.write("root/new-file");
    e.poll(t0 + 1s); // the periodic re-listing keeps it too
    frame();
    EXPECT_FLOAT_EQ(e.scroll_offset(), scrolled);
    // Only a reload, a new load, returns the offset to the top; rebuilds and polling re-listings
    // keep it.
    e.reload();
    EXPECT_EQ(e.scroll_offset(), 0);
}

} // namespace
} // namespace file_explorer
