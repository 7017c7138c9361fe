#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "explorer/applied.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
struct NearbySendStart { static constexpr Places refused_in = Places::None; };
struct NearbySendTo { std::string device; static constexpr Places refused_in = Places::None; };
struct NearbyChooseDestination { std::string transfer; static constexpr Places refused_in = Places::None; };
struct NearbyAccept { std::string transfer; std::filesystem::path destination; bool remember = false; static constexpr Places refused_in = Places::None; };
struct NearbyRetry { std::string transfer; static constexpr Places refused_in = Places::None; };
struct NearbyCancel { std::string transfer; static constexpr Places refused_in = Places::None; };
// Declines an incoming transfer whose destination sheet was closed.
struct NearbyDecline { std::string transfer; static constexpr Places refused_in = Places::None; };
} // namespace action

namespace nearby {

// Sending files to nearby devices and receiving theirs.
class Feature {
public:
    using Action = std::variant<action::NearbySendStart, action::NearbySendTo, action::NearbyChooseDestination,
                                action::NearbyAccept, action::NearbyRetry, action::NearbyCancel, action::NearbyDecline>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
};

} // namespace nearby
} // namespace file_explorer
