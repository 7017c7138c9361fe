/*
 * Checks the record index that WorkspaceState publishes as attributes on the workspace root, key
 * "". A manifest under kRecordIndexManifest gives a revision and an initial cursor. Each page is
 * read by a name built from the manifest name, that revision and a cursor, and pages chain through
 * next_cursor until one lacks it. The helpers build items with 16-byte record ids, and walk
 * follows the chain, collecting the records and the page names it read.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {
namespace {

// Bytes 0 and 1 hold n big-endian, so for n below 65536 the ids compare in the order of n. The
// last byte is 1, which keeps even raw_id(0) from being all zero bytes.
std::string raw_id(unsigned n)
{
    std::string id(16, '\0');
    id[0] = char(n >> 8); // ids ascend with n in byte order
    id[1] = char(n);
    id[15] = 1;
    return id;
}

ItemMap items_with_records(unsigned count)
{
    ItemMap items;
    // "Docs" has no record_id and is not expected among the records, so count files yield count
    // records.
    items["Docs"] = Item{};
    // Inserted in reverse id order, so the index's order is its own doing.
    for (unsigned n = count; n-- > 0;) {
        Item item;
        item.record_id = raw_id(n);
        // The three-digit padding makes names sort like their ids: n = 5 gives "Docs/file
        // 005.txt".
        items[fmt::format("Docs/file {:03}.txt", n)] = std::move(item);
    }
    return items;
}

// Everything one pass over the index yields; page_names keeps the exact names read, so a later
// test can try them again.
struct Walk {
    std::vector<Json> records;
    std::size_t pages = 0;
    std::string revision;
    std::vector<std::string> page_names;
};

Walk walk(WorkspaceState& state)
{
    Walk w;
    // The manifest is expected at schema 3, with 32 entries per page and a 64-character revision.
    auto manifest = state.read("", kRecordIndexManifest, Clock::now());
    EXPECT_TRUE(manifest.has_value());
    const auto m = Json::parse(*manifest);
    EXPECT_EQ(m.at("schema_version"), 3);
    EXPECT_EQ(m.at("page_entries"), 32);
    w.revision = m.at("revision").get<std::string>();
    EXPECT_EQ(w.revision.size(), 64u);
    std::string cursor = m.at("initial_cursor").get<std::string>();
    for (;;) {
        // Dots join the manifest name, revision and cursor, so pages of different revisions never
        // share a name.
        const auto name = fmt::format("{}.{}.{}", kRecordIndexManifest, w.revision, cursor);
        auto page = state.read("", name, Clock::now());
        EXPECT_TRUE(page.has_value()) << name;
        // Stopping on a missing page keeps a failed read from looping forever; the EXPECT above
        // has already recorded the failure.
        if (!page)
            break;
        w.page_names.push_back(name);
        ++w.pages;
        const auto p = Json::parse(*page);
        EXPECT_EQ(p.at("revision"), w.revision);
        EXPECT_LE(p.at("records").size(), 32u);
        for (const auto& r : p.at("records"))
            w.records.push_back(r);
        // A page without next_cursor ends the chain, including the single page of an empty index.
        if (!p.contains("next_cursor"))
            break;
        cursor = p.at("next_cursor").get<std::string>();
    }
    return w;
}

TEST(RecordIndex, PublishesEveryRecordInIdOrderOverCursorPages)
{
    // 70 records at 32 per page give pages of 32, 32 and 6, hence 3 pages.
    WorkspaceState state(items_with_records(70), {});
    // Only "Docs" counts as a folder here, so each file record is expected with is_dir false.
    state.use_folder_test([](std::string_view key) { return key == "Docs"; });
    const auto w = walk(state);
    ASSERT_EQ(w.pages, 3u);
    ASSERT_EQ(w.records.size(), 70u);
    for (std::size_t i = 1; i < w.records.size(); ++i)
        EXPECT_LT(w.records[i - 1].at("record_id").get<std::string>(),
                  w.records[i].at("record_id").get<std::string>());
    EXPECT_EQ(w.records.front().at("path"), "/Docs/file 000.txt");
    EXPECT_EQ(w.records.front().at("is_dir"), false);
    // Only the manifest is listed on the workspace's folder; the pages are read by name.
    const auto names = state.attribute_names("", Clock::now());
    EXPECT_EQ(std::ranges::count(names, std::string(kRecordIndexManifest)), 1);
}

TEST(RecordIndex, AMoveRepublishesUnderANewRevisionAndTheOldPagesAreGone)
{
    WorkspaceState state(items_with_records(40), {});
    const auto before = walk(state);
    // Renaming the folder changes every record's path, so the index must come back under a fresh
    // revision, and reading an old page name fails with ENODATA.
    state.moved("Docs", "Archive");
    const auto after = walk(state);
    EXPECT_NE(after.revision, before.revision);
    ASSERT_EQ(after.records.size(), 40u);
    EXPECT_EQ(after.records.front().at("path"), "/Archive/file 000.txt");
    auto old = state.read("", before.page_names.front(), Clock::now());
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(old.error().os_error, ENODATA);
}

TEST(RecordIndex, AWorkspaceWithoutRecordsHasOneEmptyPage)
{
    // With no items, the manifest still leads to one page whose record list is empty.
    WorkspaceState state(ItemMap{}, {});
    const auto w = walk(state);
    EXPECT_EQ(w.pages, 1u);
    EXPECT_TRUE(w.records.empty());
}

} // namespace
} // namespace vask_workspace_sim
