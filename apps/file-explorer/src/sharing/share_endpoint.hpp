#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::sharing {

inline constexpr const char* kShareControlAttribute = "user.vask.share-control";
inline constexpr std::size_t kShareControlBound = 4096;

// The address of the share service for `file`: the value of kShareControlAttribute on the
// workspace root that holds the file (the first of `roots` that does). The value is an absolute
// socket path, or a NUL byte then a name in the abstract namespace; none when the file lies in no
// root or the value is missing, empty, too long, not UTF-8 or a relative path.
std::optional<std::string> share_endpoint(const std::filesystem::path& file, const std::vector<std::filesystem::path>& roots);

} // namespace file_explorer::sharing
