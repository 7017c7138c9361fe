#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/backing_files.hpp"
#include "platform/workspace-sim/history.hpp"

// What the history reads and requests share: UUID texts, the item's current revision, and how a
// new version is committed.
namespace vask_workspace_sim::history {

// A failure with the error number `error`.
std::unexpected<vask_base::Error> refuse(int error);

// True when `text` is a UUID written lower-case hyphenated, as every id in the protocol is.
bool is_uuid_text(std::string_view text);
// The same, and not the nil UUID.
bool is_id_text(std::string_view text);
// `text` as a UUID in lower-case hyphenated form, none when it is no UUID (state files may use
// any standard form).
std::optional<std::string> normalized_uuid(std::string_view text);
// A fresh random (version 4) UUID.
std::string random_uuid();

Json key32_json(const Key32& key);

// What every answer about an item's history is relative to.
struct Revision {
    std::string record_id; // the history's record
    std::string frontier;  // its first head: the current revision
};

// The item's record and current revision, none when it has no history to answer about.
std::optional<Revision> revision_of(const Item& item);

// Where version `id` is listed in a history projection's versions, none when it is not.
std::optional<std::size_t> version_index(const Json& history, std::string_view id);
// The listed version `id` of a history projection, null when it is not listed.
const Json* find_version(const Json& history, std::string_view id);

// The actor of `version`, the service's own when there is none.
Json actor_of(const Json* version);

// What a committed version carries besides its content.
struct NewVersion {
    std::vector<std::string> parents;
    Json provenance;
    // The version whose actor and metadata hash it takes; null for the service's actor and the
    // current revision's metadata hash.
    const Json* model = nullptr;
};

// Writes `content` as the content of the file `key`, then makes `version` the only head of the
// item's history with that content recorded and hashed; the new version's id. When the file
// cannot be written, fails with its error and changes nothing.
vask_base::Result<std::string> commit_content(Item& item, std::string_view key, const BackingFiles& files,
                                              std::string_view content, const NewVersion& version,
                                              std::uint64_t now_ms);

// Answers "user.vask.history-restore" (history_restore.cpp).
vask_base::Status answer_restore(Item& item, std::string_view key, std::string_view request,
                                 const std::string& workspace_id, const BackingFiles& files,
                                 std::uint64_t now_ms);

// Answers "user.vask.history-control" (conflict_resolution.cpp).
vask_base::Status answer_control(Item& item, std::string_view key, std::string_view request,
                                 const BackingFiles& files, std::uint64_t now_ms);

} // namespace vask_workspace_sim::history
