// Conflict resolution: "user.vask.history-control" (see history.hpp).
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

#include "platform/base/json_record.hpp"
#include "platform/workspace-sim/history_records.hpp"

namespace vask_workspace_sim::history {

namespace {

namespace json = vask_base::json;
using vask_base::Status;

// The four ways a conflict can be resolved, named in JSON by the table below.
enum class Strategy { KeepCurrent, UseOther, KeepBoth, Merge };
// The unnamed argument only selects this overload by type. The pairs map each JSON string to its
// value.
constexpr auto json_names(Strategy)
{
    return std::array{std::pair{std::string_view("KeepCurrent"), Strategy::KeepCurrent},
                      std::pair{std::string_view("UseOther"), Strategy::UseOther},
                      std::pair{std::string_view("KeepBoth"), Strategy::KeepBoth},
                      std::pair{std::string_view("Merge"), Strategy::Merge}};
}

// A linear search of the table; an empty view when the value is not listed.
std::string_view name_of(Strategy strategy)
{
    for (const auto& [name, value] : json_names(strategy))
        if (value == strategy)
            return name;
    return {};
}

// The operation object of a control request, filled by json::read_record through json_fields.
struct Operation {
    std::string operation;
    std::string conflict_id;
    Strategy strategy = Strategy::KeepCurrent;
    std::string version_id;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("operation", &Operation::operation),
                          json::field("conflict_id", &Operation::conflict_id),
                          json::field("strategy", &Operation::strategy),
                          json::field("version_id", &Operation::version_id)};
    }
};

// The whole request; answer_control accepts only schema_version 1.
struct Request {
    std::uint16_t schema_version = 0;
    Operation operation;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("schema_version", &Request::schema_version),
                          json::field("operation", &Request::operation)};
    }
};

// The conflict `id` of a history projection, null when it lists none such.
Json* find_conflict(Json& history, std::string_view id)
{
    // A missing or non-array "conflicts" member yields null, not an error.
    auto conflicts = history.find("conflicts");
    if (conflicts == history.end() || !conflicts->is_array())
        return nullptr;
    // A conflict matches only when it is an object whose "id" string normalizes to `id`; entries
    // of any other shape are skipped.
    for (Json& conflict : *conflicts)
        if (conflict.is_object() && conflict.contains("id") && conflict["id"].is_string() &&
            normalized_uuid(conflict["id"].get_ref<const std::string&>()) == id)
            return &conflict;
    return nullptr;
}

// The conflict's versions as lower-case UUID texts, in its order (those that are no UUID left out).
std::vector<std::string> versions_of(const Json& conflict)
{
    // Entries that are not strings, or do not normalize as UUIDs, are skipped.
    std::vector<std::string> out;
    auto versions = conflict.find("versions");
    if (versions == conflict.end() || !versions->is_array())
        return out;
    for (const Json& version : *versions)
        if (version.is_string())
            if (auto id = normalized_uuid(version.get_ref<const std::string&>()))
                out.push_back(std::move(*id));
    return out;
}

// "Docs/report.txt" → "Docs/report (conflict copy).txt".
std::string conflict_copy_key(std::string_view key)
{
    // stem and extension split at the last dot, so "Docs/a.tar.gz" becomes "Docs/a.tar (conflict
    // copy).gz" and "notes" becomes "notes (conflict copy)".
    const std::filesystem::path path(key);
    auto name = path.stem().string() + " (conflict copy)" + path.extension().string();
    return path.has_parent_path() ? (path.parent_path() / name).string() : name;
}

bool is_safe_to_merge(const Item& item, std::string_view conflict)
{
    // True only when the entry for this conflict is an object whose "safe" member equals true; a
    // missing entry counts as false.
    auto preflight = item.merge_preflight.find(conflict);
    if (preflight == item.merge_preflight.end() || !preflight->second.is_object())
        return false;
    auto safe = preflight->second.find("safe");
    return safe != preflight->second.end() && *safe == true;
}

const std::string* recorded(const Item& item, std::string_view version)
{
    // Null when no content is recorded for the version.
    auto it = item.history_content.find(version);
    return it == item.history_content.end() ? nullptr : &it->second;
}

// Writes the first other version with recorded content beside the file; the name taken already
// counts as kept.
Status keep_other_copy(const Item& item, std::string_view key, const BackingFiles& files,
                       const std::vector<std::string>& versions, std::string_view kept)
{
    for (const auto& version : versions) {
        // The kept version is skipped, as is any version without recorded content.
        const std::string* content = version == kept ? nullptr : recorded(item, version);
        if (!content)
            continue;
        // Only an error from create_new stops the resolution; its true or false result is not
        // examined.
        auto created = files.create_new(conflict_copy_key(key), *content);
        if (!created)
            return std::unexpected(created.error());
        return {};
    }
    // Fails with EOPNOTSUPP when no other version has recorded content.
    return refuse(EOPNOTSUPP);
}

} // namespace

Status answer_control(Item& item, std::string_view key, std::string_view text, const BackingFiles& files,
                      std::uint64_t now_ms)
{
    // The size is checked before parsing, so an oversized text is never read as JSON.
    if (text.size() > kMaxHistoryRequest)
        return refuse(EINVAL);
    auto request = json::read_record<Request>(text);
    // A request that does not parse, has another schema version or operation, or names IDs that
    // are not ID text is refused with EINVAL.
    if (!request || request->schema_version != 1 || request->operation.operation != "resolve_conflict" ||
        !is_id_text(request->operation.conflict_id) || !is_id_text(request->operation.version_id))
        return refuse(EINVAL);
    const Operation& op = request->operation;
    if (!revision_of(item))
        return refuse(EOPNOTSUPP);
    Json* conflict = find_conflict(*item.history, op.conflict_id);
    if (!conflict)
        return refuse(EINVAL);
    // value with a null default means a conflict without "status" is treated as unresolved.
    if (conflict->value("status", Json()) == "Resolved")
        return refuse(EALREADY);
    const auto versions = versions_of(*conflict);
    // The chosen version must be one of the conflict's own versions.
    if (std::find(versions.begin(), versions.end(), op.version_id) == versions.end())
        return refuse(EINVAL);
    // The actor comes from the chosen version and is taken before any strategy changes the
    // history.
    const Json actor = actor_of(find_version(*item.history, op.version_id));

    // KeepCurrent and KeepBoth record the chosen version as the result; UseOther and Merge record
    // the string commit_content returns.
    std::string result = op.version_id;
    switch (op.strategy) {
    // The conflict copy is written first, so if it fails, heads and status stay unchanged.
    case Strategy::KeepBoth:
        if (auto kept = keep_other_copy(item, key, files, versions, op.version_id); !kept)
            return kept;
        [[fallthrough]];
    case Strategy::KeepCurrent:
        (*item.history)["heads"] = Json::array({op.version_id});
        break;
    case Strategy::Merge:
        // The stand-in merges nothing itself: a merge proven safe takes the chosen side.
        if (!is_safe_to_merge(item, op.conflict_id))
            return refuse(EBUSY);
        [[fallthrough]];
    case Strategy::UseOther: {
        // Without recorded content for the chosen version nothing is committed and the request
        // fails.
        const std::string* content = recorded(item, op.version_id);
        if (!content)
            return refuse(EOPNOTSUPP);
        // The new version is built from all of the conflict's versions, the label
        // "ConflictResolution" and the chosen version's record.
        const NewVersion version{versions, "ConflictResolution", find_version(*item.history, op.version_id)};
        auto committed = commit_content(item, key, files, *content, version, now_ms);
        if (!committed)
            return std::unexpected(committed.error());
        result = std::move(*committed);
        // Committing may add members to the projection: the conflict is looked up again.
        conflict = find_conflict(*item.history, op.conflict_id);
        break;
    }
    }
    (*conflict)["status"] = "Resolved";
    (*conflict)["resolution"] = Json{
        {"strategy", name_of(op.strategy)}, {"result", result}, {"actor", actor}, {"timestamp_ms", now_ms}};
    // Reached only after the conflict has been marked resolved and given its strategy, result,
    // actor and timestamp.
    return {};
}

} // namespace vask_workspace_sim::history
