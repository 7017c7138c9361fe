#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/workspace-sim/item.hpp"

// A file with five versions, two of them in an open conflict, for the history tests: the state
// file's description of it, its ids and its versions' content.
namespace vask_workspace_sim::testing {

inline constexpr const char* kRecordId = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";
inline constexpr const char* kWorkspaceId = "a3c5e7f9-1b2d-4f60-8a9c-0e1f2a3b4c5d";
// Newest first: v5 is the current revision, v2 has no recorded content.
inline constexpr const char* kV1 = "10000000-0000-4000-8000-000000000001";
inline constexpr const char* kV2 = "10000000-0000-4000-8000-000000000002";
inline constexpr const char* kV3 = "10000000-0000-4000-8000-000000000003";
inline constexpr const char* kV4 = "10000000-0000-4000-8000-000000000004";
inline constexpr const char* kV5 = "10000000-0000-4000-8000-000000000005";
inline constexpr const char* kUnknown = "10000000-0000-4000-8000-0000000000ff";
// Open, v5 against v4, with a safe merge preflight.
inline constexpr const char* kConflict = "c0000000-0000-4000-8000-00000000000a";
// Open, v5 against v2, with no preflight.
inline constexpr const char* kBareConflict = "c0000000-0000-4000-8000-00000000000b";
// Resolved already.
inline constexpr const char* kResolvedConflict = "c0000000-0000-4000-8000-00000000000c";

inline Json key32(std::uint8_t fill)
{
    return Json(std::vector<std::uint8_t>(32, fill));
}

inline Json version(const char* id, std::vector<std::string> parents, Json provenance,
                    std::optional<std::uint8_t> content)
{
    return Json{{"id", id},
                {"record_id", kRecordId},
                {"parents", std::move(parents)},
                {"actor", {{"person", key32(0xa0)}, {"device", key32(0xd0)}}},
                {"timestamp_ms", 1'700'000'000'000ull},
                {"content_hash", content ? key32(*content) : Json()},
                {"metadata_hash", key32(0x33)},
                {"provenance", std::move(provenance)}};
}

inline Json conflict(const char* id, std::vector<std::string> versions, const char* status)
{
    return Json{{"id", id}, {"record_id", kRecordId}, {"versions", std::move(versions)}, {"status", status}};
}

inline Json history_projection()
{
    return Json{
        {"schema_version", 1},
        {"record_id", kRecordId},
        {"total_versions", 5},
        {"versions_truncated", false},
        {"heads", {kV5, kV4}},
        {"versions",
         {version(kV1, {}, "Create", 1), version(kV2, {kV1}, "Rename", std::nullopt), version(kV3, {kV2}, "Edit", 3),
          version(kV4, {kV3}, "Edit", 4), version(kV5, {kV3}, "Edit", 5)}},
        {"conflicts_truncated", false},
        {"conflicts",
         {conflict(kConflict, {kV5, kV4}, "Open"), conflict(kBareConflict, {kV5, kV2}, "Open"),
          conflict(kResolvedConflict, {kV3, kV1}, "Resolved")}}};
}

inline Json preflight(const char* id, bool safe)
{
    return Json{{"schema_version", 1},
                {"conflict_id", id},
                {"safe", safe},
                {"explanation", safe ? "The edits touch different lines" : "Both change line 1"},
                {"diff_summary", "+1 -1"}};
}

// The item's description in a state file (its file holds "five", v5's content).
inline Json history_item()
{
    return Json{{"record_id", kRecordId},
                {"history", history_projection()},
                {"history_content", {{kV5, "five"}, {kV4, "four"}, {kV3, "three"}, {kV1, "one"}}},
                {"merge_preflight", {{kConflict, preflight(kConflict, true)}}}};
}

// A state file holding `item` at `path`.
inline std::string state_with(const std::string& path, const Json& item)
{
    return Json{{"workspace_id", kWorkspaceId}, {"items", {{path, item}}}}.dump();
}

} // namespace vask_workspace_sim::testing
