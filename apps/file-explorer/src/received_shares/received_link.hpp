#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"

namespace file_explorer {

// The received-file service's answer to a shared-file link.
struct ReceivedAdmission {
    // Where the admitted file is on this device, and whether its mount is ready.
    std::optional<std::filesystem::path> location;
    bool ready = false;
    friend bool operator==(const ReceivedAdmission&, const ReceivedAdmission&) = default;
};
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

// The request payload that opens `link`.
std::vector<std::uint8_t> encode_received_request(const std::string& link);

// What a response payload says: an admission, an admission record alone (not an answer to an
// open request), or a refusal with its code's name.
struct ReceivedRecordOnly {};
struct ReceivedRefusal {
    std::string code;
};
using ReceivedResponse = std::variant<ReceivedAdmission, ReceivedRecordOnly, ReceivedRefusal>;
vask_base::Result<ReceivedResponse> decode_received_response(std::span<const std::uint8_t> payload);

// Hands `link` to the received-file service connected on `service_fd` (which stays open: the
// request works on a duplicate) and waits at most `timeout` for its answer.
ReceivedAnswer open_received_link(const std::string& link, int service_fd,
                                  std::chrono::steady_clock::duration timeout = kReceivedRequestTimeout);

// The same with the service the runtime portal passed this process.
ReceivedAnswer submit_received_link(const std::string& link);

} // namespace file_explorer
