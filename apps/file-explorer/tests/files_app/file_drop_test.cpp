// Files the platform drags over the window: the drop target follows the pointer, and a drop moves
// or copies the files by the held keys and the file systems involved; drags carried out of the
// window leave no drag inside it.
#include <gtest/gtest.h>


#include <fstream>
#include <map>

#include "fileops/archive.hpp"
#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/ui/dnd.hpp"
#include "support/tmpfs_mount.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::FileDragLeave;
using vask_ui::FileDragMove;
using vask_ui::FileDrop;
using vask_ui::Modifier;
using vask_ui::Modifiers;
using vask_ui::MouseButton;
using vask_ui::Point;
namespace fs = std::filesystem;
using test_support::read_file;
using Paths = std::vector<fs::path>;

// Relative path → content, or "<dir>", for everything below `top`.
std::map<std::string, std::string> tree_of(const fs::path& top)
{
    // Maps each relative path to its content, or "<dir>" for a directory. Comparing two snapshots
    // reveals any file created, removed or changed anywhere below top.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        tree[fs::relative(entry.path(), top).native()] =
            entry.is_directory() ? "<dir>" : read_file(entry.path());
    return tree;
}

struct FileDropping : ExplorerWindow {
    // The outside folder sits beside root in the same temporary tree, so plain drops from it are
    // moves.
    fs::path outside = dir.mkdir("outside");

    void SetUp() override
    {
        dir.mkdir("root/box");
        dir.write("root/a.txt", "a");
        dir.write("outside/one.txt", "1");
        dir.write("outside/two.txt", "2");
    }
    // Clears the drag backend so the one installed by OwnDrag cannot reach later tests.
    void TearDown() override { vask_ui::dnd::set_backend({}); }

    Paths outside_files() const { return {outside / "one.txt", outside / "two.txt"}; }

    void drop(Point at, Paths paths, Modifiers held = {}, bool from_this_window = false)
    {
        // The move comes first so the explorer works out the drop target as it would during a real
        // drag. from_this_window marks drags this window started itself.
        send(FileDragMove{at, held, paths});
        send(FileDrop{at, held, std::move(paths), from_this_window});
    }

    // A point in the view below the last row.
    Point empty_space()
    {
        auto rects = explorer->view_rects();
        EXPECT_TRUE(rects.viewport);
        // 300 px in and 20 px above the viewport's bottom, below the few rows these tests create.
        return rects.viewport ? Point{rects.viewport->x + 300, rects.viewport->bottom() - 20} : Point{};
    }
};

TEST_F(FileDropping, FilesFromTheSameFileSystemDroppedOnAFolderMoveThere)
{
    start();
    drop(centre_of("box"), outside_files());
    EXPECT_EQ(read_file(root / "box/one.txt"), "1");
    EXPECT_EQ(read_file(root / "box/two.txt"), "2");
    EXPECT_FALSE(fs::exists(outside / "one.txt"));
    EXPECT_FALSE(fs::exists(outside / "two.txt"));
    // The notice gives the moved count and the destination folder's name.
    EXPECT_EQ(explorer->notice(),
              i18n::message_with_args("files-moved-to-folder", {{"count", 2.0}, {"destination", "box"}}));
    // The highlight is cleared once the drop is done.
    EXPECT_FALSE(explorer->drop_target());
}

TEST_F(FileDropping, CtrlCopiesAndADropOnEmptySpaceGoesToTheFolderShown)
{
    start();
    // Ctrl copies, and a drop on empty space targets the folder being shown, here root.
    drop(empty_space(), outside_files(), Modifier::Ctrl);
    EXPECT_EQ(read_file(root / "one.txt"), "1");
    EXPECT_EQ(read_file(root / "two.txt"), "2");
    EXPECT_EQ(read_file(outside / "one.txt"), "1");
    EXPECT_EQ(read_file(outside / "two.txt"), "2");
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-pasted", {{"count", 2.0}}));
    EXPECT_GE(index_of("one.txt"), 0) << "the folder is listed again";
}

TEST_F(FileDropping, FilesFromAnotherFileSystemAreCopiedUnlessShiftIsHeld)
{
    // Needs a second file system; the test is skipped where a tmpfs cannot be mounted.
    test_support::TmpfsMount other("4m");
    if (!other.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::ofstream(other.path() / "far.txt") << "far";
    std::ofstream(other.path() / "moved.txt") << "moved";
    start();
    drop(centre_of("box"), {other.path() / "far.txt"});
    EXPECT_EQ(read_file(root / "box/far.txt"), "far");
    EXPECT_EQ(read_file(other.path() / "far.txt"), "far") << "a copy leaves the source";

    // Shift forces a move even across file systems.
    drop(centre_of("box"), {other.path() / "moved.txt"}, Modifier::Shift);
    EXPECT_EQ(read_file(root / "box/moved.txt"), "moved");
    EXPECT_FALSE(fs::exists(other.path() / "moved.txt"));
}

// The two-pixel outlines painted: the drop highlight is one.
std::size_t outlines(const vask_ui::Scene& scene)
{
    const std::string dump = scene.dump();
    std::size_t count = 0;
    // Each search resumes one character past the last match, so every occurrence is counted once.
    for (std::size_t at = dump.find(" w2.0 "); at != std::string::npos; at = dump.find(" w2.0 ", at + 1))
        ++count;
    return count;
}

TEST_F(FileDropping, TheDropTargetFollowsTheDragAndSkipsTheDraggedFolders)
{
    start();
    const std::size_t plain = outlines(paint());
    send(FileDragMove{centre_of("box"), {}, outside_files()});
    EXPECT_EQ(explorer->drop_target(), root / "box");
    EXPECT_EQ(outlines(paint()), plain + 1) << "the folder is highlighted";
    // Dragging root/box over itself gives no target.
    send(FileDragMove{centre_of("box"), {}, {root / "box"}});
    EXPECT_FALSE(explorer->drop_target()) << "a folder is never dropped into itself";
    send(FileDragMove{centre_of("box"), {}, outside_files()});
    send(FileDragLeave{});
    EXPECT_FALSE(explorer->drop_target());
    EXPECT_EQ(outlines(paint()), plain);
    EXPECT_TRUE(explorer->dragged_items().empty());
}

TEST_F(FileDropping, DroppingAFolderIntoItselfOrItemsWhereTheyAreDoesNothing)
{
    start();
    const auto before = tree_of(dir.path());
    // Neither box nor its parent root can go into box, and a.txt already lives in root. The tree
    // stays unchanged and a single "nothing to move" notice results.
    drop(centre_of("box"), {root / "box", root}, Modifier::Ctrl);
    drop(empty_space(), {root / "a.txt"});
    EXPECT_EQ(tree_of(dir.path()), before);
    EXPECT_EQ(explorer->notice(), i18n::message("files-nothing-to-move"));
}

TEST_F(FileDropping, HostileUriListsDropNothingAndWriteNothing)
{
    start();
    const auto before = tree_of(dir.path());
    // Every line is either not a local file URI or is malformed, so the parser returns no paths at
    // all.
    const std::string hostile = "http://example.com/one.txt\r\nfile://otherhost" + outside.native() +
                                "/one.txt\r\nfile:relative/one.txt\r\nfile://" + outside.native() +
                                "/one.txt%00\r\nfile://" + outside.native() + "/..%2Fone.txt\r\nfile://" +
                                outside.native() + "/../outside/one.txt\r\n";
    const Paths parsed = vask_ui::dnd::parse_uri_list(hostile);
    EXPECT_TRUE(parsed.empty());
    // Besides the empty parse, this tries relative paths, paths with . or .. components and an
    // empty path. Each is tried under three modifier states, on a folder and on empty space.
    const std::vector<Paths> drops = {
        parsed,
        {"one.txt", "outside/two.txt"},
        {outside / ".." / "outside" / "one.txt", outside / "." / "two.txt"},
        {fs::path()},
    };
    for (const auto& paths : drops) {
        for (auto held : {Modifiers(), Modifiers(Modifier::Ctrl), Modifiers(Modifier::Shift)}) {
            send(FileDragMove{centre_of("box"), held, paths});
            EXPECT_FALSE(explorer->drop_target());
            drop(centre_of("box"), paths, held);
            drop(empty_space(), paths, held);
        }
    }
    EXPECT_EQ(tree_of(dir.path()), before);
    // Rejected paths are dropped silently, with no notice at all.
    EXPECT_FALSE(explorer->notice());
}

TEST_F(FileDropping, DropsAreRefusedInTheTrashAndInsideArchives)
{
    const auto trash = dir.mkdir("data/Trash/files");
    dir.mkdir("data/Trash/files/old");
    dir.mkdir("data/Trash/info");
    // The zip of box is opened through OpenItem and browsed like a folder.
    auto zip = compress_to_zip({root / "box"}, root);
    ASSERT_TRUE(zip) << zip.error();
    start();
    struct Place {
        const char* what;
        fs::path path;
        const char* refusal;
    };
    for (const auto& place : {Place{"the Trash", trash, "files-trash-read-only"},
                              Place{"an archive", *zip, "files-archive-read-only"}}) {
        explorer->apply(action::OpenItem{place.path});
        paint();
        ASSERT_EQ(explorer->current_path(), place.path) << place.what;
        // The notice is cleared so the check sees only the refusal caused by this drop.
        explorer->set_notice(std::nullopt);
        const auto before = tree_of(dir.path());
        send(FileDragMove{empty_space(), {}, outside_files()});
        EXPECT_FALSE(explorer->drop_target()) << place.what;
        drop(empty_space(), outside_files(), Modifier::Ctrl);
        EXPECT_EQ(tree_of(dir.path()), before) << place.what;
        EXPECT_EQ(explorer->notice(), i18n::message(place.refusal)) << place.what;
    }
}

struct OwnDrag : FileDropping {
    Paths offered;
    int offers = 0;
    void SetUp() override
    {
        FileDropping::SetUp();
        // Returning true tells the explorer the platform took over the drag. The offered paths and
        // the number of offers are recorded.
        vask_ui::dnd::set_backend([this](std::span<const fs::path> paths) {
            ++offers;
            offered.assign(paths.begin(), paths.end());
            return true;
        });
    }

    // Presses on `name` and moves far enough to start a drag.
    void start_dragging(std::string_view name)
    {
        Point p = centre_of(name);
        send(vask_ui::PointerPress{p, MouseButton::Primary});
        // A 20 px move is enough to start a drag, which is handed to the platform backend.
        send(vask_ui::PointerMove{{p.x + 20, p.y}});
    }
};

TEST_F(OwnDrag, ADragThePlatformTakesOverLeavesNoDragInsideAndDropsBackAsAMove)
{
    start();
    start_dragging("a.txt");
    EXPECT_EQ(offered, (Paths{root / "a.txt"}));
    EXPECT_EQ(offers, 1) << "one press, one drag";
    // After the handover the explorer keeps no drag of its own.
    EXPECT_TRUE(explorer->dragged_items().empty());
    Point box = centre_of("box");
    send(vask_ui::PointerMove{box});
    EXPECT_FALSE(explorer->drop_target()) << "pointer moves no longer drag";
    send(vask_ui::PointerRelease{box, MouseButton::Primary});
    EXPECT_TRUE(fs::exists(root / "a.txt"));

    // Dropping back into the folder the item already lives in changes nothing and sets no notice.
    drop(empty_space(), offered, {}, true);
    EXPECT_TRUE(fs::exists(root / "a.txt")) << "dropped back where it was, nothing moves";
    EXPECT_FALSE(explorer->notice());
    // Dropped on box, the window's own drag moves the file.
    drop(box, offered, {}, true);
    EXPECT_EQ(read_file(root / "box/a.txt"), "a");
    EXPECT_FALSE(fs::exists(root / "a.txt"));
}

TEST_F(OwnDrag, AFolderDroppedBackOnThePlacesBecomesAFavourite)
{
    start();
    start_dragging("box");
    ASSERT_EQ(offered, (Paths{root / "box"}));
    ASSERT_TRUE(explorer->sidebar());
    auto places = explorer->sidebar()->bounds();
    // A point centred in the sidebar, 40 px above its bottom, lands on the places list. A folder
    // dropped there becomes a favourite and stays where it is.
    drop({places.x + places.width / 2, places.bottom() - 40}, offered, {}, true);
    EXPECT_TRUE(std::ranges::any_of(explorer->favourites().items(),
                                    [&](const Favourite& f) { return f.path == root / "box"; }));
    EXPECT_TRUE(fs::is_directory(root / "box"));
}

} // namespace
} // namespace file_explorer
