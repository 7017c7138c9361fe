#pragma once

#include <string_view>

// Where the platform's nearby-transfer service lives on the session bus (its contract is
// services/so.vask.Nearby1.xml: services/ holds interfaces the app calls, interfaces/ those it
// serves). Header-only, so the stand-in service shares it without linking.
namespace vask_bus::nearby {

inline constexpr std::string_view kServiceName = "so.vask.Nearby1";
inline constexpr std::string_view kObjectPath = "/so/vask/Nearby1";
inline constexpr std::string_view kInterface = "so.vask.Nearby1";
// The stand-in's control interface, on the same object.
inline constexpr std::string_view kSimInterface = "so.vask.NearbySim1";

// The phases a TransferStatus names, in the order of their codes.
inline constexpr std::string_view kPhaseNames[] = {"queued",    "preparing", "transferring",
                                                   "completed", "failed",    "cancelled"};

} // namespace vask_bus::nearby
