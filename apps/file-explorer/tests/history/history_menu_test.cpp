// The history entries an item's menu offers, the restore target, and the version preview.
#include <gtest/gtest.h>

#include "explorer/menu.hpp"
#include "history/history.hpp"
#include "i18n/messages.hpp"
#include "model/directory_entry.hpp"

namespace file_explorer::history {
namespace {

using vask_base::Uuid;
// Uuid::parse is dereferenced for these ids, so each must be a valid UUID. The conflict labels
// quote the first eight characters of kConflict.
constexpr const char* kA = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kB = "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e";
constexpr const char* kC = "c3d4e5f6-a7b8-4c9d-8e0f-2a3b4c5d6e7f";
constexpr const char* kConflict = "d4e5f6a7-b8c9-4d0e-9f1a-3b4c5d6e7f80";

Bytes32 filled(std::uint8_t b)
{
    // A 32-byte value of one repeated byte serves here as a content hash or a device key.
    Bytes32 k;
    k.fill(b);
    return k;
}

HistoryVersion version(const char* id, std::optional<Bytes32> hash, std::uint8_t device = 1)
{
    HistoryVersion v;
    v.id = id;
    v.content_hash = hash;
    // The device key is every byte `device`. The default of 1 matches the other actor for B only
    // when 2 is passed.
    v.actor.device = filled(device);
    return v;
}

// An item named `name` whose current content hashes to 1s, with versions A (current, 1s), B (2s,
// from device 2) and C (no content), and one open conflict between the listed `conflicted` ones.
DirectoryEntry item(const char* name, std::vector<HistoryVersion> versions, std::vector<const char*> conflicted)
{
    DirectoryEntry entry;
    entry.name = name;
    entry.set_path(std::string("/w/") + name);
    auto& sync = entry.edit_sync();
    // The content hash of the item is 1s. A version with the same hash counts as the current one.
    sync.content_hash = filled(1);
    HistoryProjection history;
    // Only A is a head, so A is never a restore target.
    history.heads = {kA};
    history.versions = std::move(versions);
    FileConflictV1 conflict;
    conflict.id = *Uuid::parse(kConflict);
    for (const char* id : conflicted)
        conflict.versions.push_back(*Uuid::parse(id));
    // A single conflict is always added, even when `conflicted` is empty.
    history.conflicts.push_back(conflict);
    sync.history = std::move(history);
    return entry;
}

std::vector<std::string> labels(const std::vector<MenuEntry>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.label);
    return out;
}

TEST(HistoryMenu, ConflictEntriesNeedExactlyOneCurrentVersion)
{
    // The device label is B's key of 2s, shown as twelve hex characters.
    const auto keep = i18n::message_with_args("files-resolve-keep-current", {{"conflict", std::string("d4e5f6a7")}});
    const auto other = i18n::message_with_args("files-resolve-use-other",
                                               {{"conflict", std::string("d4e5f6a7")}, {"device", std::string("020202020202")}});
    const auto merge = i18n::message("files-merge-review-menu");
    // Only A's hash matches the item, so A is current. B, from device 2, is the other, and C has
    // no content.
    const auto versions = std::vector{version(kA, filled(1)), version(kB, filled(2), 2), version(kC, std::nullopt)};
    struct Case {
        const char* name;
        std::vector<HistoryVersion> versions;
        std::vector<std::string> expected;
    } cases[] = {
        {"report.txt", versions, {keep, other, merge}},
        {"report.pdoc", versions, {keep, other, merge}},
        {"report.md", versions, {keep, other}}, // only plain text is merged
        // Two versions with the item's content: which one is current is not known.
        {"report.txt", {version(kA, filled(1)), version(kB, filled(1), 2)}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(conflict_menu_items(item(c.name, c.versions, {kA, kB}))), c.expected) << c.name;

    // The actions carry the strategy, the conflict and the version.
    auto items = conflict_menu_items(item("report.txt", versions, {kA, kB}));
    // items[1] is the use-other entry. Its action is the feature's variant, holding
    // ResolveConflict.
    const auto& use_other = std::get<action::ResolveConflict>(std::get<Feature::Action>(*items[1].action));
    EXPECT_EQ(use_other.strategy, "UseOther");
    EXPECT_EQ(use_other.conflict, kConflict);
    EXPECT_EQ(use_other.version, kB);
}

TEST(HistoryMenu, RestorePreviousAimsAtTheOldestVersionWithContentThatIsNoHead)
{
    HistoryProjection history;
    history.heads = {kA};
    // A is a head, C has no content, and "not-a-uuid" cannot be parsed. That leaves B as the
    // target.
    history.versions = {version(kA, filled(1)), version(kB, filled(2)), version(kC, std::nullopt), version("not-a-uuid", filled(3))};
    EXPECT_EQ(restore_target(history), Uuid::parse(kB));
    // With only the head and a version without content, no target exists.
    history.versions = {version(kA, filled(1)), version(kC, std::nullopt)};
    EXPECT_FALSE(restore_target(history));
}

TEST(HistoryMenu, TheResolutionRequestIsWrittenInProtocolOrder)
{
    // The expected text is compared character for character, so the key order is part of what is
    // tested: schema_version, then operation, conflict_id, strategy and version_id.
    EXPECT_EQ(encode_resolution(*Uuid::parse(kConflict), "KeepCurrent", *Uuid::parse(kA)),
              std::string(R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")") + kConflict +
                  R"(","strategy":"KeepCurrent","version_id":")" + kA + R"("}})");
}

TEST(VersionPreview, SaysWhatAVersionHolds)
{
    using Kind = vask_collab::ContentRead::Kind;
    const auto id = *Uuid::parse(kA);
    // Only the body is compared in the checks below. The title depends only on the id.
    auto body = [&](vask_collab::ContentRead read) { return render_version_preview(read, id).body; };
    EXPECT_EQ(render_version_preview({}, id).title, std::string("File revision ") + kA);
    // Bytes that are readable text are shown as they are.
    EXPECT_EQ(body({Kind::Read, {'h', 'i'}, {}}), "hi");
    EXPECT_EQ(body({Kind::Read, {}, {}}), "Empty recorded content");
    // A NUL byte, or bytes that are not valid UTF-8 such as 0xff 0xfe, are treated as media, which
    // has no preview.
    EXPECT_EQ(body({Kind::Read, {'a', 0, 'b'}, {}}), "This historical media format has no read-only Files preview");
    EXPECT_EQ(body({Kind::Read, {0xff, 0xfe}, {}}), "This historical media format has no read-only Files preview");
    EXPECT_EQ(body({Kind::NoReference, {}, {}}), "This version has no recorded content reference");
    // A failed read appends its own error text to the message.
    EXPECT_EQ(body({Kind::Failed, {}, "gone"}), "Historical content unavailable: gone");
}

} // namespace
} // namespace file_explorer::history
