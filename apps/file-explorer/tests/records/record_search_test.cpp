// The collaborative records of a workspace root found by search and revealed: the record index
// read one page per synchronisation into the "Collaborative files" catalogue, the record
// resources, the reveal command and its failures, and a rewritten index replacing what was
// published. The index lives on a tmpfs: ext4 holds too few attributes per inode.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "files_app/explorer_fixture.hpp"
#include "platform/actions/resource_json.hpp"
#include "records/records.hpp"
#include "support/record_index_fixture.hpp"
#include "support/tmpfs_mount.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;
using test_support::IndexedItem;
using test_support::numbered_record;
using vask_actions::Invocation;
using vask_actions::InvocationStatus;
using vask_actions::OperationType;

struct RecordSearchWindow : testing::ExplorerWindow {
    test_support::TmpfsMount tmpfs{"64m"};
    fs::path ws = tmpfs.path();
    test_support::ScopedEnv roots_here{"VASK_WORKSPACE_ROOTS", ws.string()};

    void SetUp() override
    {
        if (!tmpfs.is_mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.error();
    }

    // A file (or folder, for a path ending in "/") below the workspace carrying record `n`.
    IndexedItem item(const std::string& relative, unsigned n)
    {
        const bool dir = relative.ends_with('/');
        const std::string trimmed = dir ? relative.substr(0, relative.size() - 1) : relative;
        const fs::path path = ws / trimmed;
        fs::create_directories(dir ? path : path.parent_path());
        if (!dir)
            std::ofstream(path) << trimmed;
        test_support::set_record_id(path, numbered_record(n));
        return {numbered_record(n), "/" + trimmed, dir};
    }

    const vask_ui::search::provider::SearchCatalog& catalog() { return explorer->records_catalog(); }

    std::vector<std::string> found(std::string_view query)
    {
        std::vector<std::string> out;
        for (const auto& hit : catalog().query_page(query, 0, 50).hits)
            out.push_back(hit.entry->title);
        return out;
    }

    // One synchronisation without painting.
    void sync(std::chrono::milliseconds later = std::chrono::milliseconds(16))
    {
        now += later;
        explorer->sync(vask_ui::SyncContext{now});
    }

    vask_actions::InvocationOutcome reveal(nlohmann::json payload)
    {
        auto outcome = explorer->invoke(
            Invocation{OperationType::Navigation, "files.reveal-record", std::move(payload)});
        paint();
        return outcome;
    }
};

TEST_F(RecordSearchWindow, FindsRecordsByNameAndRevealsThemInTheirFolder)
{
    test_support::write_cursor_index(ws, {item("Reports/", 1), item("Reports/q3 summary.pdf", 2),
                                          item("Reports/q4 plan.pdf", 3), item("notes.txt", 4)});
    start();
    EXPECT_EQ(catalog().title(), "Collaborative files");
    EXPECT_EQ(catalog().stats().entries, 4u) << "the first page is published at creation";
    EXPECT_EQ(found("summary"), std::vector<std::string>{"q3 summary.pdf"});
    auto in_reports = found("reports");
    std::ranges::sort(in_reports);
    EXPECT_EQ(in_reports, (std::vector<std::string>{"Reports", "q3 summary.pdf", "q4 plan.pdf"}))
        << "the path is searched too";
    const auto key = "files.record:" + numbered_record(2).text();
    const auto* entry = catalog().find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->subtitle,
              (ws / "Reports/q3 summary.pdf").string() + " · record " + numbered_record(2).text());
    EXPECT_EQ(entry->icon, "application-pdf");
    EXPECT_EQ(entry->action.resource_id, key);
    EXPECT_EQ(entry->action.action_id, "reveal");

    auto resource = explorer->resource(key);
    ASSERT_TRUE(resource.has_value());
    const auto json = vask_actions::resource_json(*resource);
    EXPECT_EQ(json["kind"], "files.record");
    ASSERT_EQ(json["actions"].size(), 1u);
    EXPECT_EQ(json["actions"][0]["id"], "reveal");
    EXPECT_EQ(json["actions"][0]["label"], "Reveal in Files");
    EXPECT_EQ(json["actions"][0]["command"], "files.reveal-record");
    EXPECT_EQ(json["actions"][0]["payload"], numbered_record(2).text());
    EXPECT_TRUE(json["actions"][0].contains("contract"));
    EXPECT_FALSE(explorer->resource("files.record:" + numbered_record(9).text()).has_value());

    const auto start_folder = explorer->current_path();
    auto outcome = reveal(numbered_record(2).text());
    EXPECT_NE(outcome.status, InvocationStatus::Failed) << outcome.text;
    EXPECT_EQ(explorer->current_path(), ws / "Reports");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"q3 summary.pdf"});

    // A record in the current folder is only selected: Back still leads where the first reveal started.
    outcome = reveal(numbered_record(3).text());
    EXPECT_NE(outcome.status, InvocationStatus::Failed) << outcome.text;
    EXPECT_EQ(selected_names(), std::vector<std::string>{"q4 plan.pdf"});
    EXPECT_EQ(explorer->back_history().back(), start_folder);

    // The folder record itself opens its parent, the workspace, with the folder selected.
    reveal(numbered_record(1).text());
    EXPECT_EQ(explorer->current_path(), ws);
    EXPECT_EQ(selected_names(), std::vector<std::string>{"Reports"});
}

TEST_F(RecordSearchWindow, CtrlFFindsARecordAndEnterOpensItsFolderWithTheFileSelected)
{
    test_support::write_cursor_index(
        ws, {item("Reports/", 1), item("Reports/q3 summary.pdf", 2), item("notes.txt", 3)});
    start();
    shortcut("f");
    type("summary");
    const auto& results = explorer->toolbar().search().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].entry.title, "q3 summary.pdf");
    key(vask_ui::Key::Enter);
    EXPECT_FALSE(explorer->is_searching());
    EXPECT_EQ(explorer->current_path(), ws / "Reports");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"q3 summary.pdf"});
}

TEST_F(RecordSearchWindow, RevealFailsWithoutChangingTheWindow)
{
    test_support::write_cursor_index(ws, {item("a.txt", 1), item("b.txt", 2), item("c.txt", 3)});
    // b.txt is replaced by another record's file; c.txt is gone.
    test_support::set_record_id(ws / "b.txt", numbered_record(7));
    fs::remove(ws / "c.txt");
    start();
    const auto folder = explorer->current_path();
    const struct {
        nlohmann::json payload;
        const char* text;
    } cases[] = {
        {"not-a-uuid", "invalid collaborative record id"},
        {numbered_record(5).text(), "collaborative record is not indexed yet"},
        {numbered_record(2).text(), "collaborative record is no longer available"},
        {numbered_record(3).text(), "collaborative record is no longer available"},
    };
    for (const auto& c : cases) {
        auto outcome = reveal(c.payload);
        EXPECT_EQ(outcome.status, InvocationStatus::Failed) << c.payload;
        EXPECT_EQ(outcome.text, c.text) << c.payload;
        EXPECT_EQ(explorer->current_path(), folder);
    }
}

TEST_F(RecordSearchWindow, ARewrittenIndexEmptiesTheCatalogueAndRebuildsIt)
{
    std::vector<IndexedItem> items;
    for (unsigned n = 0; n < 70; ++n)
        items.push_back(item("Old/legacy " + std::to_string(n) + ".txt", n + 1));
    test_support::write_cursor_index(ws, items);
    start();
    for (int i = 0; i < 5; ++i)
        sync();
    ASSERT_EQ(catalog().stats().entries, 70u);

    std::vector<IndexedItem> fresh;
    for (unsigned n = 0; n < 40; ++n)
        fresh.push_back(item("New/doc " + std::to_string(n) + ".txt", 500 + n));
    test_support::write_cursor_index(ws, fresh, std::string(64, 'b'));
    // The next due poll sees the change; the step of that synchronisation starts over.
    sync(std::chrono::seconds(5));
    EXPECT_EQ(catalog().stats().entries, 32u) << "only the records read since the reset";
    EXPECT_TRUE(found("legacy").empty());
    sync();
    EXPECT_EQ(catalog().stats().entries, 40u);
    EXPECT_EQ(found("doc").size(), 40u);
}

TEST_F(RecordSearchWindow, AnIndexThatCannotBeReadWholeAsksForARefresh)
{
    // The second page names a place outside the root; it is left out and the search says so.
    std::vector<IndexedItem> items;
    for (unsigned n = 0; n < 33; ++n)
        items.push_back(item("f" + std::to_string(n), n + 1));
    items.push_back({numbered_record(100), "/docs/../../etc/passwd", false});
    test_support::write_cursor_index(ws, items);
    start();
    EXPECT_EQ(explorer->notice(), std::optional<std::string>(records::kNeedsRefreshText));
    EXPECT_EQ(catalog().stats().entries, 33u) << "the page's other record is kept";
    EXPECT_TRUE(found("passwd").empty());
}

TEST_F(RecordSearchWindow, AHundredThousandRecordsArePublishedOnePageAtATime)
{
    // The files need not exist for the index to be published; only a reveal looks at them.
    std::vector<IndexedItem> items;
    for (unsigned n = 0; n < 100'000; ++n) {
        vask_base::Uuid id;
        id.bytes[0] = std::uint8_t(n >> 16);
        id.bytes[1] = std::uint8_t(n >> 8);
        id.bytes[2] = std::uint8_t(n);
        items.push_back(
            {id, "/dir " + std::to_string(n / 1000) + "/record " + std::to_string(n) + ".txt", false});
    }
    test_support::write_cursor_index(ws, items);
    start(); // three steps: the creation's, the first load's and the first frame's synchronisation
    std::size_t syncs = 3;
    std::size_t published = catalog().stats().entries;
    EXPECT_EQ(published, 96u);
    while (published < items.size() && syncs < 4000) {
        sync();
        ++syncs;
        const auto now_published = catalog().stats().entries;
        ASSERT_LE(now_published - published, 32u) << "one page per synchronisation";
        published = now_published;
    }
    EXPECT_EQ(published, items.size());
    EXPECT_EQ(syncs, 3125u) << "as many steps as pages";
    EXPECT_EQ(found("99999").size(), 1u);
}

} // namespace
} // namespace file_explorer
