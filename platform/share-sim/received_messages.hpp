#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/uuid.hpp"

// The received-file service's messages as the service reads and writes them. A request payload is
// the protocol version (u16, 1) then one of:
//   0 open link: the link (UTF-8 text)
//   1 retry:     two UUIDs
//   2 dismiss:   two UUIDs
// A response payload is the version then one of:
//   0 admitted:  a bool (newly admitted), then an admission record
//   1 record:    an admission record alone
//   2 refused:   the refusal code
// An admission record is: two UUIDs, the item's kind (0 or 1), option<u64> expiry in ms,
// option of (phase 0–5, u64), and option of (local path as UTF-8 text, ready bool).
namespace vask_share_sim {

inline constexpr std::uint16_t kReceivedVersion = 1;

struct OpenLink {
    std::string link;
};

// A retry or a dismissal names an admission by its two UUIDs.
struct AdmissionAction {
    enum class Kind { Retry = 1, Dismiss = 2 };
    Kind kind = Kind::Retry;
    vask_base::Uuid share_id;
    vask_base::Uuid record_id;
};

using ReceivedRequest = std::variant<OpenLink, AdmissionAction>;

enum class ReceivedRefusal : std::uint8_t {
    UnsupportedVersion = 0,
    InvalidRequest = 1,
    InvalidLink = 2,
    Collision = 3,
    NotFound = 4,
    LimitReached = 5,
    FrameTooLarge = 6,
    Internal = 7,
};

struct AdmissionProgress {
    std::uint8_t phase = 0; // 0–5
    std::uint64_t amount = 0;
};

struct LocalCopy {
    std::string path;
    bool ready = false;
};

struct AdmissionRecord {
    vask_base::Uuid share_id;
    vask_base::Uuid record_id;
    std::uint8_t item_kind = 0; // 0 or 1
    std::optional<std::uint64_t> expires_at_ms;
    std::optional<AdmissionProgress> progress;
    std::optional<LocalCopy> local;
};

struct Admitted {
    bool newly_admitted = true;
    AdmissionRecord record;
};

// Any number may be sent, so that a client's handling of codes it does not know can be tried.
struct ReceivedRefused {
    std::uint64_t code = std::uint64_t(ReceivedRefusal::Internal);
};

using ReceivedResponse = std::variant<Admitted, AdmissionRecord, ReceivedRefused>;

// The request in `payload`, or the refusal it earns (UnsupportedVersion, InvalidRequest).
std::expected<ReceivedRequest, ReceivedRefusal> decode_received_request(std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> encode_received_response(const ReceivedResponse& response);

// A payload of the right version whose body is no variant at all.
std::vector<std::uint8_t> received_garbage_payload();

// One line for the log.
std::string describe(const ReceivedRequest& request);
std::string describe(const ReceivedResponse& response);

} // namespace vask_share_sim
