#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/result.hpp"

namespace vask_bus {

// Bounds on what one call may carry; a call past them is refused, not truncated.
inline constexpr std::size_t kMaxArguments = 256;
inline constexpr std::size_t kMaxArgumentBytes = 1 << 20;
inline constexpr std::size_t kMaxJsonDepth = 64;

// The payload an invocation's texts stand for: none gives null; one text that is a JSON object
// or array gives that value (a command that takes a JSON payload); otherwise the texts are
// the positional arguments, in order. Fails on text that starts like JSON but is not valid
// JSON, and on more or larger arguments than the bounds allow.
vask_base::Result<nlohmann::json> payload_from_arguments(std::span<const std::string> arguments);

} // namespace vask_bus
