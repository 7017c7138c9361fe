/*
 * Checks for a directory with stat, which follows symbolic links, and trims trailing slashes from
 * a path view.
 */
#include "platform/base/fs.hpp"

#include <sys/stat.h>

namespace vask_base {

bool directory_exists(const std::filesystem::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view without_trailing_slashes(std::string_view path)
{
    // Stopping at size one keeps "/" unchanged, while "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace vask_base
