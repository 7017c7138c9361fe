/*
 * Renders resources and their actions as ordered JSON for other programs. resources_json maps each
 * resource through resource_json, which maps each action through action_json. Keys therefore come
 * out in the order they are set here, and arrays keep the order of the input.
 */
#include "platform/actions/resource_json.hpp"

namespace vask_actions {

namespace {

// The trailing return covers a value outside the enum, which is then printed as nothing.
const char* return_kind_name(ReturnKind kind)
{
    switch (kind) {
    case ReturnKind::Nothing: return "nothing";
    case ReturnKind::Text: return "text";
    case ReturnKind::Json: return "json";
    case ReturnKind::Resource: return "resource";
    }
    return "nothing";
}

nlohmann::ordered_json action_json(const ActionSpec& action)
{
    nlohmann::ordered_json out;
    out["id"] = action.action_id();
    out["label"] = action.label();
    out["command"] = action.command_id();
    out["operation_type"] = operation_type_code(action.operation_type());
    out["operation"] = operation_type_name(action.operation_type());
    out["payload"] = action.payload();
    out["destructive"] = action.is_destructive();
    // contract is always written, as null when the action has none, while input, returns and
    // execution are left out entirely when absent.
    if (const auto& contract = action.contract()) {
        nlohmann::ordered_json c;
        // Any risk other than Confirm is written as low.
        c["risk"] = contract->risk == RiskClass::Confirm ? "confirm" : "low";
        c["available"] = contract->is_available();
        // reason_code and message appear only for an unavailable action.
        if (contract->unavailable) {
            c["reason_code"] = contract->unavailable->reason_code;
            c["message"] = contract->unavailable->message;
        }
        out["contract"] = std::move(c);
    } else {
        out["contract"] = nullptr;
    }
    if (const auto& input = action.input())
        out["input"] = {{"label", input->label}, {"default", input->default_text}};
    if (const auto& returns = action.return_description())
        out["returns"] = {{"kind", return_kind_name(returns->kind)}, {"summary", returns->summary}};
    if (const auto& execution = action.execution_description()) {
        nlohmann::ordered_json e;
        e["mode"] = execution->mode == ExecutionMode::Pending ? "pending" : "immediate";
        // timeout_ms holds the timeout's tick count, or null when there is no timeout.
        e["timeout_ms"] = execution->timeout ? nlohmann::ordered_json(execution->timeout->count()) : nullptr;
        out["execution"] = std::move(e);
    }
    return out;
}

} // namespace

nlohmann::ordered_json resource_json(const Resource& resource)
{
    nlohmann::ordered_json out;
    out["id"] = resource.id;
    out["kind"] = resource.kind;
    out["label"] = resource.label;
    auto& actions = out["actions"] = nlohmann::ordered_json::array();
    for (const auto& action : resource.actions)
        actions.push_back(action_json(action));
    return out;
}

nlohmann::ordered_json resources_json(std::span<const Resource> resources)
{
    auto out = nlohmann::ordered_json::array();
    for (const auto& resource : resources)
        out.push_back(resource_json(resource));
    return out;
}

} // namespace vask_actions
