#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/share-sim/received_endpoint.hpp"
#include "platform/share-sim/share_script.hpp"

// The command lines of vask-share-sim and vask-received-sim.
namespace vask_share_sim {

struct ShareSimOptions {
    std::optional<std::string> socket_path;
    std::optional<std::string> abstract_name; // without the leading NUL
    std::vector<ShareStep> script;
    bool announce = false;
    std::filesystem::path root;
    bool help = false;

    // The addresses to listen on: the path, then a NUL and the abstract name.
    std::vector<std::string> addresses() const;
};

std::string_view share_usage();
// Reads the arguments (without the program's name).
vask_base::Result<ShareSimOptions> parse_share_options(std::span<const std::string_view> arguments);

inline constexpr std::string_view kDefaultFdName = "vask-fs";
inline constexpr std::size_t kMaxFdNames = 2;

struct ReceivedSimOptions {
    std::vector<std::string> names; // default: kDefaultFdName
    ReceivedAnswer answer;          // default: admitted without a local copy
    std::optional<std::filesystem::path> log;
    std::vector<std::string> command;
    bool help = false;
};

std::string_view received_usage();
vask_base::Result<ReceivedSimOptions> parse_received_options(std::span<const std::string_view> arguments);

} // namespace vask_share_sim
