/*
 * Turns the share choices a user makes into one checked request, carries it to the share service
 * over a Unix socket, and turns every way that can fail into a localized notice.
 * validate_share_options applies the link and grant rules and returns either a ShareRequest or the
 * catalogue id of the broken rule. run_share_request connects, encodes, exchanges one frame,
 * decodes, and then rejects both refusals and answers that do not fit the request. The expiry and
 * permission helpers map the menu choices to durations and message ids. No state is shared between
 * calls.
 */
#include "sharing/share_client.hpp"

#include <algorithm>
#include <limits>

#include "i18n/messages.hpp"
#include "platform/wire/wire.hpp"

namespace file_explorer::sharing {

namespace {

// The upper bound for bounded links, so a bounded link accepts 2 to 1000 uses; a single use must
// go through OneUse instead.
constexpr std::uint32_t kMaxLinkUses = 1000;
// The limit counts distinct devices, since duplicates are removed before the size is checked.
constexpr std::size_t kMaxDevices = 32;

// Clamps to the largest value instead of wrapping, so an expiry can never come out earlier than
// now; for example, max minus 10 plus one day gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

vask_base::Result<ShareResponse> refuse(std::string text) { return vask_base::failure(std::move(text)); }

// Puts the decoder's or the service's text into the catalogue message under its "error" argument.
vask_base::Result<ShareResponse> refuse_with(std::string_view id, std::string_view error)
{
    return refuse(i18n::message_with_args(id, {{"error", std::string(error)}}));
}

// The failure text for an exchange that stopped at `error.step`.
std::string exchange_failure_text(const vask_wire::ExchangeError& error)
{
    using Step = vask_wire::ExchangeStep;
    // Each step at which the exchange stopped gets its own notice; the oversized case has no error
    // text to show.
    switch (error.step) {
    case Step::Connect: return i18n::message_with_args("files-share-unavailable-error", {{"error", error.text}});
    case Step::Send: return i18n::message_with_args("files-share-request-failed", {{"error", error.text}});
    case Step::NoResponse: return i18n::message_with_args("files-share-no-response", {{"error", error.text}});
    case Step::Truncated: return i18n::message_with_args("files-share-response-truncated", {{"error", error.text}});
    case Step::Oversized: return i18n::message("files-share-response-too-large");
    }
    // Reached only when the step holds a value outside the listed enumerators.
    return i18n::message_with_args("files-share-no-response", {{"error", error.text}});
}

// Whether `response` is an answer `request` can have: a link to a link request, a grant to a
// grant, a revoke result to a revoke.
bool answers(const ShareRequest& request, const ShareResponse& response)
{
    // Anything that is neither a link nor a grant is a RevokeGrant, the third alternative of
    // ShareRequest; Refused never reaches this check.
    if (std::holds_alternative<CreateLink>(request))
        return std::holds_alternative<LinkCreated>(response);
    if (std::holds_alternative<GrantToPerson>(request))
        return std::holds_alternative<GrantCreated>(response);
    return std::holds_alternative<RevokeResult>(response);
}

} // namespace

std::optional<std::uint64_t> expiry_duration_ms(ShareExpiry expiry)
{
    switch (expiry) {
    // A day is 86'400'000 ms, a week is seven days, and a month is a fixed thirty days (30 ×
    // 86'400'000).
    case ShareExpiry::Day: return 86'400'000;
    case ShareExpiry::Week: return 604'800'000;
    case ShareExpiry::Month: return 2'592'000'000;
    case ShareExpiry::Never: return std::nullopt;
    }
    return std::nullopt;
}

const char* expiry_choice_id(ShareExpiry expiry)
{
    switch (expiry) {
    case ShareExpiry::Day: return "files-share-choice-day";
    case ShareExpiry::Week: return "files-share-choice-week";
    case ShareExpiry::Month: return "files-share-choice-month";
    case ShareExpiry::Never: return "files-share-choice-never";
    }
    return "files-share-choice-never";
}

const char* permission_choice_id(Permission permission)
{
    return permission == Permission::Edit ? "files-share-choice-edit" : "files-share-choice-view";
}

std::variant<ShareRequest, std::string> validate_share_options(const ShareOptions& options, const Uuid16& record_id,
                                                               std::uint64_t now_ms)
{
    const auto duration = expiry_duration_ms(options.expiry);
    // Never gives no expiry; every other choice gives now plus its duration, saturating.
    const std::optional<std::uint64_t> expires_at =
        duration ? std::optional(saturating_add(now_ms, *duration)) : std::nullopt;
    // Without a person this is a link: it must have no devices and an expiry, and its uses must be
    // OneUse (limit 1) or Bounded from 2 to 1000; Unlimited, Bounded 1 and Bounded 1001 are all
    // rejected.
    if (!options.person) {
        if (!options.devices.empty())
            return std::string("files-share-invalid-options");
        if (!expires_at)
            return std::string("files-share-link-needs-expiry");
        std::uint32_t limit = 0;
        if (options.uses.kind == ShareUses::Kind::OneUse)
            limit = 1;
        else if (options.uses.kind == ShareUses::Kind::Bounded && options.uses.count >= 2 &&
                 options.uses.count <= kMaxLinkUses)
            limit = options.uses.count;
        else
            return std::string("files-share-invalid-uses");
        // The computed limit becomes max_redemptions, which is always set for links built here.
        return ShareRequest(CreateLink{record_id, options.permission, *expires_at, limit});
    }
    std::vector<PublicKey> devices = options.devices;
    // Sorting and removing duplicates gives the sorted, repeat-free list that grants require; for
    // example, [B, A, B] becomes [A, B], whose size of 2 is then checked.
    std::ranges::sort(devices);
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    // A grant needs Unlimited uses and 1 to 32 distinct devices; unlike a link, it may have no
    // expiry.
    if (options.uses.kind != ShareUses::Kind::Unlimited || devices.empty() || devices.size() > kMaxDevices)
        return std::string("files-share-invalid-options");
    return ShareRequest(GrantToPerson{record_id, *options.person, std::move(devices), options.permission, expires_at});
}

vask_base::Result<ShareResponse> run_share_request(std::string_view address, const ShareRequest& request,
                                                   vask_wire::Deadline deadline)
{
    // Connecting, sending and receiving all share the same deadline, so the whole exchange is
    // bounded by it.
    auto socket = vask_wire::connect_unix(address, deadline);
    if (!socket)
        return refuse(exchange_failure_text(socket.error()));
    const auto payload = encode_share_request(request);
    // The size is checked before anything is sent.
    if (payload.size() > vask_wire::kMaxPayload)
        return refuse(i18n::message("files-share-request-too-large"));
    auto answer = vask_wire::exchange_frame(socket->get(), payload, deadline);
    if (!answer)
        return refuse(exchange_failure_text(answer.error()));
    auto response = decode_share_response(*answer);
    if (!response)
        return refuse_with("files-share-response-invalid", response.error().text);
    // A refusal decodes successfully but is still reported as a failure that names its code.
    if (const auto* refused = std::get_if<Refused>(&*response))
        return refuse(i18n::message_with_args("files-share-refused", {{"code", std::string(refusal_name(refused->code))}}));
    // This comes after the refusal check because Refused fits no request.
    if (!answers(request, *response))
        return refuse(i18n::message("files-share-wrong-response"));
    return response;
}

} // namespace file_explorer::sharing
