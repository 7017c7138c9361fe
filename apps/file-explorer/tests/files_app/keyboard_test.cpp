// The window from the keyboard alone: Tab through the controls, keys on the focused one, Escape
// back to the items, and a whole piece of work without the pointer. Also what a screen reader is
// given of the list.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
using vask_ui::Modifier;
using vask_ui::a11y::AccessNode;
namespace fs = std::filesystem;

// The first focused node of `node`'s tree (rows made on demand are not visited): its control id
// when it has one, else its name.
std::optional<std::string> focused_label(const AccessNode& node)
{
    if (node.focused)
        return node.control_id.empty() ? node.name : node.control_id;
    for (const auto& child : node.children)
        if (auto found = focused_label(child))
            return found;
    return std::nullopt;
}

const AccessNode* find_list(const AccessNode& node, std::string_view name)
{
    if (node.role == vask_ui::a11y::Role::List && node.name == name)
        return &node;
    for (const auto& child : node.children)
        if (const auto* found = find_list(child, name))
            return found;
    return nullptr;
}

struct Keyboard : ExplorerWindow {
    void SetUp() override
    {
        dir.write("root/docs/report.txt", "quarterly figures\n");
        dir.mkdir("root/out");
        dir.write("root/zeta.txt", "z");
    }

    std::string focus()
    {
        auto tree = explorer->accessibility();
        auto label = tree ? focused_label(*tree) : std::nullopt;
        return label.value_or("(nothing)");
    }

    void tab(bool backwards = false) { key(Key::Tab, backwards ? vask_ui::Modifiers(Modifier::Shift) : vask_ui::Modifiers{}); }
};

TEST_F(Keyboard, TabVisitsTheControlsInVisualOrderAndEscapeGivesTheKeysBackToTheItems)
{
    start();
    const std::string list = i18n::message("files-a11y-list");
    const std::string trail = i18n::message("files-a11y-breadcrumbs");
    const std::string places = i18n::message("files-a11y-places");
    EXPECT_EQ(focus(), list);
    // Back and Forward lead nowhere yet and are skipped; the order wraps around.
    const std::vector<std::string> order{"files.up", trail, "files.search", "files.view-mode", "files.view_menu", places, list, "files.up"};
    for (const auto& expected : order) {
        tab();
        EXPECT_EQ(focus(), expected);
    }
    tab(true);
    EXPECT_EQ(focus(), list);
    tab(true);
    EXPECT_EQ(focus(), places);

    // Escape from any control gives the keys back to the items, whose arrows work again.
    key(Key::Escape);
    for (int steps : {1, 2, 5}) {
        for (int i = 0; i < steps; ++i)
            tab();
        ASSERT_NE(focus(), list);
        key(Key::Escape);
        EXPECT_EQ(focus(), list) << "after " << steps << " Tabs";
        key(Key::Home);
        EXPECT_EQ(selected_names(), std::vector<std::string>{"docs"});
    }
}

TEST_F(Keyboard, AFocusedButtonShowsItsRingAndEnterOrSpacePressesIt)
{
    start();
    tab();
    ASSERT_EQ(focus(), "files.up");
    const auto up = explorer->toolbar().control_rect("files.up");
    ASSERT_TRUE(up);
    const std::string ring = fmt::format("stroke {:.1f},{:.1f} {:.1f}x{:.1f}", up->x, up->y, up->width, up->height);
    EXPECT_NE(paint().dump().find(ring), std::string::npos) << "no focus ring around the Up button";
    // Arrows do not reach the items behind a focused button.
    key(Key::Down);
    EXPECT_TRUE(selected_names().empty());

    key(Key::Space);
    EXPECT_EQ(explorer->current_path(), dir.path());
    // The new folder's items have the keys, so no ring is left on the toolbar.
    EXPECT_EQ(focus(), i18n::message("files-a11y-list"));
    EXPECT_EQ(paint().dump().find(ring), std::string::npos);

    // Back, then Enter on the focused Back button.
    tab();
    ASSERT_EQ(focus(), "files.back");
    key(Key::Enter);
    EXPECT_EQ(explorer->current_path(), root);
}

TEST_F(Keyboard, TheTrailsCrumbsAndTheSidebarWorkOnceTabbedTo)
{
    start();
    type("d");
    key(Key::Enter);
    ASSERT_EQ(explorer->current_path(), root / "docs");
    tab(); // Back
    tab(); // Up
    tab(); // the trail, on its last crumb
    ASSERT_EQ(focus(), i18n::message("files-a11y-breadcrumbs"));
    key(Key::Left);
    key(Key::Enter);
    EXPECT_EQ(explorer->current_path(), root);

    // The toolkit's default action on the trail opens the focused crumb as Enter does.
    type("d");
    key(Key::Enter);
    for (int i = 0; i < 3; ++i)
        tab();
    ASSERT_EQ(focus(), i18n::message("files-a11y-breadcrumbs"));
    key(Key::Left);
    EXPECT_TRUE(explorer->perform_semantic_action("activate", ""));
    EXPECT_EQ(explorer->current_path(), root);

    // The places: Tab to them, Down, Enter opens the place.
    explorer->perform_semantic_action("files-retry-folder", ""); // a reload keeps nothing focused
    while (focus() != i18n::message("files-a11y-places"))
        tab();
    key(Key::Home);
    key(Key::Enter);
    EXPECT_NE(explorer->current_path(), root);
}

TEST_F(Keyboard, AWholePieceOfWorkWithoutThePointer)
{
    start();
    // Browse: type-ahead and Enter open a folder.
    type("d");
    key(Key::Enter);
    ASSERT_EQ(explorer->current_path(), root / "docs");
    // Select and rename.
    key(Key::Down);
    ASSERT_EQ(selected_names(), std::vector<std::string>{"report.txt"});
    key(Key::F2);
    ASSERT_TRUE(explorer->rename_index());
    type("final.txt"); // the whole name is selected, so typing replaces it
    key(Key::Enter);
    ASSERT_TRUE(fs::exists(root / "docs/final.txt"));
    ASSERT_EQ(selected_names(), std::vector<std::string>{"final.txt"});
    // Copy, go up, open the other folder by type-ahead, paste.
    shortcut("c");
    key(Key::Backspace);
    ASSERT_EQ(explorer->current_path(), root);
    type("o");
    key(Key::Enter);
    ASSERT_EQ(explorer->current_path(), root / "out");
    shortcut("v");
    ASSERT_TRUE(fs::exists(root / "out/final.txt"));
    EXPECT_EQ(dir.read("root/out/final.txt"), "quarterly figures\n");
    // Trash the copy, then undo.
    key(Key::Home);
    ASSERT_EQ(selected_names(), std::vector<std::string>{"final.txt"});
    key(Key::Delete);
    EXPECT_FALSE(fs::exists(root / "out/final.txt"));
    shortcut("z");
    EXPECT_TRUE(fs::exists(root / "out/final.txt"));
    EXPECT_EQ(dir.read("root/docs/final.txt"), "quarterly figures\n");
}

TEST_F(Keyboard, GridArrowsStillMoveAfterTheLocationIsEditedAndLeft)
{
    start();
    shortcut("2");
    key(Key::Home);
    ASSERT_EQ(selected_names(), std::vector<std::string>{"docs"});
    shortcut("l");
    ASSERT_TRUE(explorer->toolbar().path_bar().is_editing());
    key(Key::Escape);
    ASSERT_FALSE(explorer->toolbar().path_bar().is_editing());
    key(Key::Right);
    EXPECT_EQ(selected_names(), std::vector<std::string>{"out"});
}

TEST_F(Keyboard, TheTreeHoldsThePlacesAndTheListWhoseRowsAreMadeOnDemand)
{
    for (int i = 0; i < 400; ++i)
        dir.write(fmt::format("root/file{:03}.txt", i), "x");
    start();
    auto tree = explorer->accessibility();
    ASSERT_TRUE(tree);
    const auto* places = find_list(*tree, i18n::message("files-a11y-places"));
    ASSERT_TRUE(places);
    EXPECT_FALSE(places->children.empty());
    const auto* list = find_list(*tree, i18n::message("files-a11y-list"));
    ASSERT_TRUE(list);
    const std::size_t n = explorer->entries().size();
    ASSERT_EQ(list->child_count(), n);
    EXPECT_TRUE(list->children.empty()) << "rows are made only when asked for";
    ASSERT_TRUE(list->lazy_children);
    // A screenful is on screen, far fewer than the folder holds.
    EXPECT_EQ(list->lazy_children->visible_begin, 0u);
    EXPECT_GT(list->lazy_children->visible_end, 5u);
    EXPECT_LT(list->lazy_children->visible_end, 40u);
    const auto last = list->child(n - 1);
    EXPECT_EQ(last.name, explorer->entries().back().name);
    EXPECT_EQ(last.value, fmt::format("{} / {}", n, n));

    // Moving the selection moves the focused row.
    key(Key::End);
    tree = explorer->accessibility();
    list = find_list(*tree, i18n::message("files-a11y-list"));
    ASSERT_TRUE(list && list->lazy_children);
    EXPECT_EQ(list->lazy_children->focused, n - 1);
    EXPECT_TRUE(list->child(n - 1).focused);
    EXPECT_TRUE(list->child(n - 1).selected);
}

TEST_F(Keyboard, AScreenReaderPressesToolbarButtonsByTheirIds)
{
    start();
    EXPECT_TRUE(explorer->perform_semantic_action("files.up", ""));
    EXPECT_EQ(explorer->current_path(), dir.path());
    paint(); // the host paints after every press, which enables Back
    EXPECT_TRUE(explorer->perform_semantic_action("files.back", ""));
    EXPECT_EQ(explorer->current_path(), root);
    EXPECT_FALSE(explorer->perform_semantic_action("files.forward.unknown", ""));
}

} // namespace
} // namespace file_explorer
