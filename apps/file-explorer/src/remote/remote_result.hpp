#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "remote/remote_entry.hpp"
#include "remote/remote_failure.hpp"

namespace file_explorer {

// The account's root folder as listed.
struct RemoteListing {
    std::vector<RemoteEntry> entries;
    friend bool operator==(const RemoteListing&, const RemoteListing&) = default;
};

// A file downloaded and saved at `path`.
struct RemoteDownloaded {
    std::filesystem::path path;
    friend bool operator==(const RemoteDownloaded&, const RemoteDownloaded&) = default;
};

// An operation done, with its fixed message ("Created remote folder", …).
struct RemoteDone {
    std::string message;
    friend bool operator==(const RemoteDone&, const RemoteDone&) = default;
};

// What one remote operation hands back.
using RemoteResult = std::variant<RemoteListing, RemoteDownloaded, RemoteDone, RemoteFailure>;

} // namespace file_explorer
