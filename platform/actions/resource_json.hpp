#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "platform/actions/resource.hpp"

namespace vask_actions {

// A resource as other programs read it: id, kind, label and its actions, each with id, label,
// command, operation type (its code and name), payload, whether it is destructive, its
// contract (risk, availability and why not), the text it asks for, its answer and how it runs.
nlohmann::ordered_json resource_json(const Resource& resource);
nlohmann::ordered_json resources_json(std::span<const Resource> resources);

} // namespace vask_actions
