/*
 * Tests a search popup over two catalogues, "Places" with two entries and "Files" with eight
 * drafts, by driving it the way a window would: text commits, key presses, pointer presses and
 * releases, and reader actions. After each step the tests read its results, groups, highlight,
 * status text, painted text and accessibility tree. A choice is collected with take_outcome, which
 * reports None until a result is activated or the popup is cancelled. Each helper builds a fresh
 * EventContext, so a handled flag never carries over from one event to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/widgets/search_popup.hpp"

namespace vask_ui {
namespace {

using search::provider::SearchCatalog;
using search::provider::SearchEntry;
using Kind = SearchPopup::Outcome::Kind;

// The action's resource id is "res:" plus the subtitle, so an activated entry can be told apart by
// its path; the activation test expects "res:/work/draft1".
SearchEntry entry(const std::string& title, const std::string& subtitle, const std::string& icon = "folder")
{
    return {title, subtitle, icon, {"app", "res:" + subtitle, "open", std::nullopt}, subtitle};
}

// The strings in the order the popup takes them: the field's accessible name, the placeholder, the
// list's accessible name, the prompt for a blank query, then the no-match and count formatters.
SearchPopup::Texts texts()
{
    return {"Search",
            "Search everything",
            "Results",
            "Type to search",
            [](const std::string& q) { return "Nothing for " + q; },
            [](std::size_t n) { return std::to_string(n) + " found"; }};
}

struct PopupFixture : ::testing::Test {
    FakeTextRenderer text;
    SearchCatalog places{"Places"};
    SearchCatalog files{"Files"};
    // Declared after both catalogues, so it is destroyed before them; open() hands it pointers to
    // both.
    SearchPopup popup{"test.search", texts()};

    void SetUp() override
    {
        places.insert_or_replace("p:1-docs", entry("Documents", "/home/ada/Documents"));
        places.insert_or_replace("p:2-downloads", entry("Downloads", "/home/ada/Downloads"));
        // Eight drafts are more than the popup lists per catalogue: "d" matches all eight, but
        // only Draft 0 to Draft 4 appear.
        for (int i = 0; i < 8; ++i)
            files.insert_or_replace(
                "f:" + std::to_string(i),
                entry("Draft " + std::to_string(i), "/work/draft" + std::to_string(i), "text-x-generic"));
        // The field sits at x 100 to 500, y 10 to 44, so the press at (120, 20) in the click test
        // lands inside it.
        popup.place({100, 10, 400, 34});
        popup.set_limit({0, 0, 1000, 700});
        popup.open({&places, &files});
    }
    void key(Key k, Modifiers m = {}, std::string t = {})
    {
        EventContext context{text, Clock::now()};
        popup.handle_event(KeyPress{k, std::move(t), m}, context);
        // Every key must be consumed while the popup is open, including Escape and Enter with no
        // results.
        EXPECT_TRUE(context.handled) << "keys never pass an open search";
    }
    void type(const std::string& t)
    {
        EventContext context{text, Clock::now()};
        // A commit appends to the query: "do" followed by "zz" gives "dozz".
        popup.handle_event(TextCommit{t}, context);
    }
    void send(const InputEvent& event)
    {
        EventContext context{text, Clock::now()};
        popup.handle_event(event, context);
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& r : popup.results())
            out.push_back(r.entry.title);
        return out;
    }
    // Both passes are collected, so text painted by either draw or draw_overlay counts.
    std::vector<std::string> painted_texts()
    {
        Scene scene;
        DrawContext context{text, Theme::light(), Clock::now()};
        popup.draw(scene, context);
        popup.draw_overlay(scene, context);
        std::vector<std::string> out;
        for (const auto& command : scene.commands())
            if (auto* t = std::get_if<cmd::Text>(&command))
                out.push_back(t->text);
        return out;
    }
};

TEST_F(PopupFixture, ListsAFewMatchesPerCatalogueUnderItsTitle)
{
    struct Case {
        std::string query;
        std::vector<std::string> titles;
        std::vector<std::string> groups;
        std::string status;
    };
    const std::vector<Case> cases{
        {"", {}, {}, "Type to search"},
        {"  ", {}, {}, "Type to search"},
        {"do", {"Documents", "Downloads"}, {"Places"}, "2 found"},
        {"d",
         {"Documents", "Downloads", "Draft 0", "Draft 1", "Draft 2", "Draft 3", "Draft 4"},
         {"Places", "Files"},
         "7 found"},
        {"draft 7", {"Draft 7"}, {"Files"}, "1 found"},
        {"zzz", {}, {}, "Nothing for zzz"},
    };
    // The cases run one after another on the same popup, each replacing the query through
    // set_query; a blank or spaces-only query lists nothing and shows the prompt.
    for (const auto& c : cases) {
        popup.set_query(c.query);
        EXPECT_EQ(titles(), c.titles) << c.query;
        std::vector<std::string> groups;
        for (const auto& g : popup.groups())
            groups.push_back(g.title);
        EXPECT_EQ(groups, c.groups) << c.query;
        EXPECT_EQ(popup.status_text(), c.status) << c.query;
        // The first result is highlighted until another is chosen.
        EXPECT_EQ(popup.highlighted(), c.titles.empty() ? std::nullopt : std::optional<std::size_t>(0))
            << c.query;
    }
}

TEST_F(PopupFixture, TypingListsAndTheKeysMoveTheHighlightAroundAndActivate)
{
    type("d");
    ASSERT_EQ(popup.results().size(), 7u);
    // From 0, Down gives 1 and Tab gives 2; Shift+Tab goes back to 1; two Ups give 0 and then wrap
    // to 6; Down wraps back to 0.
    key(Key::Down);
    key(Key::Tab);
    EXPECT_EQ(popup.highlighted(), 2u);
    key(Key::Tab, Modifier::Shift);
    EXPECT_EQ(popup.highlighted(), 1u);
    key(Key::Up);
    key(Key::Up);
    EXPECT_EQ(popup.highlighted(), 6u) << "wraps to the last";
    key(Key::Down);
    EXPECT_EQ(popup.highlighted(), 0u) << "and back to the first";
    // Typing lists again and highlights the first match.
    key(Key::Character, {}, "r");
    EXPECT_EQ(popup.query(), "dr");
    EXPECT_EQ(titles().front(), "Draft 0");
    key(Key::Down);
    // Down moves the highlight from Draft 0 to Draft 1, which Enter then activates.
    key(Key::Enter);
    auto outcome = popup.take_outcome();
    EXPECT_EQ(outcome.kind, Kind::Activated);
    ASSERT_TRUE(outcome.entry);
    EXPECT_EQ(outcome.entry->title, "Draft 1");
    EXPECT_EQ(outcome.entry->action.resource_id, "res:/work/draft1");
}

TEST_F(PopupFixture, EnterWithoutResultsDoesNothingAndEscapeCancels)
{
    type("zzz");
    key(Key::Enter);
    EXPECT_EQ(popup.take_outcome().kind, Kind::None);
    // Ctrl+F selects the whole query without changing it, so the next character replaces it: "zzz"
    // becomes "D".
    key(Key::Character, Modifier::Ctrl, "f");
    EXPECT_EQ(popup.query(), "zzz") << "Primary+F selects the query";
    key(Key::Character, {}, "D");
    EXPECT_EQ(popup.query(), "D");
    key(Key::Escape);
    EXPECT_EQ(popup.take_outcome().kind, Kind::Cancelled);
}

TEST_F(PopupFixture, AClickOnAResultActivatesItAndAPressElsewhereCancels)
{
    type("do");
    auto second = popup.result_rect(1);
    ASSERT_TRUE(second);
    // A point 20 px in from the left and halfway down the second row, the Downloads result.
    const Point at{second->x + 20, second->y + second->height / 2};
    send(PointerPress{at});
    EXPECT_EQ(popup.take_outcome().kind, Kind::None) << "chosen on release";
    send(PointerRelease{at});
    auto outcome = popup.take_outcome();
    EXPECT_EQ(outcome.kind, Kind::Activated);
    EXPECT_EQ(outcome.entry->title, "Downloads");

    send(PointerPress{{120, 20}}); // in the field: a caret move
    EXPECT_EQ(popup.take_outcome().kind, Kind::None);
    // Outside both the field and the result panel, so the press dismisses the popup.
    send(PointerPress{{900, 600}});
    EXPECT_EQ(popup.take_outcome().kind, Kind::Cancelled);
}

TEST_F(PopupFixture, AShortWindowScrollsTheHighlightedResultIntoView)
{
    // A window 200 px high leaves room for only a few of the seven rows, and result_rect returns
    // nothing for rows scrolled out of the panel.
    popup.set_limit({0, 0, 1000, 200});
    type("d");
    const Rect panel = popup.panel_rect();
    EXPECT_LE(panel.bottom(), 200);
    EXPECT_FALSE(popup.result_rect(6)) << "below the panel";
    key(Key::Up); // to the last
    auto last = popup.result_rect(6);
    ASSERT_TRUE(last);
    EXPECT_GE(last->y, panel.y);
    EXPECT_LE(last->bottom(), panel.bottom());
    EXPECT_FALSE(popup.result_rect(0));
}

TEST_F(PopupFixture, PaintsTheFieldTitlesSubtitlesAndMessages)
{
    auto texts = painted_texts();
    EXPECT_NE(std::ranges::find(texts, "Search everything"), texts.end()) << "the placeholder";
    EXPECT_NE(std::ranges::find(texts, "Type to search"), texts.end());
    type("do");
    texts = painted_texts();
    for (const char* expected : {"do", "Places", "Documents", "/home/ada/Documents", "Downloads"})
        EXPECT_NE(std::ranges::find(texts, expected), texts.end()) << expected;
    type("zz");
    texts = painted_texts();
    EXPECT_NE(std::ranges::find(texts, "Nothing for dozz"), texts.end());
    popup.close();
    EXPECT_TRUE(painted_texts().empty());
}

TEST_F(PopupFixture, FollowsCatalogueChangesKeepingTheHighlight)
{
    type("do");
    key(Key::Down); // Downloads
    // Nothing changed yet, so no re-listing is reported.
    EXPECT_FALSE(popup.refresh_if_changed());
    places.insert_or_replace("p:dogs", entry("Dogs", "/home/ada/Dogs"));
    EXPECT_TRUE(popup.refresh_if_changed());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Dogs", "Documents", "Downloads"}));
    // The highlight stays on Downloads although its index moves from 1 to 2.
    EXPECT_EQ(popup.results()[*popup.highlighted()].entry.title, "Downloads");
}

// The focused node of `node`'s tree, depth first, as the accessibility bridge finds it.
const a11y::AccessNode* focused(const a11y::AccessNode& node)
{
    // Children are searched before the node itself, so a focused descendant wins over a focused
    // ancestor.
    for (const auto& child : node.children)
        if (const auto* found = focused(child))
            return found;
    return node.focused ? &node : nullptr;
}

TEST_F(PopupFixture, ReadersGetTheEntryTheListWithItsSelectedItemAndTheCount)
{
    type("do");
    auto tree = popup.accessibility();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children.size(), 3u);
    const auto& field = tree->children[0];
    EXPECT_EQ(field.role, a11y::Role::TextInput);
    EXPECT_EQ(field.name, "Search");
    EXPECT_EQ(field.value, "do");
    EXPECT_EQ(focused(*tree), &field) << "typing: the entry has the focus";
    const auto& list = tree->children[1];
    EXPECT_EQ(list.role, a11y::Role::List);
    EXPECT_EQ(list.name, "Results");
    ASSERT_EQ(list.children.size(), 1u);
    EXPECT_EQ(list.children[0].name, "Places");
    const auto& items = list.children[0].children;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].role, a11y::Role::ListItem);
    EXPECT_EQ(items[1].name, "Downloads");
    EXPECT_EQ(items[1].description, "/home/ada/Downloads");
    // The first result is selected, though the field still holds the focus.
    EXPECT_TRUE(items[0].selected);
    const auto& count = tree->children[2];
    EXPECT_TRUE(count.live);
    EXPECT_EQ(count.value, "2 found");

    key(Key::Down);
    tree = popup.accessibility();
    const auto* now = focused(*tree);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->name, "Downloads") << "the arrows: the highlighted result has the focus";
    EXPECT_TRUE(now->selected);
    // A reader's press on a result activates it.
    EXPECT_TRUE(popup.perform_semantic_action(tree->children[1].children[0].children[0].control_id, ""));
    EXPECT_EQ(popup.take_outcome().entry->title, "Documents");
}

} // namespace
} // namespace vask_ui
