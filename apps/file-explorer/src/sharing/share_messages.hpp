#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "sharing/identity_directory.hpp"

// The messages of the workspace share service: a request per connection, one response back.
namespace file_explorer::sharing {

using Uuid16 = std::array<std::uint8_t, 16>;

inline constexpr std::uint16_t kShareProtocolVersion = 2;

enum class Permission : std::uint8_t { View = 0, Edit = 1 };

// Share with a person, delivered to the person's certified devices (sorted, no repeats, 1–32).
struct GrantToPerson {
    Uuid16 record_id{};
    PublicKey person{};
    std::vector<PublicKey> devices;
    Permission permission = Permission::View;
    std::optional<std::uint64_t> expires_at_ms;
    friend bool operator==(const GrantToPerson&, const GrantToPerson&) = default;
};

// Create a bearer link.
struct CreateLink {
    Uuid16 record_id{};
    Permission permission = Permission::View;
    std::uint64_t expires_at_ms = 0;
    std::optional<std::uint32_t> max_redemptions;
    friend bool operator==(const CreateLink&, const CreateLink&) = default;
};

struct RevokeGrant {
    Uuid16 grant_id{};
    friend bool operator==(const RevokeGrant&, const RevokeGrant&) = default;
};

using ShareRequest = std::variant<GrantToPerson, CreateLink, RevokeGrant>;

// What the explorer takes from each response variant.
struct GrantCreated {
    PublicKey recipient{};
    bool delivered = false;
    friend bool operator==(const GrantCreated&, const GrantCreated&) = default;
};
struct LinkCreated {
    std::string link;
    friend bool operator==(const LinkCreated&, const LinkCreated&) = default;
};
struct RevokeResult {
    Uuid16 grant_id{};
    bool revoked = false;
    friend bool operator==(const RevokeResult&, const RevokeResult&) = default;
};
enum class RefusalCode : std::uint8_t { UnsupportedVersion, InvalidRequest, RecordNotFound, LimitReached, FrameTooLarge, Internal };
struct Refused {
    RefusalCode code = RefusalCode::Internal;
    friend bool operator==(const Refused&, const Refused&) = default;
};

using ShareResponse = std::variant<GrantCreated, LinkCreated, RevokeResult, Refused>;

// The payload of `request` (the protocol version, then the body).
std::vector<std::uint8_t> encode_share_request(const ShareRequest& request);

// The response in `payload`, which must be read to its last byte; an error says what was wrong.
vask_base::Result<ShareResponse> decode_share_response(std::span<const std::uint8_t> payload);

// "UnsupportedVersion", "InvalidRequest", …: the name a refusal is shown with.
std::string_view refusal_name(RefusalCode code);

} // namespace file_explorer::sharing
