#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer {

// One item of a remote folder listing, in the order the server gave it.
struct RemoteEntry {
    std::string name;                        // 1 to 255 characters
    std::optional<std::uint64_t> size;       // bytes, when the server said
    std::optional<std::string> content_type; // 1 to 255 characters
    std::optional<std::string> etag;         // 1 to 1024 characters
    std::string url;                         // absolute, at most 2048 characters; names the item later
    bool is_folder = false;

    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

} // namespace file_explorer
