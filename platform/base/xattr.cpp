#include "platform/base/xattr.hpp"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

#include "platform/base/os_error.hpp"

namespace vask_base {

namespace {

// Makes `buffer` at least `size` bytes long. Its old bytes are about to be overwritten by the
// system, so a new buffer is not filled first.
void ensure_size(std::string& buffer, std::size_t size)
{
    if (buffer.size() < size)
        buffer.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

} // namespace

namespace {

// One bounded read through `get` (lgetxattr of a path or fgetxattr of a descriptor).
template <typename Get>
Result<std::optional<std::string_view>> read_bounded(Get get, std::size_t bound, std::string& buffer)
{
    ensure_size(buffer, bound + 1);
    // Exactly bound + 1 bytes are offered, whatever the buffer holds: the system then says
    // ERANGE for every value too large, without its length being asked.
    ssize_t n = get(buffer.data(), bound + 1);
    if (n < 0) {
        if (errno == ENODATA)
            return std::optional<std::string_view>{};
        if (errno == ERANGE) // larger than bound + 1: too large whatever it holds
            return failure("the attribute is larger than its bound", ErrorKind::InvalidData);
        return last_os_failure();
    }
    if (std::size_t(n) > bound)
        return failure("the attribute is larger than its bound", ErrorKind::InvalidData);
    return std::optional<std::string_view>(std::string_view(buffer.data(), std::size_t(n)));
}

Result<std::optional<std::string>> owned(Result<std::optional<std::string_view>> value, std::string buffer)
{
    if (!value)
        return std::unexpected(std::move(value.error()));
    if (!*value)
        return std::optional<std::string>{};
    buffer.resize((*value)->size());
    return std::optional<std::string>(std::move(buffer));
}

} // namespace

Result<std::optional<std::string_view>> read_attribute_into(const char* path, const char* name, std::size_t bound,
                                                            std::string& buffer)
{
    return read_bounded([&](char* into, std::size_t size) { return ::lgetxattr(path, name, into, size); }, bound, buffer);
}

Result<std::optional<std::string>> read_fd_attribute(int fd, const char* name, std::size_t bound)
{
    std::string buffer;
    auto value = read_bounded([&](char* into, std::size_t size) { return ::fgetxattr(fd, name, into, size); }, bound, buffer);
    return owned(std::move(value), std::move(buffer));
}

Status write_fd_attribute(int fd, const char* name, std::string_view value)
{
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
        return last_os_failure();
    return {};
}

Result<std::optional<std::string>> read_attribute(const char* path, const char* name, std::size_t bound)
{
    std::string buffer;
    auto value = read_attribute_into(path, name, bound, buffer);
    return owned(std::move(value), std::move(buffer));
}

Result<std::string_view> attribute_name_list(const char* path, std::string& buffer)
{
    // Most items carry a handful of names; one call with a small buffer usually does.
    ensure_size(buffer, 1024);
    for (;;) {
        ssize_t n = ::llistxattr(path, buffer.data(), buffer.size());
        if (n >= 0)
            return std::string_view(buffer.data(), std::size_t(n));
        if (errno != ERANGE)
            return last_os_failure();
        ssize_t needed = ::llistxattr(path, nullptr, 0);
        if (needed < 0)
            return last_os_failure();
        ensure_size(buffer, std::size_t(needed) + 1);
    }
}

bool lists_attribute(std::string_view list, std::string_view name)
{
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\0', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == name)
            return true;
        start = end + 1;
    }
    return false;
}

Result<std::vector<std::string>> attribute_names(const char* path)
{
    std::string buffer;
    auto list = attribute_name_list(path, buffer);
    if (!list)
        return std::unexpected(std::move(list.error()));
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list->size();) {
        std::size_t end = list->find('\0', start);
        if (end == std::string_view::npos)
            end = list->size();
        if (end > start)
            names.emplace_back(list->substr(start, end - start));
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
