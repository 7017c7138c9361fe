#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"

// The messages of the received-file service: a request per connection, one response back.
namespace file_explorer {

// The received-file service's answer to a shared-file link.
struct ReceivedAdmission {
    // Where the admitted file is on this device, and whether its mount is ready.
    std::optional<std::filesystem::path> location;
    bool ready = false;
    friend bool operator==(const ReceivedAdmission&, const ReceivedAdmission&) = default;
};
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

} // namespace file_explorer
