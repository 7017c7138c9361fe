#pragma once

#include <string>

#include "platform/base/result.hpp"

namespace vask_base {

// The system's wording of an errno value with its number: "Permission denied (os error 13)".
std::string os_error_text(int error);

// The kind of failure an errno value stands for.
ErrorKind error_kind_of(int error);

// A failure carrying errno as it is now, for returning right after a failed system call.
std::unexpected<Error> last_os_failure();

} // namespace vask_base
