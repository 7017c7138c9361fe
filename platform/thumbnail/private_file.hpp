#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"

namespace thumbnail {

// Writes `bytes` to `folder`/`name` so that readers see the old file or the whole new one: a
// unique temporary name in the same folder (created exclusively, mode 0600), then a rename over
// the final name. The temporary file is removed on any failure.
vask_base::Status write_private_file(const std::filesystem::path& folder, std::string_view name,
                                     std::string_view bytes);

} // namespace thumbnail
