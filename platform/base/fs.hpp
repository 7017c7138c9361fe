#pragma once

#include <filesystem>
#include <string_view>

namespace vask_base {

// True when `path` names a directory, following symbolic links; false on any error.
bool directory_exists(const std::filesystem::path& path);

// `path` without trailing slashes ("a/b/" → "a/b"); "/" stays "/". The same item either way, but
// the parent of "a/b/" would be "a/b".
std::string_view without_trailing_slashes(std::string_view path);
inline std::string_view without_trailing_slashes(const std::filesystem::path& path)
{
    return without_trailing_slashes(std::string_view(path.native()));
}

} // namespace vask_base
