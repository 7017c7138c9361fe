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

// The same into `buffer`, which a caller reading many attributes keeps from one read to the next
// so that it is allocated once; the value is a view into `buffer`, valid until its next use.
Result<std::optional<std::string_view>> read_attribute_into(const char* path, const char* name, std::size_t bound,
                                                            std::string& buffer);

// The same for the file open on `fd` (fgetxattr), for callers that hold the file open so that it
// cannot be swapped for another between their calls.
Result<std::optional<std::string>> read_fd_attribute(int fd, const char* name, std::size_t bound);
// Creates or replaces the attribute `name` of the file open on `fd` (fsetxattr).
Status write_fd_attribute(int fd, const char* name, std::string_view value);

// The names of the extended attributes of `path` itself, never following a symbolic link.
Result<std::vector<std::string>> attribute_names(const char* path);

// The same as the system gives them, each name ended by a NUL, written into the reused `buffer`;
// the list is a view into `buffer`, valid until its next use. Search it with lists_attribute.
Result<std::string_view> attribute_name_list(const char* path, std::string& buffer);

// True when the list of attribute_name_list holds `name`.
bool lists_attribute(std::string_view list, std::string_view name);

// Creates or replaces the attribute `name` of `path` itself with `value` (never following a link).
Status write_attribute(const char* path, const char* name, std::string_view value);

} // namespace vask_base
