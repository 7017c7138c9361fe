// Searching from the window: Primary+F (or the toolbar's search button) puts a search field in the
// path bar's place; typing lists the matches of the explorer's search catalogues; the keys or a
// click run the chosen result's action in the explorer; Escape gives the keys back to the items.
#include <gtest/gtest.h>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
using vask_ui::Modifier;
using vask_ui::a11y::AccessNode;
using vask_ui::a11y::Role;

// The first node of `node`'s tree with `role` (and `name`, when given).
const AccessNode* find_node(const AccessNode& node, Role role, std::string_view name = {})
{
    // An empty `name` matches any name. Nodes are visited parent first, then children in order.
    if (node.role == role && (name.empty() || node.name == name))
        return &node;
    for (const auto& child : node.children)
        if (const auto* found = find_node(child, role, name))
            return found;
    return nullptr;
}

// The focused node as the accessibility bridge finds it: the first, depth first.
const AccessNode* focused_node(const AccessNode& node)
{
    // Children are searched before the node itself, so a focused descendant wins over a focused
    // ancestor.
    for (const auto& child : node.children)
        if (const auto* found = focused_node(child))
            return found;
    return node.focused ? &node : nullptr;
}

void collect_items(const AccessNode& node, std::vector<const AccessNode*>& out)
{
    // Collects list items at any depth, in tree order, and keeps looking inside a list item for
    // nested ones.
    if (node.role == Role::ListItem)
        out.push_back(&node);
    for (const auto& child : node.children)
        collect_items(child, out);
}

struct WindowSearch : ExplorerWindow {
    // Both folder names start with "Alpha", so one query matches both. zeta.txt matches neither.
    std::filesystem::path plans, reports;

    void SetUp() override
    {
        plans = dir.mkdir("root/Alpha plans");
        reports = dir.mkdir("root/Alpha reports");
        dir.write("root/Alpha reports/q1.txt", "1");
        dir.write("root/Alpha reports/q2.txt", "2");
        dir.write("root/zeta.txt", "z");
        start();
        // The folders are added as favourites after start(), which puts them in the places
        // catalogue that the search reads.
        for (const auto& folder : {plans, reports})
            explorer->apply(action::AddFavourite{folder, std::nullopt});
        paint();
    }

    std::vector<std::string> result_titles() const
    {
        std::vector<std::string> out;
        // Titles come back in result order, which the tests compare exactly.
        for (const auto& r : explorer->toolbar().search().results())
            out.push_back(r.entry.title);
        return out;
    }

    AccessNode tree() { return explorer->accessibility().value(); }
};

TEST_F(WindowSearch, PrimaryFOpensTheFieldWithTheKeys)
{
    EXPECT_FALSE(explorer->is_searching());
    // Primary+F; the fixture supplies the primary modifier.
    shortcut("f");
    ASSERT_TRUE(explorer->is_searching());
    auto t = tree();
    const auto* focus = focused_node(t);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->role, Role::TextInput);
    EXPECT_EQ(focus->name, i18n::message("files-search"));
    // Letters go into the field, not to the items' type-ahead.
    type("z");
    EXPECT_EQ(explorer->toolbar().search().query(), "z");
    // Nothing is selected, which shows the items' type-ahead did not see the "z".
    EXPECT_TRUE(selected_names().empty());
    // The toolbar's search button opens it too.
    key(Key::Escape);
    ASSERT_FALSE(explorer->is_searching());
    // Runs the toolbar button's semantic action, with an empty argument, as a reader would.
    EXPECT_TRUE(explorer->perform_semantic_action("files.search", ""));
    EXPECT_TRUE(explorer->is_searching());
}

TEST_F(WindowSearch, TypingListsTheMatchingPlacesUnderTheirCatalogue)
{
    shortcut("f");
    const auto& search = explorer->toolbar().search();
    // An empty query lists nothing and shows the hint instead of a no-results text.
    EXPECT_TRUE(search.results().empty());
    EXPECT_EQ(search.status_text(), i18n::message("files-search-hint"));
    type("alpha");
    EXPECT_EQ(result_titles(), (std::vector<std::string>{"Alpha plans", "Alpha reports"}));
    ASSERT_EQ(search.groups().size(), 1u);
    EXPECT_EQ(search.groups()[0].title, i18n::message("files-a11y-places"));
    // The subtitle is the place's full path.
    EXPECT_EQ(search.results()[1].entry.subtitle, reports.string());
    // The query is now "alphax", which matches nothing. The status quotes the whole query.
    type("x");
    EXPECT_TRUE(search.results().empty());
    EXPECT_EQ(search.status_text(),
              i18n::message_with_args("files-search-no-results", {{"query", std::string("alphax")}}));
}

TEST_F(WindowSearch, DownAndEnterOpenTheChosenPlaceAndGiveTheKeysToItsItems)
{
    shortcut("f");
    type("alpha");
    // The first result starts out chosen, so one Down moves to Alpha reports.
    key(Key::Down);
    key(Key::Enter);
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(explorer->current_path(), reports);
    // The items have the keys again.
    key(Key::Down);
    // The first Down in the opened folder selects its first item.
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"q1.txt"}));
}

TEST_F(WindowSearch, EnterRunsTheFirstResultAndAClickRunsAnother)
{
    shortcut("f");
    type("alpha reports");
    // Enter without moving runs the first result. "alpha reports" leaves only that folder.
    key(Key::Enter);
    EXPECT_EQ(explorer->current_path(), reports);

    shortcut("f");
    type("alpha");
    // Row 0 is Alpha plans. The click goes 60 pixels into the row at half its height and sends
    // move, press and release in order, as a real pointer would.
    auto row = explorer->toolbar().search().result_rect(0);
    ASSERT_TRUE(row);
    const vask_ui::Point at{row->x + 60, row->y + row->height / 2};
    send(vask_ui::PointerMove{at});
    send(vask_ui::PointerPress{at, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{at, vask_ui::MouseButton::Primary});
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(explorer->current_path(), plans);
}

TEST_F(WindowSearch, EscapeClosesTheFieldAndTheItemsHaveTheKeysAgain)
{
    // The path and notice are kept so the test can show that Escape runs nothing, even with a
    // result chosen.
    const auto before = explorer->current_path();
    const auto notice = explorer->notice();
    shortcut("f");
    type("alpha");
    key(Key::Down);
    key(Key::Escape);
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(explorer->current_path(), before);
    EXPECT_EQ(explorer->notice(), notice);
    key(Key::Down);
    // The keys reach the items again: Down selects the first entry of root.
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"Alpha plans"}));
    auto t = tree();
    // The field is gone from the accessibility tree, not just hidden.
    EXPECT_FALSE(find_node(t, Role::TextInput, i18n::message("files-search")));
}

TEST_F(WindowSearch, APressElsewhereEndsTheSearchAndStillLands)
{
    shortcut("f");
    type("zz"); // no results: a short panel that leaves the item in sight
    // This precondition is checked because a press on the panel would not reach the item.
    ASSERT_FALSE(explorer->toolbar().search().panel_rect().contains(centre_of("zeta.txt")));
    click("zeta.txt");
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"zeta.txt"}));
}

TEST_F(WindowSearch, ReadersGetTheEntryTheResultsAndTheirCount)
{
    shortcut("f");
    type("alpha");
    auto t = tree();
    const auto* field = find_node(t, Role::TextInput, i18n::message("files-search"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, "alpha");
    // Readers and scripts reach the field by this control id.
    EXPECT_EQ(field->control_id, "files.search_input");
    EXPECT_EQ(focused_node(t), field);
    const auto* list = find_node(t, Role::List, i18n::message("files-a11y-search-results"));
    ASSERT_TRUE(list);
    std::vector<const AccessNode*> items;
    collect_items(*list, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->name, "Alpha plans");
    EXPECT_EQ(items[0]->description, plans.string());
    // Only the first result is selected.
    EXPECT_TRUE(items[0]->selected);
    EXPECT_FALSE(items[1]->selected);
    const auto* count = find_node(t, Role::StatusBar, i18n::message("files-a11y-search-results"));
    ASSERT_TRUE(count);
    // A live status bar is what lets readers hear the count change as the user types.
    EXPECT_TRUE(count->live);
    EXPECT_EQ(count->value, i18n::message_with_args("files-search-result-count", {{"count", 2.0}}));

    key(Key::Down);
    t = tree();
    const auto* focus = focused_node(t);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->name, "Alpha reports");
    EXPECT_TRUE(focus->selected);
    // A reader's press on a result runs it.
    EXPECT_TRUE(explorer->perform_semantic_action(focus->control_id, ""));
    paint();
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(explorer->current_path(), reports);
}

TEST_F(WindowSearch, AResultWhoseResourceWentAwayShowsTheNotice)
{
    // The entry points at a path that does not exist, so its open action has nothing to act on.
    vask_ui::search::provider::SearchEntry gone{
        "Old",
        "/nowhere",
        "folder",
        {"so.vask.file-explorer", "files.place:/nowhere", "open", std::nullopt},
        ""};
    const auto before = explorer->current_path();
    auto outcome = explorer->activate_search_entry(gone);
    EXPECT_EQ(outcome.status, vask_ui::InvocationStatus::Failed);
    EXPECT_EQ(explorer->notice(), i18n::message("files-search-result-gone"));
    // The failed result leaves the current folder unchanged.
    EXPECT_EQ(explorer->current_path(), before);
}

TEST_F(WindowSearch, TheWindowSearchesTheCataloguesTheDesktopDoes)
{
    const auto catalogs = explorer->search_catalogs();
    // The window uses three catalogues. Only the first (places) and last (remote) are checked by
    // identity.
    ASSERT_EQ(catalogs.size(), 3u);
    EXPECT_EQ(catalogs.front(), &explorer->places_catalog());
    EXPECT_EQ(catalogs.back(), &explorer->remote_catalog());
}

} // namespace
} // namespace file_explorer
