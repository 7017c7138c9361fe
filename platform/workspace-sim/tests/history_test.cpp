// The history protocol answered by the model, without a mount: reads, restores, conflicts.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/base/fd.hpp"
#include "platform/base/sha256.hpp"
#include "platform/workspace-sim/history.hpp"
#include "platform/workspace-sim/state_file.hpp"
#include "platform/workspace-sim/tests/history_fixture.hpp"
#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {
namespace {

using namespace vask_workspace_sim::testing;

// A fixed clock passed to every answer, so the tests can compare the recorded timestamp_ms of new
// versions and resolutions with it exactly.
constexpr std::uint64_t kNowMs = 1'800'000'000'000;
constexpr const char* kFile = "Docs/report.txt";

// Reads the whole file as raw bytes; a missing file gives an empty string because the stream
// simply yields nothing.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Folds a Status into one int: 0 on success, otherwise the os_error of the failure, so each
// refusal can be compared against a single errno constant.
int refusal(const vask_base::Status& status)
{
    return status ? 0 : status.error().os_error;
}

// The file of history_item() in a fresh backing folder, and the service answering for it.
class History : public ::testing::Test {
  protected:
    // Each test gets its own temporary folder holding Docs/report.txt with the bytes "five", which
    // the other tests treat as the current revision's content, and a directory descriptor on that
    // folder that the service rewrites through.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vask-history-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string and is
        // copied into m_root only afterwards.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        m_root = pattern;
        std::filesystem::create_directories(m_root / "Docs");
        std::ofstream(m_root / kFile, std::ios::binary) << "five";
        m_folder = vask_base::UniqueFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(m_folder.is_valid());
        // The item comes from the same state-file parser the program uses, so the history and
        // recorded contents the tests see are those of history_item() after parsing.
        auto state = parse_state_file(state_with(kFile, history_item()));
        ASSERT_TRUE(state) << state.error();
        ASSERT_EQ(state->workspace_id, kWorkspaceId);
        item = state->items.at(kFile);
        // The service is given the raw descriptor; m_folder keeps ownership and must stay open for
        // as long as the service answers.
        service.emplace(state->workspace_id, m_folder.get());
    }
    // Closes the folder descriptor before deleting the tree; the case loop in
    // EachStrategyResolvesTheConflict calls TearDown and SetUp by hand to start each case afresh.
    void TearDown() override
    {
        m_folder.reset();
        std::filesystem::remove_all(m_root);
    }

    // The value of a read, or its errno as text ("errno 61").
    std::string read(const std::string& name) const
    {
        // A failed read turns into "errno N", so an expected refusal can sit in the same string
        // table as an expected value.
        auto value = service->read(item, name);
        return value ? *value : "errno " + std::to_string(value.error().os_error);
    }
    Json read_json(const std::string& name) const { return Json::parse(read(name)); }
    Json history_read(const std::string& query) const
    {
        // Every history read is wrapped in an envelope; only its "result" member, holding either
        // "Ok" or "Err", matters to the callers.
        return read_json("user.vask.history-read." + query).at("result");
    }
    Json review() const { return read_json("user.vask.history-review").at("result").at("Ok"); }

    // Builds a restore request for the current item and file; with_review is normally review(),
    // whose frontier must match the current head for the request to be accepted.
    int restore(const std::string& intent, const Json& operation, const Json& with_review)
    {
        const Json request{
            {"schema_version", 1}, {"intent_id", intent}, {"review", with_review}, {"operation", operation}};
        return refusal(service->answer(item, kFile, kHistoryRestoreAttribute, request.dump(), kNowMs));
    }
    // A conflict resolution goes to the control attribute rather than the restore attribute, and
    // it carries no intent or review.
    int resolve(const char* conflict, const char* strategy, const char* version)
    {
        const Json request{{"schema_version", 1},
                           {"operation",
                            {{"operation", "resolve_conflict"},
                             {"conflict_id", conflict},
                             {"strategy", strategy},
                             {"version_id", version}}}};
        return refusal(service->answer(item, kFile, kHistoryControlAttribute, request.dump(), kNowMs));
    }

    std::string content() const { return read_file(m_root / kFile); }
    const std::filesystem::path& root() const { return m_root; }
    // The projection keeps versions oldest first, so back() is the version added most recently.
    std::string newest_id() const { return item.history->at("versions").back().at("id"); }

    Item item;
    std::optional<HistoryService> service;

  private:
    std::filesystem::path m_root;
    vask_base::UniqueFd m_folder;
};

// The mount lifetime appears in scopes and receipts as a JSON array of byte values, so the
// fixture's key is converted the same way before comparing.
Json mount_lifetime()
{
    return Json(std::vector<std::uint8_t>(kMountLifetime.begin(), kMountLifetime.end()));
}

Json restore_op(const char* version)
{
    return Json{{"operation", "restore"}, {"version_id", version}};
}

// Three distinct, well-formed lower-case intent ids, so a restore, its undo and that undo's redo
// are each recorded separately.
constexpr const char* kIntent = "f0000000-0000-4000-8000-000000000001";
constexpr const char* kUndoIntent = "f0000000-0000-4000-8000-000000000002";
constexpr const char* kRedoIntent = "f0000000-0000-4000-8000-000000000003";

TEST_F(History, PagesListNewestFirstAndNameWhereTheNextStarts)
{
    struct Case {
        std::string query;
        std::vector<const char*> versions;
        Json next_after;
    };
    // Paging from the newest: page.2 gives v5 and v4 and names v4 as next_after; after v4 come v3
    // and v2; after v2 only v1 remains, so next_after is null. A page of 5 or more holds all five
    // versions, and a page after the oldest is empty.
    const Case cases[] = {
        {"page.2", {kV5, kV4}, kV4},
        {std::string("page.2.after.") + kV4, {kV3, kV2}, kV2},
        {std::string("page.2.after.") + kV2, {kV1}, nullptr},
        {"page.5", {kV5, kV4, kV3, kV2, kV1}, nullptr},
        {"page.32", {kV5, kV4, kV3, kV2, kV1}, nullptr},
        {std::string("page.1.after.") + kV1, {}, nullptr},
    };
    for (const auto& c : cases) {
        const Json page = history_read(c.query).at("Ok");
        std::vector<std::string> ids;
        for (const auto& v : page.at("versions"))
            ids.push_back(v.at("id"));
        EXPECT_EQ(ids, std::vector<std::string>(c.versions.begin(), c.versions.end())) << c.query;
        EXPECT_EQ(page.at("next_after"), c.next_after) << c.query;
    }
    // A single-entry page whose full body is compared as a dump, so the member order is checked
    // too; next_after is v5 because four older versions remain.
    const Json page = history_read("page.1").at("Ok");
    const Json scope{{"workspace_id", kWorkspaceId},
                     {"mount_lifetime", mount_lifetime()},
                     {"record_id", kRecordId},
                     {"frontier", kV5}};
    EXPECT_EQ(page.dump(), Json({{"kind", "Page"},
                                 {"scope", scope},
                                 {"versions", {history_projection().at("versions").back()}},
                                 {"total_versions", 5},
                                 {"heads", {kV5, kV4}},
                                 {"current_revision", kV5},
                                 {"next_after", kV5}})
                               .dump())
        << "the members in their order, the version as listed";
    // The envelope itself carries schema_version 1 next to the result.
    EXPECT_EQ(read_json("user.vask.history-read.page.1").at("schema_version"), 1);
}

TEST_F(History, VersionReadsAndBadQueriesAnswerAsValues)
{
    const Json version = history_read(std::string("version.") + kV3).at("Ok");
    EXPECT_EQ(version.at("kind"), "Version");
    EXPECT_EQ(version.at("scope").at("frontier"), kV5);
    // Index 2 of the oldest-first list is v3, the version asked for.
    EXPECT_EQ(version.at("version"), history_projection().at("versions").at(2));

    // Malformed queries answer with an Err value rather than an errno: the page size must be a
    // plain decimal from 1 to 32 without a leading zero, only "after." may follow it, and ids must
    // be lower-case hyphenated UUIDs.
    const std::pair<std::string, const char*> errors[] = {
        {std::string("version.") + kUnknown, "MissingVersion"},
        {std::string("page.3.after.") + kUnknown, "MissingVersion"},
        {"page.0", "InvalidRequest"},
        {"page.33", "InvalidRequest"},
        {"page.02", "InvalidRequest"},
        {"page.two", "InvalidRequest"},
        {"page.", "InvalidRequest"},
        {"page.2.", "InvalidRequest"},
        {std::string("page.2.before.") + kV3, "InvalidRequest"},
        {"page.2.after.10000000-0000-4000-8000-00000000000A", "InvalidRequest"},
        {"version.1000000000004000800000000000000a", "InvalidRequest"},
        {"version.", "InvalidRequest"},
        {"versions", "InvalidRequest"},
        {"", "InvalidRequest"},
    };
    for (const auto& [query, error] : errors)
        EXPECT_EQ(read("user.vask.history-read." + query),
                  Json({{"schema_version", 1}, {"result", {{"Err", error}}}}).dump())
            << query;
}

TEST_F(History, ContentReviewResultAndPreflightReads)
{
    // Content reads, unlike history-read, fail with errno: 61 (ENODATA on Linux) when nothing is
    // recorded, and 22 (EINVAL) when the name after the prefix is not a well-formed id.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("user.vask.history-content.") + kV3, "three"},
        {std::string("user.vask.history-content.") + kV2, "errno 61"}, // listed, no content recorded
        {std::string("user.vask.history-content.") + kUnknown, "errno 61"},
        {"user.vask.history-content.nope", "errno 22"},
        {std::string("user.vask.merge-preflight.") + kConflict, preflight(kConflict, true).dump()},
        {std::string("user.vask.merge-preflight.") + kBareConflict, "errno 61"},
        {std::string("user.vask.history-result.") + kIntent, "errno 61"},
        {"user.vask.history-result.x", "errno 22"},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(read(name), value) << name;

    // The review result is the scope that a restore request must repeat, with the current head as
    // frontier.
    EXPECT_EQ(review().dump(), Json({{"schema_version", 1},
                                     {"workspace_id", kWorkspaceId},
                                     {"mount_lifetime", mount_lifetime()},
                                     {"record_id", kRecordId},
                                     {"frontier", kV5}})
                                   .dump());

    // An item without a history has nothing to read.
    item.history.reset();
    // Both reads refuse with ENODATA once the item has no history at all.
    for (const char* name : {"user.vask.history-review", "user.vask.history-read.page.1"})
        EXPECT_EQ(read(name), "errno 61") << name;
}

TEST_F(History, ARestoreMakesTheVersionCurrentOnceForItsIntent)
{
    // Restoring v3 writes its recorded bytes "three" into the backing file and appends a new
    // version instead of moving the head back to v3 itself.
    ASSERT_EQ(restore(kIntent, restore_op(kV3), review()), 0);
    EXPECT_EQ(content(), "three");
    const Json& newest = item.history->at("versions").back();
    const std::string restored = newest.at("id");
    EXPECT_NE(restored, kV3);
    // In the textual UUID form xxxxxxxx-xxxx-Mxxx-..., index 14 is the version digit M.
    EXPECT_EQ(restored[14], '4') << "a version 4 UUID: " << restored;
    EXPECT_EQ(newest.at("record_id"), kRecordId);
    // The new version's sole parent is v5, the head the review observed.
    EXPECT_EQ(newest.at("parents"), Json({kV5}));
    EXPECT_EQ(newest.at("actor"), history_projection().at("versions").at(2).at("actor"));
    EXPECT_EQ(newest.at("timestamp_ms"), kNowMs);
    const auto digest = vask_base::sha256(std::string_view("three"));
    // The content hash is the SHA-256 of the restored bytes, held in the history as a byte array
    // and on the item as a raw 32-byte string.
    EXPECT_EQ(newest.at("content_hash"), Json(std::vector<std::uint8_t>(digest.begin(), digest.end())));
    EXPECT_EQ(newest.at("metadata_hash"), key32(0x33));
    EXPECT_EQ(newest.at("provenance"), Json({{"Restore", {{"from", kV3}}}}));
    // After a restore the history has one head, the new version; the count rises from 5 to 6.
    EXPECT_EQ(item.history->at("heads"), Json({restored}));
    EXPECT_EQ(item.history->at("total_versions"), 6);
    EXPECT_EQ(item.history->at("versions").size(), 6u);
    EXPECT_EQ(item.content_hash, std::string(digest.begin(), digest.end()));
    EXPECT_EQ(read("user.vask.history-content." + restored), "three");
    EXPECT_EQ(review().at("frontier"), restored);

    // The receipt records the selected version, the revision it replaced and the one it created;
    // "compensates" is null because this is a plain restore, not an undo or a redo.
    const Json receipt{{"schema_version", 1},           {"intent_id", kIntent},
                       {"workspace_id", kWorkspaceId},  {"mount_lifetime", mount_lifetime()},
                       {"record_id", kRecordId},        {"selected_version", kV3},
                       {"prior_revision", kV5},         {"prior_reference", {{"observed_revision", kV5}}},
                       {"restored_revision", restored}, {"compensates", nullptr}};
    EXPECT_EQ(
        read(std::string("user.vask.history-result.") + kIntent),
        Json({{"schema_version", 1}, {"outcome", {{"outcome", "applied"}, {"receipt", receipt}}}}).dump());

    // The same intent again, even with a fresh review, is known and changes nothing.
    EXPECT_EQ(restore(kIntent, restore_op(kV1), review()), EALREADY);
    EXPECT_EQ(content(), "three");
    EXPECT_EQ(item.history->at("versions").size(), 6u);
}

TEST_F(History, UndoPutsBackWhatTheRestoreReplacedAndRedoRestoresAgain)
{
    ASSERT_EQ(restore(kIntent, restore_op(kV3), review()), 0);
    const std::string restored = newest_id();

    // An undo restores the revision the named restore replaced (v5, "five") as another new version
    // whose parent is the restored one.
    ASSERT_EQ(restore(kUndoIntent, {{"operation", "undo"}, {"restore_intent", kIntent}}, review()), 0);
    EXPECT_EQ(content(), "five");
    EXPECT_EQ(item.history->at("versions").back().at("provenance"), Json({{"Restore", {{"from", kV5}}}}));
    EXPECT_EQ(item.history->at("versions").back().at("parents"), Json({restored}));
    auto receipt =
        read_json(std::string("user.vask.history-result.") + kUndoIntent).at("outcome").at("receipt");
    EXPECT_EQ(receipt.at("selected_version"), kV5);
    EXPECT_EQ(receipt.at("prior_revision"), restored);
    EXPECT_EQ(receipt.at("restored_revision"), newest_id());
    // The undo's receipt names the restore intent it compensates.
    EXPECT_EQ(receipt.at("compensates"), kIntent);

    // A redo names the undo intent and restores that restore's selection, v3, again; three
    // operations on five versions leave 5 + 3 = 8.
    ASSERT_EQ(restore(kRedoIntent, {{"operation", "redo"}, {"undo_intent", kUndoIntent}}, review()), 0);
    EXPECT_EQ(content(), "three");
    receipt = read_json(std::string("user.vask.history-result.") + kRedoIntent).at("outcome").at("receipt");
    EXPECT_EQ(receipt.at("selected_version"), kV3);
    EXPECT_EQ(receipt.at("compensates"), kUndoIntent);
    EXPECT_EQ(item.history->at("total_versions"), 8);
}

TEST_F(History, TheReplacedRevisionIsKeptWhenItHadNoRecordedContent)
{
    // With v5's recorded content removed, the restore has to save the file's current bytes as v5
    // before overwriting them, or the undo below would have nothing to put back.
    item.history_content.erase(kV5);
    ASSERT_EQ(restore(kIntent, restore_op(kV3), review()), 0);
    EXPECT_EQ(read(std::string("user.vask.history-content.") + kV5), "five") << "taken from the file";
    ASSERT_EQ(restore(kUndoIntent, {{"operation", "undo"}, {"restore_intent", kIntent}}, review()), 0);
    EXPECT_EQ(content(), "five");
}

TEST_F(History, RefusedRestoresChangeNothing)
{
    // The first restore gives kUndoIntent a restore to undo and moves the frontier, so current is
    // a review of the new head.
    ASSERT_EQ(restore(kIntent, restore_op(kV3), review()), 0); // something to undo
    const Json current = review();
    auto with = [&](const char* key, Json value) {
        Json r = current;
        r[key] = std::move(value);
        return r;
    };
    const auto valid = [&](Json operation, const char* intent = kUndoIntent) {
        return Json{
            {"schema_version", 1}, {"intent_id", intent}, {"review", current}, {"operation", operation}};
    };
    const Json op = restore_op(kV4);
    auto reviewed = [&](Json review) {
        return Json{{"schema_version", 1}, {"intent_id", kUndoIntent}, {"review", review}, {"operation", op}}
            .dump();
    };
    struct Case {
        const char* what;
        std::string request;
        int error;
    };
    Json extra = valid(op);
    extra["note"] = "x";
    Json schema = valid(op);
    schema["schema_version"] = 2;
    Json missing = valid(op);
    missing.erase("review");
    std::string too_long = valid(op).dump();
    // The spaces go just before the closing brace, so the text stays valid JSON and only its
    // length can cause the refusal.
    too_long.insert(too_long.size() - 1, std::string(1024, ' '));
    // Format faults give EINVAL, a version without recorded content gives EOPNOTSUPP, and a review
    // whose scope or frontier no longer matches gives EBUSY.
    const Case cases[] = {
        {"not JSON", "{", EINVAL},
        {"too long", too_long, EINVAL},
        {"an unknown key", extra.dump(), EINVAL},
        {"a missing key", missing.dump(), EINVAL},
        {"schema 2", schema.dump(), EINVAL},
        {"a nil intent", valid(op, "00000000-0000-0000-0000-000000000000").dump(), EINVAL},
        {"an upper-case intent", valid(op, "F0000000-0000-4000-8000-000000000002").dump(), EINVAL},
        {"review schema 2", reviewed(with("schema_version", 2)), EINVAL},
        {"a nil frontier", reviewed(with("frontier", "00000000-0000-0000-0000-000000000000")), EINVAL},
        {"an unknown operation", valid({{"operation", "rewind"}, {"version_id", kV4}}).dump(), EINVAL},
        {"two ids", valid({{"operation", "restore"}, {"version_id", kV4}, {"undo_intent", kIntent}}).dump(),
         EINVAL},
        {"an unknown version", valid(restore_op(kUnknown)).dump(), EINVAL},
        {"undo of an unknown intent", valid({{"operation", "undo"}, {"restore_intent", kRedoIntent}}).dump(),
         EINVAL},
        {"redo of a restore", valid({{"operation", "redo"}, {"undo_intent", kIntent}}).dump(), EINVAL},
        {"a version without content", valid(restore_op(kV2)).dump(), EOPNOTSUPP},
        {"an old frontier", reviewed(with("frontier", kV5)), EBUSY},
        {"another workspace", reviewed(with("workspace_id", kRecordId)), EBUSY},
        {"another record", reviewed(with("record_id", kV1)), EBUSY},
        {"another mount", reviewed(with("mount_lifetime", key32(1))), EBUSY},
    };
    // Each refusal is checked against the history as it stood, the file's bytes and the absence of
    // any result for the refused intent.
    const Json before = *item.history;
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(service->answer(item, kFile, kHistoryRestoreAttribute, c.request, kNowMs)), c.error)
            << c.what << ": " << c.request;
        EXPECT_EQ(*item.history, before) << c.what;
        EXPECT_EQ(content(), "three") << c.what;
        EXPECT_EQ(read(std::string("user.vask.history-result.") + kUndoIntent), "errno 61") << c.what;
    }
    // With no history the same well-formed request is refused with EOPNOTSUPP instead of being
    // checked against a review.
    item.history.reset();
    EXPECT_EQ(restore(kUndoIntent, op, current), EOPNOTSUPP) << "no history, nothing to restore";
}

TEST_F(History, EachStrategyResolvesTheConflict)
{
    struct Case {
        const char* strategy;
        const char* version;
        const char* file;      // the file's content after
        bool new_version;      // a ConflictResolution version heads the history
        const char* kept_copy; // the conflict copy's content, or null for none
    };
    // KeepCurrent and KeepBoth leave v5 as the single head without a new version, KeepBoth also
    // writing v4's bytes to a conflict copy; UseOther and Merge add a ConflictResolution version
    // with both former heads as parents.
    const Case cases[] = {
        {"KeepCurrent", kV5, "five", false, nullptr},
        {"UseOther", kV4, "four", true, nullptr},
        {"KeepBoth", kV5, "five", false, "four"},
        {"Merge", kV4, "four", true, nullptr},
    };
    for (const auto& c : cases) {
        TearDown(); // a fresh file and history for each case
        SetUp();
        // Every strategy must leave exactly one head, and the resolution's result names it.
        ASSERT_EQ(resolve(kConflict, c.strategy, c.version), 0) << c.strategy;
        EXPECT_EQ(content(), c.file) << c.strategy;
        const Json& conflict = item.history->at("conflicts").at(0);
        EXPECT_EQ(conflict.at("status"), "Resolved") << c.strategy;
        EXPECT_EQ(conflict.at("resolution").at("strategy"), c.strategy);
        EXPECT_EQ(conflict.at("resolution").at("timestamp_ms"), kNowMs);
        const std::string head = item.history->at("heads").at(0);
        EXPECT_EQ(item.history->at("heads").size(), 1u) << c.strategy;
        EXPECT_EQ(conflict.at("resolution").at("result"), head) << c.strategy;
        if (c.new_version) {
            const Json& newest = item.history->at("versions").back();
            EXPECT_EQ(newest.at("id"), head) << c.strategy;
            EXPECT_EQ(newest.at("provenance"), "ConflictResolution") << c.strategy;
            EXPECT_EQ(newest.at("parents"), Json({kV5, kV4})) << c.strategy;
            const auto digest = vask_base::sha256(std::string_view(c.file));
            EXPECT_EQ(item.content_hash, std::string(digest.begin(), digest.end())) << c.strategy;
        } else {
            EXPECT_EQ(head, c.version) << c.strategy;
            EXPECT_EQ(item.history->at("total_versions"), 5) << c.strategy;
        }
        const auto copy = root() / "Docs/report (conflict copy).txt";
        EXPECT_EQ(std::filesystem::exists(copy), c.kept_copy != nullptr) << c.strategy;
        if (c.kept_copy) {
            EXPECT_EQ(read_file(copy), c.kept_copy);
        }
        // Resolving an already resolved conflict again is EALREADY.
        EXPECT_EQ(resolve(kConflict, c.strategy, c.version), EALREADY) << c.strategy;
    }
}

TEST_F(History, KeepBothLeavesAnExistingCopyAlone)
{
    // A conflict copy that already exists is not overwritten; KeepBoth still resolves the
    // conflict.
    std::ofstream(root() / "Docs/report (conflict copy).txt", std::ios::binary) << "mine";
    ASSERT_EQ(resolve(kConflict, "KeepBoth", kV5), 0);
    EXPECT_EQ(read_file(root() / "Docs/report (conflict copy).txt"), "mine");
    EXPECT_EQ(item.history->at("conflicts").at(0).at("status"), "Resolved");
}

TEST_F(History, RefusedResolutionsChangeNothing)
{
    struct Case {
        const char* what;
        std::string request;
        int error;
    };
    auto request = [](const char* conflict, const char* strategy, const char* version) {
        return Json{{"schema_version", 1},
                    {"operation",
                     {{"operation", "resolve_conflict"},
                      {"conflict_id", conflict},
                      {"strategy", strategy},
                      {"version_id", version}}}};
    };
    // Each bad request differs from a valid UseOther on kConflict in one way only.
    Json extra = request(kConflict, "UseOther", kV4);
    extra["operation"]["why"] = "x";
    Json schema = request(kConflict, "UseOther", kV4);
    schema["schema_version"] = 2;
    Json other_operation = request(kConflict, "UseOther", kV4);
    other_operation["operation"]["operation"] = "restore";
    std::string too_long = request(kConflict, "UseOther", kV4).dump();
    too_long.insert(too_long.size() - 1, std::string(1024, ' '));
    const Case cases[] = {
        {"not JSON", "[", EINVAL},
        {"too long", too_long, EINVAL},
        {"an unknown key", extra.dump(), EINVAL},
        {"schema 2", schema.dump(), EINVAL},
        {"another operation", other_operation.dump(), EINVAL},
        {"an unknown strategy", request(kConflict, "KeepNewest", kV4).dump(), EINVAL},
        {"an unknown conflict", request(kUnknown, "UseOther", kV4).dump(), EINVAL},
        {"a version outside the conflict", request(kConflict, "UseOther", kV3).dump(), EINVAL},
        {"a resolved conflict", request(kResolvedConflict, "KeepCurrent", kV3).dump(), EALREADY},
        {"a merge without a preflight", request(kBareConflict, "Merge", kV5).dump(), EBUSY},
        {"content not recorded", request(kBareConflict, "UseOther", kV2).dump(), EOPNOTSUPP},
        {"no copy to keep", request(kBareConflict, "KeepBoth", kV5).dump(), EOPNOTSUPP},
    };
    // Before the cases, kBareConflict gets a preflight built with false; Merge on it is still
    // refused with EBUSY.
    item.merge_preflight[kBareConflict] = preflight(kBareConflict, false);
    const Json before = *item.history;
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(service->answer(item, kFile, kHistoryControlAttribute, c.request, kNowMs)), c.error)
            << c.what;
        EXPECT_EQ(*item.history, before) << c.what;
        EXPECT_EQ(content(), "five") << c.what;
    }
    // No refused KeepBoth may leave a conflict copy behind.
    EXPECT_FALSE(std::filesystem::exists(root() / "Docs/report (conflict copy).txt"));
}

TEST(HistoryState, TheWorkspaceServesAndAnswersTheHistoryOfItsItems)
{
    ItemMap items;
    items["a.txt"].history = history_projection();
    items["plain.txt"] = Item{};
    // Without a backing folder a WorkspaceState can still serve history reads; its workspace id is
    // then kDefaultWorkspaceId.
    WorkspaceState state(std::move(items), {});
    const Clock::time_point now{};
    auto review = state.read("a.txt", kHistoryReviewAttribute, now);
    ASSERT_TRUE(review) << review.error();
    EXPECT_EQ(Json::parse(*review).at("result").at("Ok").at("workspace_id"), kDefaultWorkspaceId);
    // A missing item, an item without history and an attribute the item does not carry all read as
    // ENODATA.
    EXPECT_EQ(state.read("plain.txt", kHistoryReviewAttribute, now).error().os_error, ENODATA);
    EXPECT_EQ(state.read("missing.txt", kHistoryReviewAttribute, now).error().os_error, ENODATA);
    EXPECT_EQ(state.read("a.txt", kSyncAttribute, now).error().os_error, ENODATA);
    EXPECT_FALSE(state.attribute_names("a.txt", now).empty());
    // History-read names are answered when asked for but never listed.
    for (const auto& name : state.attribute_names("a.txt", now))
        EXPECT_FALSE(HistoryService::is_history_read(name)) << name << " is not listed";

    // Without a backing folder nothing can be rewritten; a request on an unknown item is refused.
    const Json request{{"schema_version", 1},
                       {"operation",
                        {{"operation", "resolve_conflict"},
                         {"conflict_id", kConflict},
                         {"strategy", "UseOther"},
                         {"version_id", kV4}}}};
    EXPECT_EQ(
        refusal(state.write("missing.txt", std::string(kHistoryControlAttribute), request.dump(), {}, now)),
        EOPNOTSUPP);
    EXPECT_EQ(
        refusal(state.write("plain.txt", std::string(kHistoryControlAttribute), request.dump(), {}, now)),
        EOPNOTSUPP);
    // UseOther needs v4's bytes, which this projection does not record, so it is refused with
    // EOPNOTSUPP.
    EXPECT_EQ(refusal(state.write("a.txt", std::string(kHistoryControlAttribute), request.dump(), {}, now)),
              EOPNOTSUPP)
        << "v4's content is not recorded here";
    // Replacing the 8 characters of "UseOther" with "KeepCurrent" asks for a resolution that
    // rewrites no file, so it succeeds without a folder and makes v4 the only head.
    ASSERT_TRUE(state.write("a.txt", std::string(kHistoryControlAttribute),
                            request.dump().replace(request.dump().find("UseOther"), 8, "KeepCurrent"), {},
                            now));
    EXPECT_EQ(Json::parse(*state.attribute("a.txt", kHistoryAttribute, now)).at("heads"), Json({kV4}));
}

} // namespace
} // namespace vask_workspace_sim
