#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vask_base {

// The byte path a "file:" URI names. Accepts "file:///p" and "file://localhost/p"; every
// percent-escape is decoded to its byte, so names that are not UTF-8 arrive exactly. Refuses
// other schemes, other hosts, bad escapes, an escaped NUL or "/", and an empty path.
Result<std::filesystem::path> path_from_file_uri(std::string_view uri);

// The "file://" URI of an absolute path: unreserved bytes and "/" stay, every other byte is
// percent-escaped, so `path_from_file_uri` gives the path back byte for byte.
std::string file_uri_from_path(const std::filesystem::path& path);

} // namespace vask_base
