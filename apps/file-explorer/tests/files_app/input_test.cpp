// Keys, the wheel and focus as a user meets them in the window.
#include <gtest/gtest.h>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/desktop/opener.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
using vask_ui::Modifier;
namespace fs = std::filesystem;

struct Input : ExplorerWindow {
    // Presses the toolbar's Up button as automation does.
    vask_ui::InvocationStatus up()
    {
        auto outcome = explorer->invoke(
            vask_actions::Invocation{vask_actions::OperationType::Effect, "vask.ui.control.invoke", "files.up"});
        paint();
        return outcome.status;
    }
};

TEST_F(Input, PrimaryWheelUpMakesItemsLarger)
{
    start();
    const vask_ui::Point at{500, 400};
    // Turning the wheel up (away from the user) reports a negative dy, towards the content's start.
    send(vask_ui::Wheel{at, 0, -1, vask_ui::WheelUnit::Lines, Modifier::Ctrl});
    EXPECT_EQ(explorer->item_size_step(), 1);
    send(vask_ui::Wheel{at, 0, 2, vask_ui::WheelUnit::Lines, Modifier::Ctrl});
    EXPECT_EQ(explorer->item_size_step(), 0);
}

TEST_F(Input, PageDownInTheGridMovesWholeRowsAndKeepsTheColumn)
{
    for (int i = 0; i < 200; ++i)
        dir.write("root/f" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".txt");
    start();
    explorer->apply(action::SetViewMode{ViewMode::Grid});
    paint();
    click("f002.txt");
    const std::size_t columns = explorer->page_step().columns;
    ASSERT_GT(columns, 2u);
    const std::size_t column = 2 % columns;
    for (int presses = 0; presses < 12; ++presses) {
        key(Key::PageDown);
        auto primary = explorer->selection().primary();
        ASSERT_TRUE(primary);
        EXPECT_EQ(*primary % columns, column) << "after " << presses + 1 << " presses";
    }
    // At the end it stays in the last row that has this column.
    EXPECT_GT(*explorer->selection().primary() + columns, 199u);
    key(Key::PageUp);
    EXPECT_EQ(*explorer->selection().primary() % columns, column);
}

TEST_F(Input, UpIsOfferedOnlyWhereItLeadsSomewhere)
{
    start();
    explorer->apply(action::OpenPath{"/tmp/.."});
    paint();
    EXPECT_EQ(up(), vask_ui::InvocationStatus::NotHandled) << "\"/tmp/..\" is the root";
    explorer->apply(action::OpenPath{root / "sub/.."});
    paint();
    EXPECT_EQ(up(), vask_ui::InvocationStatus::Handled);
    EXPECT_EQ(explorer->current_path(), dir.path());
}

TEST_F(Input, NavigationGivesTheKeysBackToTheView)
{
    dir.mkdir("root/one");
    dir.mkdir("root/two");
    start();
    // A click on a place gives the sidebar the keys…
    auto sidebar = explorer->sidebar();
    ASSERT_TRUE(sidebar);
    auto row = sidebar->row_rect(0);
    send(vask_ui::PointerPress{{row.x + 20, row.y + row.height / 2}, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{{row.x + 20, row.y + row.height / 2}, vask_ui::MouseButton::Primary});
    // …and a navigation by the path bar takes them back.
    explorer->apply(action::OpenPath{root});
    paint();
    key(Key::Down);
    ASSERT_TRUE(explorer->selection().primary());
    EXPECT_EQ(explorer->entries()[*explorer->selection().primary()].name, "one");
    auto node = explorer->sidebar()->accessibility();
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->focused);
}

TEST_F(Input, TheCompactSidebarsDimmingCoversTheInlineRenameField)
{
    dir.write("root/A long name that is being renamed.txt");
    size = {600, 700};
    start();
    // The shell's toggle opens the sidebar over the content; keys still reach the explorer.
    const vask_ui::Point toggle{24, 676};
    send(vask_ui::PointerPress{toggle, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{toggle, vask_ui::MouseButton::Primary});
    ASSERT_TRUE(explorer->sidebar());
    explorer->selection().select_only(std::size_t(index_of("A long name that is being renamed.txt")));
    key(Key::F2);
    ASSERT_TRUE(explorer->rename_index());
    // The dimming spans the content right of the 232 px sidebar; only the field shows the name
    // being edited (its row leaves it out).
    const auto lines = paint().dump();
    const auto dimming = lines.find("fill 232.0,");
    const auto field = lines.find("A long name");
    ASSERT_NE(dimming, std::string::npos) << lines;
    ASSERT_NE(field, std::string::npos) << lines;
    EXPECT_LT(field, dimming) << lines;
}

TEST_F(Input, TheFirstClickOnAToolbarButtonAfterTheSidebarCounts)
{
    dir.mkdir("root/sub");
    start();
    explorer->apply(action::OpenPath{root / "sub"});
    paint();
    // A press on the sidebar's empty part gives it the keys…
    auto* sidebar = explorer->sidebar();
    ASSERT_TRUE(sidebar);
    const vask_ui::Point below{sidebar->bounds().x + 40, sidebar->bounds().bottom() - 20};
    send(vask_ui::PointerPress{below, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{below, vask_ui::MouseButton::Primary});
    // …and the next click on Back moves the focus away and goes back, at once.
    auto back = *explorer->toolbar().control_rect("files.back");
    const vask_ui::Point on_back{back.x + back.width / 2, back.y + back.height / 2};
    send(vask_ui::PointerPress{on_back, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{on_back, vask_ui::MouseButton::Primary});
    EXPECT_EQ(explorer->current_path(), root);
}

TEST_F(Input, AnEmbeddedHostWithoutAnOpenerCannotOpenFiles)
{
    dir.write("root/notes.txt", "n");
    auto env = environment();
    env.opener_mode = vask_desktop::opener::Mode::Embedded;
    env.embedded_opener = nullptr;
    FileExplorerWidget embedded(env, now);
    embedded.activate_path(root / "notes.txt");
    EXPECT_EQ(embedded.notice(), "Document opening is unavailable");
}

} // namespace
} // namespace file_explorer
