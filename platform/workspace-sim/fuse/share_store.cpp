/*
 * Adapts the workspace state to the share service. A record is found by scanning the state's
 * records for the key whose id equals the Uuid's bytes. Its share projection is read from, or
 * published as, that item's kShareAttribute.
 */
#include "platform/workspace-sim/fuse/share_store.hpp"

#include <algorithm>

namespace vask_workspace_sim {

namespace {

// The Uuid's bytes as a string, the form in which the state's records hold ids for comparison.
std::string raw(const vask_base::Uuid& record) { return std::string(record.bytes.begin(), record.bytes.end()); }

} // namespace

std::optional<std::string> WorkspaceShareStore::key_of(const vask_base::Uuid& record) const
{
    const auto wanted = raw(record);
    // A linear scan in which the first key with a matching id wins.
    for (auto& [key, id] : m_state.records())
        if (id == wanted)
            return key;
    return std::nullopt;
}

std::optional<std::string> WorkspaceShareStore::current_projection(const vask_base::Uuid& record)
{
    auto key = key_of(record);
    // An unknown record has no projection rather than an error.
    return key ? m_state.attribute(*key, kShareAttribute, Clock::now()) : std::nullopt;
}

vask_base::Status WorkspaceShareStore::publish(const vask_base::Uuid& record, const std::string& json)
{
    auto key = key_of(record);
    if (!key)
        return vask_base::failure("the record is no longer in the workspace");
    return m_state.publish_share(*key, json);
}

std::vector<vask_base::Uuid> WorkspaceShareStore::record_ids()
{
    std::vector<vask_base::Uuid> out;
    for (auto& [key, id] : m_state.records()) {
        // An id of any length other than 16 bytes can't form a Uuid and is skipped.
        if (id.size() != 16)
            continue;
        vask_base::Uuid uuid;
        std::copy(id.begin(), id.end(), uuid.bytes.begin());
        out.push_back(uuid);
    }
    return out;
}

} // namespace vask_workspace_sim
