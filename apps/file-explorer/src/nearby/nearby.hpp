#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "explorer/applied.hpp"
#include "nearby/channel.hpp"
#include "nearby/engine.hpp"
#include "platform/actions/invocation.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
// "Send to Nearby Device…": asks the service for the devices to offer.
struct NearbySendStart { static constexpr Places refused_in = Places::None; };
// Sends `item` (the item the picker was opened for when empty) to the device with this UUID text.
struct NearbySendTo {
    std::string device;
    std::string item;
    std::optional<vask_actions::InvocationId> invocation;
    static constexpr Places refused_in = Places::None;
};
struct NearbyChooseDestination { std::string transfer; static constexpr Places refused_in = Places::None; };
struct NearbyAccept { std::string transfer; std::string destination; bool remember = false; static constexpr Places refused_in = Places::None; };
struct NearbyRetry { std::string transfer; static constexpr Places refused_in = Places::None; };
struct NearbyCancel { std::string transfer; static constexpr Places refused_in = Places::None; };
// Declines an incoming transfer whose offer sheet was closed.
struct NearbyDecline { std::string transfer; static constexpr Places refused_in = Places::None; };
// Opens the sheet of the transfer with this locator.
struct NearbyShowTransfer { std::string locator; static constexpr Places refused_in = Places::None; };
} // namespace action

namespace nearby {

// Sending files to nearby devices and receiving theirs: the engine's state, the sheets and menus
// that show it, and the commands that drive it.
class Feature {
public:
    using Action = std::variant<action::NearbySendStart, action::NearbySendTo, action::NearbyChooseDestination,
                                action::NearbyAccept, action::NearbyRetry, action::NearbyCancel, action::NearbyDecline,
                                action::NearbyShowTransfer>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
    // Takes the service's events and shows what they change.
    void on_sync(ExplorerContext& explorer);

    // The channel to the service; without one every request reports the service unavailable.
    void use_channel(std::unique_ptr<Channel> channel) { m_channel = std::move(channel); }
    const Engine& engine() const { return m_engine; }

private:
    Applied issued(vask_base::Result<RequestId> request, ExplorerContext& explorer, const char* notice_id);
    void react(const Reaction& reaction, ExplorerContext& explorer);
    // Opens the sheet of the next offer waiting for a decision, if any.
    void next_offer(ExplorerContext& explorer);
    void flush();

    Engine m_engine;
    std::unique_ptr<Channel> m_channel;
    std::string m_item; // what the device picker was opened for
    // The send a published command started, answered when the service answers that send.
    std::optional<RequestId> m_invoked_send;
};

} // namespace nearby
} // namespace file_explorer
