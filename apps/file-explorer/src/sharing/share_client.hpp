#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/wire/exchange.hpp"
#include "sharing/share_messages.hpp"

// Share options as the user chooses them, and one request to the share service.
namespace file_explorer::sharing {

enum class ShareExpiry : std::uint8_t { Day, Week, Month, Never };
// The expiry's length in milliseconds; none for Never.
std::optional<std::uint64_t> expiry_duration_ms(ShareExpiry expiry);
// "files-share-choice-day", …
const char* expiry_choice_id(ShareExpiry expiry);
const char* permission_choice_id(Permission permission);

// How often a link may be used: once, up to `count` times, or not limited (grants to people).
struct ShareUses {
    enum class Kind : std::uint8_t { Unlimited, OneUse, Bounded } kind = Kind::Unlimited;
    std::uint32_t count = 0;
    friend bool operator==(const ShareUses&, const ShareUses&) = default;
};

// What a share action asks for: a person (with the devices to deliver to) or, without a person,
// a bearer link.
struct ShareOptions {
    std::optional<PublicKey> person;
    std::vector<PublicKey> devices;
    Permission permission = Permission::View;
    ShareExpiry expiry = ShareExpiry::Never;
    ShareUses uses;
    friend bool operator==(const ShareOptions&, const ShareOptions&) = default;
};

// The request `options` make for the record `record_id` at `now_ms` (milliseconds since 1970),
// or the catalogue id of the rule they break.
std::variant<ShareRequest, std::string> validate_share_options(const ShareOptions& options, const Uuid16& record_id,
                                                               std::uint64_t now_ms);

// How long a share request may take, connection to answer, before it counts as unanswered.
inline constexpr std::chrono::seconds kShareRequestTimeout{30};

// Sends `request` to the share service at `address` (a socket path, or NUL and an abstract name)
// and reads its answer, blocking until it comes or `deadline` passes. A failure's text is the
// notice the user sees: the service could not be reached, did not answer, answered malformed, or
// refused; an answer of the wrong kind for the request is a failure too.
vask_base::Result<ShareResponse> run_share_request(std::string_view address, const ShareRequest& request,
                                                   vask_wire::Deadline deadline);

} // namespace file_explorer::sharing
