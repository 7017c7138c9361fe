/*
 * Sends a received-share link to a runtime service over a descriptor passed into the process, and
 * turns the reply into either an admission or a localised failure. submit_received_link tries the
 * names in kReceivedServiceNames in order. It stops at the first name that has a connected
 * descriptor, or the first whose descriptor was refused. open_received_link duplicates that
 * descriptor, makes the duplicate non-blocking, exchanges one frame before a deadline and decodes
 * the reply. Each error along the way becomes a ReceivedFailure built from a message id.
 */
#include "received_shares/received_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "i18n/messages.hpp"
#include "platform/base/fd.hpp"
#include "platform/desktop/runtime_portal.hpp"
#include "platform/wire/exchange.hpp"
#include "platform/wire/wire.hpp"

namespace file_explorer {

namespace {

ReceivedAnswer fail(const char* id) { return ReceivedFailure{i18n::message(id)}; }

} // namespace

ReceivedAnswer open_received_link(const std::string& link, int service_fd, std::chrono::steady_clock::duration timeout)
{
    // The deadline is fixed once, before any work, so connecting, sending and waiting for the
    // reply all share the one timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Duplicating with close-on-exec at descriptor 3 or above leaves the passed descriptor open:
    // the UniqueFd closes only the duplicate when this function returns.
    vask_base::UniqueFd fd(::fcntl(service_fd, F_DUPFD_CLOEXEC, 3));
    if (!fd.is_valid())
        return fail("files-received-fd-clone-failed");
    // The duplicate shares its file status flags with the passed descriptor, which nothing else
    // in this process reads.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return fail("files-received-fd-invalid");
    const auto payload = encode_received_request(link);
    if (payload.size() > vask_wire::kMaxPayload)
        return fail("files-received-request-too-large");
    // Only a payload within the wire limit reaches the exchange; an oversized request is refused
    // before anything is written.
    auto answer = vask_wire::exchange_frame(fd.get(), payload, deadline);
    if (!answer) {
        using Step = vask_wire::ExchangeStep;
        switch (answer.error().step) {
        // Failing to connect or to send both mean the service could not be reached, so they share
        // one message.
        case Step::Connect:
        case Step::Send: return fail("files-received-unavailable");
        case Step::NoResponse: return fail("files-received-no-response");
        case Step::Truncated: return fail("files-received-response-truncated");
        case Step::Oversized: return fail("files-received-response-too-large");
        }
    }
    auto response = decode_received_response(*answer);
    if (!response)
        return fail("files-received-response-invalid");
    // A record-only response decodes fine but is not an answer to a link request, so it is
    // reported as the wrong kind of reply.
    if (std::holds_alternative<ReceivedRecordOnly>(*response))
        return fail("files-received-wrong-response");
    if (const auto* refusal = std::get_if<ReceivedRefusal>(&*response))
        return ReceivedFailure{i18n::message_with_args("files-received-refused", {{"code", refusal->code}})};
    return std::get<ReceivedAdmission>(std::move(*response));
}

ReceivedAnswer submit_received_link(const std::string& link)
{
    for (const char* name : kReceivedServiceNames) {
        if (auto fd = vask_desktop::runtime_portal::service_fd(name))
            return open_received_link(link, *fd);
        // Something was passed under the service's name, but not a connected socket: nothing is
        // sent to whatever it is.
        if (vask_desktop::runtime_portal::service_refused(name))
            return fail("files-received-fd-invalid");
    }
    // Reached only when no name yielded a descriptor or a refusal.
    return fail("files-received-not-available");
}

} // namespace file_explorer
