/*
 * Tests for the navigation chrome around the file view: breadcrumb building and ellipsis layout in
 * the path bar, display and resolution of typed paths, and completion suggestions. Other tests
 * cover editing in the path bar, the favourites list and its one-path-per-line file, the places
 * sidebar, and the toolbar's compact layout. Path and favourites tests run on real folders made in
 * a TempDir. Widget tests share one ViewEventQueue and assert on the events it collects rather
 * than on any navigation, which is done elsewhere. Sidebar tests keep a PlacesState outside the
 * widget, so focus and hover survive rebuilding the sidebar.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "views/favorites.hpp"
#include "views/path_bar.hpp"
#include "views/places_sidebar.hpp"
#include "views/toolbar.hpp"

namespace file_explorer {
namespace {

using test_support::TempDir;

TEST(Crumbs, BaseIsWorkspaceRootThenHomeThenRoot)
{
    const std::filesystem::path home = "/home/u";
    const std::vector<std::filesystem::path> roots = {"/home/u/Shared", "/var/workspace"};
    auto labels = [](const std::vector<Crumb>& crumbs) {
        std::vector<std::string> out;
        for (const auto& c : crumbs)
            out.push_back(c.label);
        return out;
    };
    // The home folder alone becomes the single crumb Home, and the root alone is the crumb "/".
    EXPECT_EQ(labels(build_crumbs("/home/u", home, roots)), (std::vector<std::string>{"Home"}));
    EXPECT_EQ(labels(build_crumbs("/", home, roots)), (std::vector<std::string>{"/"}));
    // /home/u/Shared lies inside home but is listed as a workspace root, and the trail starts
    // there rather than at Home.
    EXPECT_EQ(labels(build_crumbs("/home/u/Shared/team/x", home, roots)), (std::vector<std::string>{"Shared", "team", "x"}));
    EXPECT_EQ(labels(build_crumbs("/home/u/Documents", home, roots)), (std::vector<std::string>{"Home", "Documents"}));
    // With no home and no roots the trail starts at "/" and takes one crumb per component.
    EXPECT_EQ(labels(build_crumbs("/usr/share", std::nullopt, {})), (std::vector<std::string>{"/", "usr", "share"}));
    auto crumbs = build_crumbs("/home/u/Shared/team", home, roots);
    // Each crumb's path is the full path up to that crumb, so the last one is the location itself.
    EXPECT_EQ(crumbs.back().path, "/home/u/Shared/team");
}

TEST(Crumbs, NarrowBarKeepsTheLastCrumbsBehindAnEllipsis)
{
    ViewEventQueue events;
    PathBar bar(events);
    bar.set_location("/srv/projects/alpha/beta/gamma/delta", std::nullopt, {});
    vask_ui::FakeTextRenderer text; // 6.5 px per character at 13 px
    const vask_ui::TextStyle style{13};
    bar.set_bounds({0, 0, 1000, 34});
    auto wide = bar.layout_items(text, style);
    // At 1000 px everything fits: the root crumb plus the six components srv, projects, alpha,
    // beta, gamma and delta.
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_TRUE(wide.front().crumb.has_value());
    bar.set_bounds({0, 0, 160, 34});
    auto narrow = bar.layout_items(text, style);
    ASSERT_GE(narrow.size(), 2u);
    EXPECT_FALSE(narrow.front().crumb) << "the first item is the ellipsis";
    EXPECT_EQ(narrow.back().label, "delta");
    // The 160 px bar keeps a 4 px right margin, and the last crumb must end within 156.
    EXPECT_LE(narrow.back().x + narrow.back().width, 160 - 4);
    bar.set_bounds({0, 0, 40, 34});
    auto tiny = bar.layout_items(text, style);
    EXPECT_EQ(tiny.back().label, "delta") << "the last crumb stays even when nothing fits";
}

TEST(TypedPaths, DisplayAndResolve)
{
    const std::optional<std::filesystem::path> home = "/home/u";
    // Home and paths under it are shown with a tilde; other paths pass through as they are.
    EXPECT_EQ(display_path("/home/u", home), "~");
    EXPECT_EQ(display_path("/home/u/Documents", home), "~/Documents");
    EXPECT_EQ(display_path("/etc", home), "/etc");
    EXPECT_EQ(resolve_typed_path("~", home, "/a"), "/home/u");
    EXPECT_EQ(resolve_typed_path("~/x", home, "/a"), "/home/u/x");
    // Relative text is joined onto the current folder without collapsing the dot-dot.
    EXPECT_EQ(resolve_typed_path("../x", home, "/a/b"), "/a/b/../x");
    EXPECT_EQ(resolve_typed_path("/etc", home, "/a/b"), "/etc");
}

TEST(TypedPaths, SuggestionsFoldersFirstHiddenOnlyOnDot)
{
    TempDir dir;
    dir.mkdir("Documents");
    dir.mkdir("docs");
    dir.write("doc.txt");
    dir.write(".config");
    dir.mkdir(".cache");
    dir.write("cake");
    auto texts = [](const std::vector<PathSuggestion>& s) {
        std::vector<std::string> out;
        for (const auto& x : s)
            out.push_back(x.text);
        return out;
    };
    const std::optional<std::filesystem::path> home = dir.path();
    // Matching ignores case: "Doc" finds docs, Documents and doc.txt, with folders listed first
    // and ending in a slash. Results are shown under a tilde because the temp folder is home.
    EXPECT_EQ(texts(path_suggestions("Doc", home, dir.path())),
              (std::vector<std::string>{"~/docs/", "~/Documents/", "~/doc.txt"})); // lower-cased byte order
    // Hidden entries are offered only when the typed name starts with a dot. The next case, "c",
    // therefore finds cake but not .cache or .config.
    EXPECT_EQ(texts(path_suggestions(".c", home, dir.path())), (std::vector<std::string>{"~/.cache/", "~/.config"}));
    EXPECT_EQ(texts(path_suggestions("c", home, dir.path())), (std::vector<std::string>{"~/cake"}));
    // A bare tilde lists home's four visible entries: Documents, docs, doc.txt and cake.
    EXPECT_EQ(path_suggestions("~", home, "/").size(), 4u);
    for (int i = 0; i < 70; ++i)
        dir.write("many/f" + std::to_string(i));
    // Seventy files in one folder come back as 60 suggestions, so the list is capped.
    EXPECT_EQ(path_suggestions("many/", home, dir.path()).size(), 60u);
    EXPECT_TRUE(path_suggestions("missing/x", home, dir.path()).empty());
}

TEST(PathBarEditing, ClickOutsideCrumbsEditsAndEnterOpensTheTypedPath)
{
    ViewEventQueue events;
    PathBar bar(events);
    bar.set_location("/a/b", std::nullopt, {});
    bar.set_bounds({0, 0, 600, 34});
    vask_ui::FakeTextRenderer text;
    vask_ui::Scene scene;
    vask_ui::DrawContext draw{text, vask_ui::Theme::light(), vask_ui::Clock::now()};
    // Drawing lays out the crumbs, and the press below needs that layout to know it is not on a
    // crumb.
    bar.draw(scene, draw); // lays out the trail
    auto send = [&](vask_ui::InputEvent e) {
        vask_ui::EventContext context{text, vask_ui::Clock::now()};
        bar.handle_event(e, context);
    };
    // x 500 is right of the short /a/b trail, so the press begins editing with the current path as
    // text.
    send(vask_ui::PointerPress{{500, 17}});
    ASSERT_TRUE(bar.is_editing());
    EXPECT_EQ(bar.editor().text(), "/a/b");
    // Ctrl+A selects all, so the committed text replaces the path rather than being appended to
    // it.
    send(vask_ui::KeyPress{vask_ui::Key::Character, "a", vask_ui::Modifier::Ctrl});
    send(vask_ui::TextCommit{"../x"});
    send(vask_ui::KeyPress{vask_ui::Key::Enter});
    EXPECT_FALSE(bar.is_editing());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<view_event::OpenItem>(events[0]).path, "/a/b/../x") << "handed over unnormalised";

    // Escape leaves editing without queuing anything, unlike Enter.
    bar.begin_edit();
    send(vask_ui::KeyPress{vask_ui::Key::Escape});
    EXPECT_FALSE(bar.is_editing());
    EXPECT_EQ(events.size(), 1u);
}

TEST(Favourites, LoadSaveDefaultsAddRemoveMove)
{
    TempDir dir;
    auto home = dir.mkdir("home");
    dir.mkdir("home/Documents");
    auto dirs = vask_desktop::sysdirs::UserDirs::parse("", home);
    auto config = dir / "config";

    // With no favourites file, the defaults are Home and Documents, the second coming from the
    // Documents folder made under home.
    auto defaults = Favourites::load(config, home, dirs);
    ASSERT_EQ(defaults.items().size(), 2u);
    EXPECT_TRUE(defaults.items()[0].is_home);
    EXPECT_EQ(defaults.items()[1].kind, PlaceKind::Documents);

    dir.write("config/favorites", "\n   \n");
    EXPECT_EQ(Favourites::load(config, home, dirs).items().size(), 2u) << "blank lines give the defaults";

    // Lines are trimmed, so " /srv/data " loads as /srv/data with the label data. Both copies of
    // it are kept.
    dir.write("config/favorites", " /srv/data \n" + home.string() + "\n/srv/data");
    auto f = Favourites::load(config, home, dirs);
    ASSERT_EQ(f.items().size(), 3u) << "duplicates are kept as read";
    EXPECT_EQ(f.items()[0].label, "data");
    EXPECT_TRUE(f.items()[1].is_home);
    EXPECT_EQ(f.add("/srv/data"), Favourites::Added::AlreadyThere);
    EXPECT_EQ(f.add("/opt"), Favourites::Added::Yes);
    // remove takes out both copies: three items plus /opt make four, and two remain, [home, /opt].
    EXPECT_TRUE(f.remove("/srv/data"));
    ASSERT_EQ(f.items().size(), 2u);
    // move(0, 1) swaps the two into [/opt, home]; the later move with index 9 is out of range and
    // changes nothing.
    f.move(0, 1);
    EXPECT_EQ(f.items()[0].path, "/opt");
    f.move(0, 9); // out of range: nothing
    f.save(config);
    std::ifstream in(config / "favorites");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // save writes one path per line, with no newline after the last one.
    EXPECT_EQ(text, "/opt\n" + home.string());
}

TEST(Favourites, PathsCompareByComponentsAndUnstorableNamesAreRefused)
{
    TempDir dir;
    auto home = dir.mkdir("home");
    auto desktop = dir.mkdir("home/Desktop");
    auto dirs = vask_desktop::sysdirs::UserDirs::parse("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home);
    dir.write("config/favorites", "/srv/data");
    auto f = Favourites::load(dir / "config", home, dirs);

    // Shell completion and accepted suggestions end folders with a slash.
    EXPECT_EQ(f.add("/srv/data/"), Favourites::Added::AlreadyThere);
    // Doubled and trailing slashes still match, because comparison is by path components.
    EXPECT_TRUE(f.contains("/srv//data/"));
    EXPECT_TRUE(f.remove("/srv/data/"));
    EXPECT_FALSE(f.contains("/srv/data"));

    // One path per line: a name holding a line feed would come back as two favourites.
    EXPECT_EQ(f.add("/srv/two\nlines"), Favourites::Added::Unstorable);
    // The refused name is not added, and the earlier remove left the list empty.
    EXPECT_TRUE(f.items().empty());

    // The Desktop is a folder of its own, not a second Home.
    auto fav = classify_favourite(desktop, home, dirs);
    EXPECT_FALSE(fav.is_home);
    EXPECT_EQ(fav.label, "Desktop");
}

struct SidebarFixture : ::testing::Test {
    // Two folder favourites follow Home, so system places start at index 3 while all three remain.
    std::vector<Favourite> favourites = {{"Home", "/home/u", true, PlaceKind::Home}, {"A", "/a", false, PlaceKind::Folder},
                                         {"B", "/b", false, PlaceKind::Folder}};
    PlacesState state;
    ViewEventQueue events;
    vask_ui::FakeTextRenderer text;
    vask_ui::EventContext context{text, vask_ui::Clock::now()};

    PlacesSidebar make(std::optional<std::filesystem::path> trash = std::nullopt)
    {
        // Each sidebar is built with /a as the current folder and with the shared state and queue.
        // System places include a Trash only when a trash path is given.
        PlacesSidebar bar(favourites, system_places(trash), "/a", state, events);
        bar.set_bounds({0, 0, 232, 600});
        return bar;
    }
    void send(PlacesSidebar& bar, vask_ui::InputEvent e)
    {
        context.handled = false;
        bar.handle_event(e, context);
    }
    // Returns the midpoint of row i, so presses land inside the row whatever its inset.
    vask_ui::Point centre(const PlacesSidebar& bar, std::size_t i)
    {
        auto r = bar.row_rect(i);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
};

TEST_F(SidebarFixture, FocusLeftPastAShrunkListStaysInside)
{
    // The Trash (index 4) had the focus; then a favourite was removed and the Trash folder too.
    state.focused = true;
    // Index 4 was the Trash when three favourites, Root and Trash were listed; after pop_back only
    // Home, A and Root remain.
    state.focused_index = 4;
    state.hovered = 4;
    favourites.pop_back();
    auto bar = make();
    ASSERT_EQ(bar.place_count(), 3u);
    // Enter acts on the focus, which has been brought back to index 2, the last place, Root, so /
    // is opened. The stale hover is dropped.
    send(bar, vask_ui::KeyPress{vask_ui::Key::Enter});
    ASSERT_EQ(events.size(), 1u);
    auto* open = std::get_if<view_event::OpenPath>(&events.front());
    ASSERT_TRUE(open);
    EXPECT_EQ(open->path, "/");
    EXPECT_EQ(state.focused_index, 2u);
    EXPECT_FALSE(state.hovered);
}

TEST_F(SidebarFixture, FavouritesOpenOnReleaseSystemPlacesOnPress)
{
    auto bar = make();
    // Three favourites plus Root make four places.
    EXPECT_EQ(bar.place_count(), 4u) << "without a Trash folder only Root";
    // A press on a favourite queues nothing; the open comes on release.
    send(bar, vask_ui::PointerPress{centre(bar, 1)});
    EXPECT_TRUE(events.empty());
    send(bar, vask_ui::PointerRelease{centre(bar, 1)});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<view_event::OpenPath>(events[0]).path, "/a");
    // Row 3 is Root, a system place, which opens on the press itself.
    send(bar, vask_ui::PointerPress{centre(bar, 3)});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<view_event::OpenPath>(events[1]).path, "/");
    EXPECT_FALSE(bar.hit({5, centre(bar, 0).y})) << "outside the row span";
}

TEST_F(SidebarFixture, DraggingReordersAndDroppingInPlaceSendsNothing)
{
    auto bar = make();
    auto from = centre(bar, 0);
    send(bar, vask_ui::PointerPress{from});
    // Dragging the first favourite down two row heights and releasing gives a move from 0 to 2.
    send(bar, vask_ui::PointerMove{{from.x, from.y + 34 * 2}});
    send(bar, vask_ui::PointerRelease{{from.x, from.y + 34 * 2}});
    ASSERT_EQ(events.size(), 1u);
    auto move = std::get<view_event::MoveFavourite>(events[0]);
    EXPECT_EQ(move.from, 0u);
    EXPECT_EQ(move.to, 2u);

    events.clear();
    send(bar, vask_ui::PointerPress{from});
    send(bar, vask_ui::PointerMove{{from.x, from.y + 10}});
    // The pointer went 10 px away but came back to 2 px, so the drop lands on the source slot and
    // no move is sent.
    send(bar, vask_ui::PointerMove{{from.x, from.y + 2}});
    send(bar, vask_ui::PointerRelease{{from.x, from.y + 2}});
    EXPECT_TRUE(events.empty());
}

TEST_F(SidebarFixture, TrashAppearsWhenItsFolderExists)
{
    TempDir dir;
    auto trash = dir.mkdir("Trash/files");
    // Once the trash folder exists, the four places gain a Trash as a fifth.
    EXPECT_EQ(make(trash).place_count(), 5u);
}

TEST(Toolbar, CompactBelow760)
{
    ViewEventQueue events;
    vask_ui::FakeTextRenderer text;
    vask_ui::LayoutContext context{text, vask_ui::Theme::light(), 1};
    auto ids_at = [&](float width, bool grid, bool archive) {
        FileToolbar bar(events);
        bar.set_state(true, true, true, grid, archive);
        // Layout runs twice, and the structure-dirty flag is taken each time, so controls rebuilt
        // after the first pass are laid out in the second.
        for (int pass = 0; pass < 2; ++pass) {
            vask_ui::LayoutTree tree;
            auto node = bar.build_layout(tree, context);
            tree.compute(node, {width, 52});
            bar.apply_layout(tree, node);
            bar.take_structure_dirty();
        }
        return bar.control_ids();
    };
    using Ids = std::vector<std::string>;
    // Below 760 px the forward and view-mode controls are left out.
    EXPECT_EQ(ids_at(759, false, false), (Ids{"files.back", "files.up", "files.search", "files.view_menu"}));
    EXPECT_EQ(ids_at(760, false, false),
              (Ids{"files.back", "files.forward", "files.up", "files.search", "files.view-mode", "files.view_menu"}));
    // In grid mode a sort menu is added before the view menu.
    EXPECT_EQ(ids_at(760, true, false), (Ids{"files.back", "files.forward", "files.up", "files.search", "files.view-mode",
                                             "files.sort_menu", "files.view_menu"}));
    // In an archive at 700 px the extract control is shown and the view menu is not.
    EXPECT_EQ(ids_at(700, false, true), (Ids{"files.back", "files.up", "files.search", "files.archive.extract"}));
}

} // namespace
} // namespace file_explorer
