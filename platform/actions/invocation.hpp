#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/actions/operation_type.hpp"

namespace vask_actions {

// The 16-byte id the action system gives one invocation; a pending one's completion is asked
// for by it.
using InvocationId = std::array<std::uint8_t, 16>;

// One call of a published action as it reaches the app on the UI thread: the operation type
// the caller invoked it as, the command id of the action, the action's payload, and its id.
struct Invocation {
    OperationType operation_type = OperationType::Effect;
    std::string command_id;
    nlohmann::json payload;
    InvocationId id{};

    friend bool operator==(const Invocation&, const Invocation&) = default;
};

// The answer to an invocation: handled, not the app's (or an unknown word), still running, or a
// failure carrying its text.
enum class InvocationStatus { Handled, NotHandled, Pending, Failed };
struct InvocationOutcome {
    InvocationStatus status = InvocationStatus::NotHandled;
    std::string text; // the failure text, or a result for the caller

    static InvocationOutcome handled() { return {InvocationStatus::Handled, {}}; }
    static InvocationOutcome not_handled() { return {InvocationStatus::NotHandled, {}}; }
    static InvocationOutcome pending() { return {InvocationStatus::Pending, {}}; }
    static InvocationOutcome failed(std::string text) { return {InvocationStatus::Failed, std::move(text)}; }
    friend bool operator==(const InvocationOutcome&, const InvocationOutcome&) = default;
};

} // namespace vask_actions
