#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// What the stand-in of the synchronisation service knows about one item of its workspace, and
// the names of the extended attributes it serves and answers.
namespace vask_workspace_sim {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Every attribute under this prefix belongs to the service; no other is its business.
inline constexpr std::string_view kServicePrefix = "user.vask.";

// What the service publishes about an item.
inline constexpr std::string_view kSyncAttribute = "user.vask.sync";
inline constexpr std::string_view kContentHashAttribute = "user.vask.content-hash";
inline constexpr std::string_view kRecordIdAttribute = "user.vask.record-id";
inline constexpr std::string_view kAvailabilityAttribute = "user.vask.availability";
inline constexpr std::string_view kShareAttribute = "user.vask.share";
inline constexpr std::string_view kHistoryAttribute = "user.vask.history";
inline constexpr std::string_view kMetadataAttribute = "user.vask.metadata";
// On the workspace's folder: where the workspace's share service listens.
inline constexpr std::string_view kShareControlAttribute = "user.vask.share-control";

// What the explorer writes to ask something of the service.
inline constexpr std::string_view kPinAttribute = "user.vask.pin";
inline constexpr std::string_view kControlAttribute = "user.vask.availability-control";

// A download the service is carrying out after a retry; it is done at `done_at`.
struct PendingTransfer {
    Clock::time_point done_at;
    std::uint64_t bytes = 0; // the size the item is resident with once done
};

// A restore the service carried out, kept under its intent id so that a repeated request is
// known, its result can be read, and it can be undone or redone.
struct AppliedIntent {
    enum class Kind { Restore, Undo, Redo };
    Kind kind = Kind::Restore;
    std::string selected_version; // the version whose content was restored
    std::string prior_revision;   // the revision it replaced
    std::string compensates;      // the intent an undo or redo compensates, "" for a restore
    std::string result;           // the result served for the intent
};

// One item. Raw values are served as these exact bytes; projections are JSON objects served
// compactly, as given, except for the members the service's answers to requests change.
struct Item {
    std::optional<std::string> sync;         // "local", "projected", "downloading"
    std::optional<std::string> content_hash; // 32 bytes
    std::optional<std::string> record_id;    // 16 bytes
    std::optional<Json> availability;        // always an object
    std::optional<Json> share;
    std::optional<Json> history;
    std::optional<Json> metadata;
    std::optional<std::string> share_control; // the share service's socket address
    std::optional<PendingTransfer> pending;
    // The recorded content of the item's versions, by version id (lower-case UUID text).
    std::map<std::string, std::string, std::less<>> history_content;
    // The merge verdicts the service publishes, by conflict id (lower-case UUID text).
    std::map<std::string, Json, std::less<>> merge_preflight;
    // The restores carried out on the item, by intent id (lower-case UUID text).
    std::map<std::string, AppliedIntent, std::less<>> intents;
};

// Items by key: the path relative to the backing folder ("Photos/beach.jpg"), "" for the folder
// itself. In key order a folder comes before everything inside it.
using ItemMap = std::map<std::string, Item, std::less<>>;

// The key of a relative path: "./a//b/" → "a/b", "." and "" → "", a leading "/" ignored (FUSE's
// paths start with one). None when a component is "..".
std::optional<std::string> item_key(std::string_view relative);

// The keys of the folders holding `key`, nearest first, ending with "" (none for "" itself).
std::vector<std::string> ancestor_keys(std::string_view key);

// True when `key` is `folder` or lies inside it.
bool is_within(std::string_view key, std::string_view folder);

// True when `name` is one of the attributes the service publishes.
bool is_published_attribute(std::string_view name);

// The value served for attribute `name` of `item`, none when the item has no such attribute.
std::optional<std::string> published_value(const Item& item, std::string_view name);

// The names of the attributes `item` has, in a fixed order.
std::vector<std::string> published_names(const Item& item);

} // namespace vask_workspace_sim
