/*
 * Finds the share service address for a file by reading a bounded extended attribute on the first
 * workspace root that holds it, and accepts only an absolute socket path or an abstract name.
 */
#include "sharing/share_endpoint.hpp"

#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/xattr.hpp"

namespace file_explorer::sharing {

std::optional<std::string> share_endpoint(const std::filesystem::path& file, const std::vector<std::filesystem::path>& roots)
{
    for (const auto& root : roots) {
        if (!path_starts_with(file, root))
            continue;
        // Read from the root itself, never from the file: a file cannot redirect its own requests.
        auto value = vask_base::read_attribute(root.c_str(), kShareControlAttribute, kShareControlBound);
        // A missing or unreadable attribute ends the search; later roots that also hold the file
        // are not tried.
        if (!value || !*value)
            return std::nullopt;
        const std::string& address = **value;
        if (address.empty() || !vask_base::is_valid_utf8(address))
            return std::nullopt;
        // A lone NUL byte does not count as abstract and, since it does not start with '/', is
        // rejected.
        const bool abstract = address.front() == '\0' && address.size() > 1;
        if (!abstract && address.front() != '/')
            return std::nullopt;
        return address;
    }
    return std::nullopt;
}

} // namespace file_explorer::sharing
