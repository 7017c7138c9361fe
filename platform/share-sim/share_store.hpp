#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/uuid.hpp"

namespace vask_share_sim {

// Where the share service finds records and publishes their share projections, so that one
// service core serves a folder's extended attributes as well as a test's memory.
struct ShareStore {
    virtual ~ShareStore();
    virtual bool has_record(const vask_base::Uuid& record) = 0;
    // The projection last published on the record, if any.
    virtual std::optional<std::string> current_projection(const vask_base::Uuid& record) = 0;
    virtual vask_base::Status publish(const vask_base::Uuid& record, const std::string& json) = 0;
    // Every record the store knows, so that a grant can be found by its id alone after the
    // service restarts. A store that cannot list its records leaves this empty.
    virtual std::vector<vask_base::Uuid> record_ids() { return {}; }
};

} // namespace vask_share_sim
