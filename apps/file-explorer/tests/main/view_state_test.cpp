/*
 * Tests the JSON view state the explorer reports about itself, and the listing order hash it
 * contains. The fixture supplies a temporary folder tree, the widget's environment and clock, and
 * paint, which lays the widget out. The state is ordered JSON, so the key order is itself part of
 * what is checked.
 */
#include <gtest/gtest.h>

#include "files_app/explorer_fixture.hpp"
#include "native_observer.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;

struct ViewState : ExplorerWindow {};

TEST_F(ViewState, TellsTheFolderItsOrderAndTheSelection)
{
    dir.write("root/b.txt");
    dir.write("root/a.txt");
    dir.mkdir("root/c");
    // The explorer is built after the files exist so its listing holds all three.
    explorer = std::make_unique<FileExplorerWidget>(environment(), now);
    auto before = view_state(*explorer);
    // Before the first paint there is no layout, so ready is false and the rectangles are null
    // rather than zero.
    EXPECT_FALSE(before["ready"].get<bool>()) << "not laid out yet";
    EXPECT_TRUE(before["root_rect"].is_null());
    EXPECT_TRUE(before["content_rect"].is_null());

    paint();
    // Sorted by name with folders first, the listing reads c, a.txt, b.txt, so index 1 selects
    // a.txt.
    explorer->selection().select_only(1);
    auto state = view_state(*explorer);
    std::vector<std::string> keys;
    for (const auto& [key, value] : state.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "view_id", "directory", "entry_count", "order_hash", "hash_algorithm",
                                              "ready", "is_loading", "has_error", "thumbnail_pending", "selected_indices",
                                              "selected_names", "primary_index", "offset_x", "offset_y", "offset_units",
                                              "last_cursor", "root_rect", "viewport_rect", "content_rect", "view_mode",
                                              "sort_by", "sort_order"}));
    EXPECT_TRUE(state["ready"].get<bool>());
    EXPECT_EQ(state["entry_count"], 3);
    EXPECT_EQ(state["selected_names"], nlohmann::ordered_json::array({"a.txt"}));
    EXPECT_EQ(state["primary_index"], 1);
    EXPECT_EQ(state["view_mode"], "List");
    EXPECT_EQ(state["sort_by"], "Name");
    // The root rectangle covers the whole 1000 by 700 area from the origin.
    EXPECT_EQ(state["root_rect"], nlohmann::ordered_json::array({0.0, 0.0, 1000.0, 700.0}));
}

TEST(ListingOrderHash, FollowsNamesOrderAndFolders)
{
    // Even an empty listing yields a fixed 64-hex-digit digest.
    EXPECT_EQ(listing_order_hash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    DirectoryEntry a, b;
    a.name = "a";
    b.name = "b";
    const auto ab = listing_order_hash({a, b});
    // Swapping two entries changes the hash, so it follows listing order and not just which names
    // are present.
    EXPECT_NE(ab, listing_order_hash({b, a}));
    b.is_dir = true;
    EXPECT_NE(ab, listing_order_hash({a, b})) << "a folder of the same name hashes differently";
    DirectoryEntry joined, plain_b;
    joined.name = "ab";
    plain_b.name = "b";
    EXPECT_NE(listing_order_hash({joined}), listing_order_hash({a, plain_b}))
        << "the lengths keep names apart";
}

} // namespace
} // namespace file_explorer
