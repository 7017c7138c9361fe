// Finding an entry by typing its name's first letters, and the context menu from Shift+F10.
#include <gtest/gtest.h>

#include "files_app/explorer_fixture.hpp"
#include "model/listing.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
using vask_ui::Modifier;

// first_name_match returns the index of the first entry whose name starts with the typed text,
// ignoring case. For example, "b" finds Beta.md at 1 before beta2.md. "Ä" matches Ärger.txt but
// "ä" does not, so case is not folded for that letter. An empty or unmatched text gives no index.
TEST(TypeAhead, MatchesTheStartOfANameIgnoringCase)
{
    // Makes four entries, of which only the names matter.
    Listing entries(4);
    const char* names[] = {"alpha.txt", "Beta.md", "beta2.md", "Ärger.txt"};
    for (std::size_t i = 0; i < 4; ++i)
        entries[i].name = names[i];
    struct Case {
        const char* typed;
        std::optional<std::size_t> expected;
    } cases[] = {{"b", 1}, {"BETA2", 2}, {"a", 0}, {"Ä", 3}, {"ä", std::nullopt}, {"z", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(first_name_match(entries, c.typed), c.expected) << c.typed;
}

struct TypeAheadWindow : ExplorerWindow {
    void SetUp() override
    {
        for (const char* name : {"alpha.txt", "Beta.md", "beta2.md", "gamma.txt"})
            dir.write(std::string("root/") + name, "x");
    }
};

TEST_F(TypeAheadWindow, TypingMovesToTheNameAndAPauseStartsAnew)
{
    start();
    // The letters add up: "b" picks Beta.md, and "beta2" narrows to beta2.md. The typed text shows
    // as the notice.
    type("b");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"Beta.md"});
    for (const char* letter : {"e", "t", "a", "2"})
        type(letter);
    EXPECT_EQ(selected_names(), std::vector<std::string>{"beta2.md"});
    EXPECT_EQ(explorer->notice(), "beta2");
    // No name starts with what was typed: the selection stays.
    type("x");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"beta2.md"});
    // Moving the fixture's clock on by two seconds counts as a pause. Without it, "g" would extend
    // the text to "beta2xg" and match nothing.
    now += std::chrono::seconds(2);
    type("g");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"gamma.txt"});

    // Shift+F10 opens a menu just as the keyboard menu key would.
    key(Key::F10, vask_ui::Modifiers(Modifier::Shift));
    EXPECT_TRUE(explorer->main_menu().is_open());
}

} // namespace
} // namespace file_explorer
