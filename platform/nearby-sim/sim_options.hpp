#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/uuid.hpp"

// The command line of vask-nearby-sim, the stand-in of the platform's nearby-transfer service.
namespace vask_nearby_sim {

// One of the user's other devices a send can go to.
struct SimDevice {
    vask_base::Uuid id;
    std::string label;
    friend bool operator==(const SimDevice&, const SimDevice&) = default;
};

// A folder approved for saving incoming items.
struct SimDestination {
    std::string id;
    std::string label;
    std::filesystem::path path;
    friend bool operator==(const SimDestination&, const SimDestination&) = default;
};

// How the next send fails, if it does.
enum class FailMode : std::uint8_t { None, Retryable, Fatal };

// `--raise-offer NAME SIZE`: ask the running sim to raise an offer, then exit.
struct RaiseOfferCommand {
    std::string item_name;
    std::uint64_t size = 0;
    std::string sender_label;
};

struct SimOptions {
    std::optional<std::string> bus_address; // else DBUS_SESSION_BUS_ADDRESS
    std::vector<SimDevice> devices;
    std::filesystem::path out;              // each device receives into out/<label>/
    std::uint64_t chunk_bytes = 64 * 1024;  // copied per progress step
    std::chrono::milliseconds interval{20}; // between progress steps
    FailMode fail_next = FailMode::None;
    std::vector<SimDestination> destinations;
    std::optional<RaiseOfferCommand> raise_offer;
    bool help = false;
};

// The devices listed when no --device is given.
std::vector<SimDevice> default_devices();

vask_base::Result<SimOptions> parse_sim_options(std::span<const std::string_view> arguments);
std::string sim_usage();

// A label or name as one file name: '/' and NUL become '_', "", "." and ".." become "_".
std::string file_name_for(std::string_view label);

} // namespace vask_nearby_sim
