#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "received_shares/received_messages.hpp"

namespace file_explorer {

// A failure carries its already translated text.
struct ReceivedFailure {
    std::string text;
    friend bool operator==(const ReceivedFailure&, const ReceivedFailure&) = default;
};
using ReceivedAnswer = std::variant<ReceivedAdmission, ReceivedFailure>;

// The service names the runtime portal may hand the service's connection under, in order.
inline constexpr const char* kReceivedServiceNames[] = {"vask-fs", "fs"};
// How long start-up waits for the service's answer.
inline constexpr std::chrono::seconds kReceivedRequestTimeout{10};

// Hands `link` to the received-file service connected on `service_fd` (which stays open: the
// request works on a duplicate) and waits at most `timeout` for its answer.
ReceivedAnswer open_received_link(const std::string& link, int service_fd,
                                  std::chrono::steady_clock::duration timeout = kReceivedRequestTimeout);

// The same with the service the runtime portal passed this process.
ReceivedAnswer submit_received_link(const std::string& link);

} // namespace file_explorer
