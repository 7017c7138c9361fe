#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/uuid.hpp"

// The share service's messages as the service reads and writes them. A request payload is the
// protocol version (u16, 2) then one of:
//   0 grant to person: record UUID, person key, devices (1–32 keys, ascending, no repeats),
//                      permission, option<u64> expiry in ms
//   1 create link:     record UUID, permission, u64 expiry in ms, option<u32> most redemptions
//   2 revoke:          grant UUID
// A response payload is the version then one of:
//   0 grant created:   grant UUID, record UUID, delivery UUID, recipient key, permission,
//                      option<u64> expiry, granter key, delivery state
//   1 link created:    the link text
//   2 revoke result:   grant UUID, whether it was revoked now
//   3 refused:         the refusal code
namespace vask_share_sim {

using vask_base::Uuid;
using Key = std::array<std::uint8_t, 32>;

inline constexpr std::uint16_t kShareVersion = 2;
inline constexpr std::size_t kMaxDevices = 32;

enum class Permission : std::uint8_t { View = 0, Edit = 1 };

struct GrantToPerson {
    Uuid record_id;
    Key person{};
    std::vector<Key> devices;
    Permission permission = Permission::View;
    std::optional<std::uint64_t> expires_at_ms;
};

struct CreateLink {
    Uuid record_id;
    Permission permission = Permission::View;
    std::uint64_t expires_at_ms = 0;
    std::optional<std::uint32_t> max_redemptions;
};

struct RevokeGrant {
    Uuid grant_id;
};

using ShareRequest = std::variant<GrantToPerson, CreateLink, RevokeGrant>;

// The codes of a refusal.
enum class Refusal : std::uint8_t {
    UnsupportedVersion = 0,
    InvalidRequest = 1,
    RecordNotFound = 2,
    LimitReached = 3,
    FrameTooLarge = 4,
    Internal = 5,
};

enum class DeliveryState : std::uint8_t { Pending = 0, Delivered = 1 };

struct GrantCreated {
    Uuid grant_id;
    Uuid record_id;
    Uuid delivery_id;
    Key recipient{};
    Permission permission = Permission::View;
    std::optional<std::uint64_t> expires_at_ms;
    Key granter{};
    DeliveryState delivery = DeliveryState::Delivered;
};

struct LinkCreated {
    std::string link;
};

struct RevokeResult {
    Uuid grant_id;
    bool revoked = false;
};

// Any number may be sent, so that a client's handling of codes it does not know can be tried.
struct Refused {
    std::uint64_t code = std::uint64_t(Refusal::Internal);
};

using ShareResponse = std::variant<GrantCreated, LinkCreated, RevokeResult, Refused>;

inline Refused refused(Refusal code) { return Refused{std::uint64_t(code)}; }

// The request in `payload`, or the refusal it earns: UnsupportedVersion for another version,
// InvalidRequest for anything that does not decode to its last byte or breaks the device rules.
std::expected<ShareRequest, Refusal> decode_share_request(std::span<const std::uint8_t> payload);

// The payload of `response`.
std::vector<std::uint8_t> encode_share_response(const ShareResponse& response);

// A payload of the right version whose body is no variant at all.
std::vector<std::uint8_t> share_garbage_payload();

// One line for the log.
std::string describe(const ShareRequest& request);
std::string describe(const ShareResponse& response);
std::string_view refusal_name(std::uint64_t code);

} // namespace vask_share_sim
