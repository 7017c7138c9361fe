#include "platform/base/xattr.hpp"

#include <cerrno>
#include <sys/xattr.h>

#include "platform/base/os_error.hpp"

namespace vask_base {

Result<std::optional<std::string>> read_attribute(const char* path, const char* name, std::size_t bound)
{
    std::string value(bound + 1, '\0');
    ssize_t n = ::lgetxattr(path, name, value.data(), value.size());
    if (n < 0) {
        if (errno == ENODATA)
            return std::optional<std::string>{};
        if (errno == ERANGE) // larger than bound + 1: too large whatever it holds
            return failure("the attribute is larger than its bound", ErrorKind::InvalidData);
        return last_os_failure();
    }
    if (std::size_t(n) > bound)
        return failure("the attribute is larger than its bound", ErrorKind::InvalidData);
    value.resize(std::size_t(n));
    return std::optional<std::string>(std::move(value));
}

Result<std::vector<std::string>> attribute_names(const char* path)
{
    // Most items carry a handful of names; one call with a small buffer usually does.
    std::string list(1024, '\0');
    for (;;) {
        ssize_t n = ::llistxattr(path, list.data(), list.size());
        if (n >= 0) {
            list.resize(std::size_t(n));
            break;
        }
        if (errno != ERANGE)
            return last_os_failure();
        ssize_t needed = ::llistxattr(path, nullptr, 0);
        if (needed < 0)
            return last_os_failure();
        list.assign(std::size_t(needed) + 1, '\0');
    }
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\0', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            names.emplace_back(list, start, end - start);
        start = end + 1;
    }
    return names;
}

Status write_attribute(const char* path, const char* name, std::string_view value)
{
    if (::lsetxattr(path, name, value.data(), value.size(), 0) != 0)
        return last_os_failure();
    return {};
}

} // namespace vask_base
