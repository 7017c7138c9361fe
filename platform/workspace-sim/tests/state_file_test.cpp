/*
 * Checks reading of the JSON state file into items. parse_state returns the item map,
 * parse_state_file also returns the workspace id, and load_state_file reads from disk. Keys are
 * normalised, and hex and UUID text become raw bytes. Any member or shape the reader cannot map is
 * refused as InvalidData, with a "state file: " prefix.
 */
#include <gtest/gtest.h>

#include "platform/workspace-sim/state_file.hpp"

namespace vask_workspace_sim {
namespace {

TEST(StateFile, ReadsEveryMemberOfEveryItem)
{
    // The key "./Docs//report.txt/" becomes "Docs/report.txt": the leading "./", the doubled slash
    // and the trailing slash are dropped.
    auto items = parse_state(R"({"items": {
        "./Docs//report.txt/": {
            "sync": "local",
            "content_hash": "00ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1E",
            "record_id": "0B8E2A9C-4F61-4F0E-9C1A-3D2B5E7F9A10",
            "availability": {"schema_version": 1, "policy": "pinned"},
            "share": {"schema_version": 1, "grants": []},
            "history": {"schema_version": 1},
            "metadata": {"schema_version": 1},
            "history_content": {"10000000-0000-4000-8000-00000000000A": "caf\u00e9", "{10000000-0000-4000-8000-000000000001}": ""},
            "merge_preflight": {"c0000000-0000-4000-8000-00000000000a": {"safe": true}}
        },
        ".": {"availability": {"policy": "automatic"}},
        "Empty": {}
    }})");
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 3u);
    const Item& report = items->at("Docs/report.txt");
    EXPECT_EQ(report.sync, "local");
    // The 64 hex digits give 32 bytes: 0x00, 0xff, then 1 through 30. Mixed-case hex such as "1E"
    // is accepted.
    std::string hash = {'\x00', '\xff'};
    for (char c = 1; c < 0x1f; ++c)
        hash.push_back(c);
    EXPECT_EQ(report.content_hash, hash);
    // The 36-character upper-case UUID text becomes its 16 raw bytes.
    EXPECT_EQ(report.record_id,
              std::string("\x0b\x8e\x2a\x9c\x4f\x61\x4f\x0e\x9c\x1a\x3d\x2b\x5e\x7f\x9a\x10", 16));
    // Object members keep their order from the file when dumped; they are not sorted.
    EXPECT_EQ(report.availability->dump(), R"({"schema_version":1,"policy":"pinned"})") << "order kept";
    EXPECT_EQ(report.share->dump(), R"({"schema_version":1,"grants":[]})");
    EXPECT_TRUE(report.history);
    EXPECT_TRUE(report.metadata);
    const std::map<std::string, std::string, std::less<>> content{
        {"10000000-0000-4000-8000-00000000000a", "caf\xc3\xa9"},
        {"10000000-0000-4000-8000-000000000001", ""}};
    EXPECT_EQ(report.history_content, content) << "UUIDs in lower-case text, content as UTF-8";
    ASSERT_EQ(report.merge_preflight.size(), 1u);
    EXPECT_EQ(report.merge_preflight.at("c0000000-0000-4000-8000-00000000000a").dump(), R"({"safe":true})");
    // "." maps to the empty key. "Empty" has no members, so it has no availability.
    EXPECT_TRUE(items->at("").availability) << "\".\" is the backing folder itself";
    EXPECT_FALSE(items->at("Empty").availability);
}

TEST(StateFile, NamesTheWorkspaceOrLeavesTheDefault)
{
    auto named = parse_state_file(R"({"workspace_id": "A3C5E7F9-1B2D-4F60-8A9C-0E1F2A3B4C5D", "items": {}})");
    ASSERT_TRUE(named) << named.error();
    // The workspace id comes back in lower case.
    EXPECT_EQ(named->workspace_id, "a3c5e7f9-1b2d-4f60-8a9c-0e1f2a3b4c5d");
    auto unnamed = parse_state_file(R"({"items": {}})");
    ASSERT_TRUE(unnamed) << unnamed.error();
    // Without workspace_id, kDefaultWorkspaceId is used.
    EXPECT_EQ(unnamed->workspace_id, kDefaultWorkspaceId);
}

TEST(StateFile, RefusesWhatItCannotServeFaithfully)
{
    // Refused: empty or broken JSON, a non-object top level, unknown members, wrong member types,
    // a hash that is not 64 hex digits, a bad UUID, a key escaping with "../", two keys that
    // normalise to one, a repeated member, invalid UTF-8, an unusable workspace id, and two
    // history keys differing only in case.
    const char* cases[] = {
        "",
        "{",
        "[]",
        R"({"items": {}, "extra": 1})",
        R"({"items": []})",
        R"({"items": {"a": []}})",
        R"({"items": {"a": {"colour": "red"}}})",
        R"({"items": {"a": {"sync": 1}}})",
        R"({"items": {"a": {"content_hash": "00ff"}}})",
        R"({"items": {"a": {"content_hash": "zz0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e"}}})",
        R"({"items": {"a": {"record_id": "not-a-uuid"}}})",
        R"({"items": {"a": {"record_id": 7}}})",
        R"({"items": {"a": {"availability": "{}"}}})",
        R"({"items": {"a": {"share": [1]}}})",
        R"({"items": {"../outside": {}}})",
        R"({"items": {"a": {}, "./a": {}}})",
        R"({"items": {"a": {"sync": "local", "sync": "projected"}}})",
        "{\"items\": {\"\xff\": {}}}",
        R"({"workspace_id": "00000000-0000-0000-0000-000000000000", "items": {}})",
        R"({"workspace_id": 7})",
        R"({"items": {"a": {"history_content": []}}})",
        R"({"items": {"a": {"history_content": {"v1": "x"}}}})",
        R"({"items": {"a": {"history_content": {"10000000-0000-4000-8000-000000000001": 1}}}})",
        R"({"items": {"a": {"history_content": {"10000000-0000-4000-8000-00000000000a": "x",
                                                "10000000-0000-4000-8000-00000000000A": "y"}}}})",
        R"({"items": {"a": {"merge_preflight": {"c0000000-0000-4000-8000-00000000000a": "safe"}}}})",
    };
    for (const char* text : cases) {
        auto items = parse_state(text);
        ASSERT_FALSE(items) << text;
        EXPECT_EQ(items.error().kind, vask_base::ErrorKind::InvalidData) << text;
        EXPECT_TRUE(items.error().text.starts_with("state file: ")) << items.error().text;
    }
}

TEST(StateFile, AMissingFileIsTheSystemsError)
{
    auto items = load_state_file("/nonexistent/state.json");
    ASSERT_FALSE(items);
    // The error text carries the system's message and errno number, as the expected "os error 2"
    // shows.
    EXPECT_NE(items.error().text.find("No such file or directory (os error 2)"), std::string::npos)
        << items.error();
}

} // namespace
} // namespace vask_workspace_sim
