/*
 * Turns an action address back into an invocation by looking the action up again on the resource
 * the app now offers, then copying that action's command id and payload.
 */
#include "platform/actions/address_invocation.hpp"

namespace vask_actions {

vask_base::Result<Invocation> resolve_action_address(const std::optional<Resource>& resource,
                                                     const ActionAddress& address, InvocationId id)
{
    // A resource whose id differs from the address's counts as gone, the same as a missing one.
    const ActionSpec* action =
        resource && resource->id == address.resource_id ? resource->find_action(address.action_id) : nullptr;
    if (!action)
        return vask_base::failure("the result's action is no longer offered", vask_base::ErrorKind::NotFound);
    return Invocation{address.operation_type.value_or(action->operation_type()), action->command_id(),
                      action->payload(), id};
}

} // namespace vask_actions
