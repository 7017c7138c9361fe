// History actions in the window that need no service: one history change at a time, and a
// version handed to the platform.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/xattr.h>
#include <thread>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "model/sync_facets.hpp"

namespace file_explorer {
namespace {

constexpr const char* kRecord = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";
constexpr const char* kFirst = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kConflict = "d4e5f6a7-b8c9-4d0e-9f1a-3b4c5d6e7f80";

std::string key_bytes(int value)
{
    std::string out = "[";
    for (int i = 0; i < 32; ++i)
        out += (i ? "," : "") + std::to_string(i < 6 ? value : 0);
    return out + "]";
}

struct HistoryWindow : testing::ExplorerWindow {
    std::filesystem::path file;
    void SetUp() override
    {
        file = dir.write("root/plan.txt", "plan");
        const auto record = *vask_base::Uuid::parse(kRecord);
        const std::string history = fmt::format(
            R"({{"schema_version":1,"record_id":"{}","total_versions":1,"versions_truncated":false,"heads":["{}"],)"
            R"("versions":[{{"id":"{}","record_id":"{}","parents":[],"actor":{{"person":{},"device":{}}},)"
            R"("timestamp_ms":1700000000000,"content_hash":null,"metadata_hash":{},"provenance":"Create"}}],)"
            R"("conflicts_truncated":false,"conflicts":[]}})",
            kRecord, kFirst, kFirst, kRecord, key_bytes(171), key_bytes(2), key_bytes(0));
        for (const auto& [name, value] : {std::pair{std::string(kRecordIdAttribute), std::string(record.bytes.begin(), record.bytes.end())},
                                          std::pair{std::string(kHistoryAttribute), history}})
            ASSERT_EQ(::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
        start();
        explorer->select_path(file);
    }
};

TEST_F(HistoryWindow, OneHistoryChangeAtATime)
{
    // Nothing drains the first change's answer between the two: the second is refused.
    explorer->apply(action::ResolveConflict{"KeepCurrent", kConflict, kFirst, std::nullopt});
    EXPECT_EQ(explorer->notice(), i18n::message("files-keeping-current"));
    explorer->apply(action::ResolveConflict{"UseOther", kConflict, kFirst, std::nullopt});
    EXPECT_EQ(explorer->notice(), i18n::message("files-history-change-pending"));
    for (int i = 0; i < 2000 && explorer->feature<history::Feature>().pending_path(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        paint();
    }
    // A plain file system takes the request as an ordinary attribute: the change counts as saved.
    EXPECT_EQ(explorer->notice(), i18n::message("files-conflict-resolved-signed"));
    char value[512];
    const auto n = ::lgetxattr(file.c_str(), "user.vask.history-control", value, sizeof value);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(value, std::size_t(n)).find("\"strategy\":\"KeepCurrent\""), std::string::npos);
}

TEST_F(HistoryWindow, AVersionIsHandedToThePlatform)
{
    explorer->apply(action::HandOffVersion{kRecord, "c3d4e5f6-a7b8-4c9d-8e0f-2a3b4c5d6e7f"}); // not listed
    EXPECT_FALSE(explorer->feature<history::Feature>().pending_hand_off());
    explorer->apply(action::HandOffVersion{kRecord, kFirst});
    const auto& context = explorer->feature<history::Feature>().pending_hand_off();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->resource_kind(), "files.entry");
    EXPECT_EQ(context->text(), i18n::message("files-history-action-created") + " · plan.txt");
    ASSERT_TRUE(context->facet("version"));
    EXPECT_EQ(*context->facet("version"), kFirst);
    ASSERT_TRUE(context->author());
    // Not in the identity directory: the short form of the key, and a hue from its first bytes.
    EXPECT_EQ(context->author()->display_name.substr(0, 12), "abababababab");
    EXPECT_GE(context->author()->hue_degrees, 0);
    EXPECT_LT(context->author()->hue_degrees, 360);
    EXPECT_EQ(context->time(), std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000)));
}

TEST_F(HistoryWindow, TheVersionSemanticActionOpensTheHistoryView)
{
    EXPECT_FALSE(explorer->perform_semantic_action("files-history-version:not-a-uuid", ""));
    EXPECT_FALSE(explorer->history_view());
    EXPECT_TRUE(explorer->perform_semantic_action(std::string("files-history-version:") + kFirst, ""));
    ASSERT_TRUE(explorer->history_view());
    EXPECT_EQ(explorer->history_view()->file_name(), "plan.txt");
    // The view is modal and described: the window's tree holds only it.
    auto tree = explorer->accessibility();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->children.size(), 1u);
    EXPECT_NE(tree->children[0].name.find("plan.txt"), std::string::npos);
}

} // namespace
} // namespace file_explorer
