#pragma once

#include <optional>

#include "platform/actions/action_address.hpp"
#include "platform/actions/invocation.hpp"
#include "platform/actions/resource.hpp"
#include "platform/base/result.hpp"

namespace vask_actions {

// The invocation that runs the action `address` names on `resource`, the resource the app answers
// for the address's resource id: the action's command id and payload, invoked as the address's
// operation type when it carries one, else as the action's own. Fails with a NotFound error when
// there is no such resource or it no longer offers the action (either went away since the address
// was handed out, as search results outlive what they point at).
vask_base::Result<Invocation> resolve_action_address(const std::optional<Resource>& resource,
                                                     const ActionAddress& address, InvocationId id = {});

} // namespace vask_actions
