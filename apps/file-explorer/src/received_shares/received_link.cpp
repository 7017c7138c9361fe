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

constexpr std::uint16_t kReceivedProtocolVersion = 1;
constexpr const char* kRefusalNames[] = {"UnsupportedVersion", "InvalidRequest", "InvalidLink", "Collision",
                                         "NotFound",           "LimitReached",   "FrameTooLarge", "Internal"};

vask_base::Result<ReceivedResponse> invalid(const char* why)
{
    return vask_base::failure(why, vask_base::ErrorKind::InvalidData);
}

// The admission record: its identifier, state, times and where the file is; only the last is kept.
bool read_admission_record(vask_wire::Reader& r, ReceivedAdmission& out)
{
    std::array<std::uint8_t, 16> first{}, second{};
    std::uint32_t state = 0, reason = 0;
    std::uint64_t number = 0;
    bool present = false;
    if (!r.uuid(first) || !r.uuid(second) || !r.variant(state, 2))
        return false;
    if (!r.option(present) || (present && !r.u64(number)))
        return false;
    if (!r.option(present) || (present && (!r.variant(reason, 6) || !r.u64(number))))
        return false;
    if (!r.option(present))
        return false;
    if (present) {
        std::string local;
        if (!r.text(local) || !r.boolean(out.ready))
            return false;
        out.location = std::filesystem::path(local);
    }
    return true;
}

ReceivedAnswer fail(const char* id) { return ReceivedFailure{i18n::message(id)}; }

} // namespace

std::vector<std::uint8_t> encode_received_request(const std::string& link)
{
    vask_wire::Writer w;
    w.varint(kReceivedProtocolVersion);
    w.varint(0);
    w.bytes(std::span(reinterpret_cast<const std::uint8_t*>(link.data()), link.size()));
    return w.take();
}

vask_base::Result<ReceivedResponse> decode_received_response(std::span<const std::uint8_t> payload)
{
    vask_wire::Reader r(payload);
    std::uint16_t version = 0;
    std::uint32_t variant = 0;
    if (!r.u16(version) || !r.variant(variant, 3))
        return invalid("the response does not start with a version and a known answer");
    ReceivedResponse response;
    if (variant == 0) {
        bool flag = false;
        ReceivedAdmission admission;
        if (!r.boolean(flag) || !read_admission_record(r, admission))
            return invalid("the admission is malformed");
        response = std::move(admission);
    } else if (variant == 1) {
        ReceivedAdmission ignored;
        if (!read_admission_record(r, ignored))
            return invalid("the admission record is malformed");
        response = ReceivedRecordOnly{};
    } else {
        std::uint32_t code = 0;
        if (!r.variant(code, std::size(kRefusalNames)))
            return invalid("the refusal has an unknown code");
        response = ReceivedRefusal{kRefusalNames[code]};
    }
    if (!r.finish())
        return invalid("the response has bytes after its answer");
    return response;
}

ReceivedAnswer open_received_link(const std::string& link, int service_fd, std::chrono::steady_clock::duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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
    auto answer = vask_wire::exchange_frame(fd.get(), payload, deadline);
    if (!answer) {
        using Step = vask_wire::ExchangeStep;
        switch (answer.error().step) {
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
    if (std::holds_alternative<ReceivedRecordOnly>(*response))
        return fail("files-received-wrong-response");
    if (const auto* refusal = std::get_if<ReceivedRefusal>(&*response))
        return ReceivedFailure{i18n::message_with_args("files-received-refused", {{"code", refusal->code}})};
    return std::get<ReceivedAdmission>(std::move(*response));
}

ReceivedAnswer submit_received_link(const std::string& link)
{
    for (const char* name : kReceivedServiceNames)
        if (auto fd = vask_desktop::runtime_portal::service_fd(name))
            return open_received_link(link, *fd);
    return fail("files-received-not-available");
}

} // namespace file_explorer
