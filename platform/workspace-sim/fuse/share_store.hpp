#pragma once

#include <optional>
#include <string>

#include "platform/share-sim/share_store.hpp"
#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {

// The share service's records are the workspace's items with a record id; a record's grants are
// published as that item's share projection, served by the mount like every other attribute.
class WorkspaceShareStore : public vask_share_sim::ShareStore {
public:
    explicit WorkspaceShareStore(WorkspaceState& state) : m_state(state) {}

    bool has_record(const vask_base::Uuid& record) override { return key_of(record).has_value(); }
    std::optional<std::string> current_projection(const vask_base::Uuid& record) override;
    vask_base::Status publish(const vask_base::Uuid& record, const std::string& json) override;
    std::vector<vask_base::Uuid> record_ids() override;

private:
    std::optional<std::string> key_of(const vask_base::Uuid& record) const;

    WorkspaceState& m_state;
};

} // namespace vask_workspace_sim
