#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace vask_base {

// Reads the extended attribute `name` of `path` itself (a symbolic link is never followed),
// reading at most `bound` + 1 bytes: a longer value fails with ErrorKind::InvalidData, known
// without a second call and without ever holding the whole value. None when the item has no such
// attribute; any other failure is the system's.
Result<std::optional<std::string>> read_attribute(const char* path, const char* name, std::size_t bound);

// The names of the extended attributes of `path` itself, never following a symbolic link.
Result<std::vector<std::string>> attribute_names(const char* path);

// Creates or replaces the attribute `name` of `path` itself with `value` (never following a link).
Status write_attribute(const char* path, const char* name, std::string_view value);

} // namespace vask_base
