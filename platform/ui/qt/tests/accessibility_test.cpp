// The accessibility bridge exports the toolkit's nodes through Qt's accessibility: the window is
// the root, rows of a lazy list are made only when asked for, an object keeps its id while its
// node exists, controls can be pressed, and nothing is made while no reader listens. (What is
// announced to readers needs one listening: the AT-SPI test of the explorer checks it.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/qt/tests/offscreen_app.hpp"
#include "platform/ui/qt/window_host.hpp"

namespace vask_ui {
namespace {

using testing::OffscreenApp;
using testing::run_until;

using a11y::AccessNode;
using a11y::Role;

// A window with a status line, a list of `rows` rows made on demand and a retry button.
struct ListRoot final : Widget {
    // Rebuilt from the fields on every call, so an edit made through change() shows up in the next
    // tree the host asks for.
    std::optional<AccessNode> accessibility() const override
    {
        AccessNode root{.role = Role::Window, .name = "App", .bounds = {0, 0, 200, 100}};
        root.children.push_back({.role = Role::StatusBar, .name = "Status", .value = status, .live = true});
        AccessNode list{.role = Role::List, .name = "Rows", .bounds = {0, 20, 200, 60}, .focusable = true};
        // Rows are not built here: the bridge calls make with an index when it needs a row, and
        // each call bumps `made`, which the tests read to check that rows are made only when asked
        // for. The lambda captures this, so it must not outlive the widget.
        auto lazy = std::make_shared<a11y::LazyChildren>();
        lazy->count = names.size();
        lazy->make = [this](std::size_t i) {
            ++made;
            return AccessNode{.role = Role::ListItem,
                              .name = names[i],
                              .bounds = {0, 20 + 10 * float(i), 200, 10},
                              .focusable = true,
                              .focused = focused_row == i,
                              .selected = focused_row == i};
        };
        lazy->visible_begin = 0;
        // Only rows 0 to 5 count as visible, so row 2 is on screen while row 70000 is reported
        // offscreen.
        lazy->visible_end = std::min<std::size_t>(names.size(), 6);
        lazy->focused = focused_row;
        list.lazy_children = std::move(lazy);
        root.children.push_back(std::move(list));
        // Clearing with_button drops the third child, which the id test uses to watch an object
        // being released.
        if (with_button)
            root.children.push_back(
                {.role = Role::Button, .name = "Retry", .focusable = true, .control_id = "retry"});
        return root;
    }
    bool perform_semantic_action(std::string_view id, std::string_view) override
    {
        // Every action id is recorded and reported as handled, whatever the control.
        pressed.emplace_back(id);
        return true;
    }
    // Painting clears dirty, so a test can wait for a repaint by polling until dirty is false.
    void draw(Scene&, const DrawContext&) override { dirty = false; }
    bool needs_redraw() const override { return dirty; }

    std::string status = "3 items";
    std::vector<std::string> names;
    std::optional<std::size_t> focused_row;
    bool with_button = true;
    bool dirty = true;
    // Mutable because make runs from the const accessibility().
    mutable int made = 0;
    std::vector<std::string> pressed;
};

struct AccessBridgeTest : ::testing::Test {
    AccessBridgeTest()
    {
        // With 100000 rows, building them all would push `made` far past the small bounds the
        // tests check.
        for (int i = 0; i < 100000; ++i)
            root->names.push_back("row " + std::to_string(i));
        // The raw pointer is taken first: on the next line ownership moves into the window and
        // root is left empty.
        tree = root.get();
        window = std::make_unique<qt::WindowHost>(std::move(root), Theme::light());
        window->resize(200, 100);
    }
    QAccessibleInterface* top() { return window->accessibleRoot(); }
    // Something changed the tree from outside: the host synchronises and repaints it.
    void change(const std::function<void(ListRoot&)>& edit)
    {
        edit(*tree);
        tree->dirty = true;
        window->external_change();
    }

    // Declared before window, so the application exists when the window is built and is destroyed
    // after it.
    OffscreenApp app;
    std::unique_ptr<ListRoot> root = std::make_unique<ListRoot>();
    ListRoot* tree = nullptr;
    std::unique_ptr<qt::WindowHost> window;
};

TEST_F(AccessBridgeTest, TheWindowIsTheRootBelowTheApplication)
{
    auto* top = this->top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->object(), window.get());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get()), top);
    EXPECT_EQ(top->role(), QAccessible::Window);
    EXPECT_EQ(top->text(QAccessible::Name), "App");
    ASSERT_NE(top->parent(), nullptr);
    EXPECT_EQ(top->parent()->role(), QAccessible::Application);
    // Status, list and, while with_button is set, the button.
    ASSERT_EQ(top->childCount(), 3);
    auto* status = top->child(0);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    ASSERT_NE(status->textInterface(), nullptr);
    EXPECT_EQ(status->textInterface()->text(0, -1), "3 items");
    EXPECT_EQ(top->indexOfChild(status), 0);
    EXPECT_EQ(status->parent(), top);
    EXPECT_EQ(top->child(2)->role(), QAccessible::Button);
    EXPECT_EQ(top->child(3), nullptr);
}

TEST_F(AccessBridgeTest, RowsOfALazyListAreMadeOnlyWhenAskedFor)
{
    auto* list = top()->child(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The count comes from lazy->count, so asking for it makes no row.
    EXPECT_EQ(list->childCount(), 100000);
    EXPECT_EQ(tree->made, 0);
    auto* row = list->child(70000);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "row 70000");
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(list->indexOfChild(row), 70000);
    EXPECT_TRUE(row->state().selectable);
    EXPECT_TRUE(row->state().offscreen);
    EXPECT_FALSE(list->child(2)->state().offscreen);
    // Rows 70000 and 2 were asked for; the bound of three leaves room for one more make call.
    EXPECT_LE(tree->made, 3);
}

TEST_F(AccessBridgeTest, AnObjectKeepsItsIdWhileItsNodeExistsAndIsReleasedWhenItGoes)
{
    auto* list = top()->child(1);
    const auto row_id = QAccessible::uniqueId(list->child(5));
    const auto button_id = QAccessible::uniqueId(top()->child(2));
    // A row above is removed: "row 5" moves up by one but stays the same object.
    change([](ListRoot& t) { t.names.erase(t.names.begin() + 2); });
    EXPECT_EQ(QAccessible::uniqueId(list->child(4)), row_id);
    EXPECT_EQ(list->child(4)->text(QAccessible::Name), "row 5");
    EXPECT_EQ(QAccessible::uniqueId(top()->child(2)), button_id);
    // The button goes; its object is invalid at once and released from the event loop.
    change([](ListRoot& t) { t.with_button = false; });
    // Straight after the change the id still finds the interface, though no longer valid;
    // run_until turns the event loop until it is gone.
    auto* button = QAccessible::accessibleInterface(button_id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(top()->childCount(), 2);
    EXPECT_FALSE(button->isValid());
    EXPECT_TRUE(run_until([&] { return QAccessible::accessibleInterface(button_id) == nullptr; }));
    // Removing the button leaves the moved row's id pointing at the object now at index 4.
    EXPECT_EQ(QAccessible::accessibleInterface(row_id), list->child(4));
}

TEST_F(AccessBridgeTest, RowsWithTheSameNameAreDifferentObjects)
{
    // Two rows named "same" must come out as separate objects, each at its own index.
    change([](ListRoot& t) { t.names = {"same", "same", "other"}; });
    auto* list = top()->child(1);
    auto* first = list->child(0);
    auto* second = list->child(1);
    EXPECT_NE(first, second);
    EXPECT_EQ(list->indexOfChild(first), 0);
    EXPECT_EQ(list->indexOfChild(second), 1);
}

TEST_F(AccessBridgeTest, PressingAControlPerformsItsSemanticAction)
{
    auto* button = top()->child(2);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_EQ(button->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    // The status bar has no control_id and offers no action interface.
    EXPECT_EQ(top()->child(0)->actionInterface(), nullptr);
    // Pressing runs perform_semantic_action with the node's control_id, here "retry".
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tree->pressed, std::vector<std::string>{"retry"});
}

TEST_F(AccessBridgeTest, NothingIsMadeWhileNoReaderListens)
{
    // The window is shown and painted, then its focus row changes and it is painted again; with no
    // reader listening, none of this makes a row.
    window->show();
    ASSERT_TRUE(run_until([&] { return !tree->dirty; }));
    change([](ListRoot& t) { t.focused_row = 3; });
    ASSERT_TRUE(run_until([&] { return !tree->dirty; }));
    EXPECT_EQ(tree->made, 0);
}

} // namespace
} // namespace vask_ui
