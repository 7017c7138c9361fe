/*
 * Parses the text form of a received-file answer and plays that answer to incoming frames.
 * ReceivedEndpoint answers at most once. The first frame is decoded, logged and, if it opens a
 * link, handed to the link callback. It is then answered with a fault or with an encoded response
 * built from the configured answer. Every later frame gets no bytes, and its connection is kept
 * open.
 */
#include "platform/share-sim/received_endpoint.hpp"

#include <spdlog/spdlog.h>

namespace vask_share_sim {

namespace {

// The ids the stand-in's admissions carry when the request names none.
constexpr vask_base::Uuid kShareId{{0x5e, 0x1d, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 1}};
constexpr vask_base::Uuid kRecordId{{0x5e, 0x1d, 0x00, 0x02, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 2}};

} // namespace

std::optional<ReceivedAnswer> parse_received_answer(std::string_view text)
{
    using Kind = ReceivedAnswer::Kind;
    if (text == "admitted-nopath")
        return ReceivedAnswer{Kind::Admitted};
    if (text == "record")
        return ReceivedAnswer{Kind::Record};
    if (text.starts_with("refuse:")) {
        if (auto code = parse_number(text.substr(7), UINT32_MAX))
            return ReceivedAnswer{.kind = Kind::Refuse, .code = *code};
        return std::nullopt;
    }
    // The state is taken after the last colon, so the path may contain colons:
    // "admitted:/a:b:ready" gives the path "/a:b", ready. A colon at position 0 means an empty
    // path and is rejected.
    if (text.starts_with("admitted:")) {
        const auto rest = text.substr(9);
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        const auto state = rest.substr(colon + 1);
        if (state != "ready" && state != "starting")
            return std::nullopt;
        return ReceivedAnswer{Kind::Admitted, LocalCopy{std::string(rest.substr(0, colon)), state == "ready"}};
    }
    // Fault names are tried only after every fixed answer and prefix.
    if (auto fault = parse_fault(text))
        return ReceivedAnswer{.kind = Kind::Fault, .fault = *fault};
    return std::nullopt;
}

ReceivedEndpoint::ReceivedEndpoint(ReceivedAnswer answer, std::function<void(const std::string&)> on_link)
    : m_answer(std::move(answer)), m_on_link(std::move(on_link))
{
}

ReceivedResponse ReceivedEndpoint::response_to(const ReceivedRequest& request) const
{
    if (m_answer.kind == ReceivedAnswer::Kind::Refuse)
        return ReceivedRefused{m_answer.code};
    // An open-link request gets the fixed ids. A retry or dismissal has its own ids echoed back
    // and, even under Admitted, gets only the bare record.
    AdmissionRecord record{.share_id = kShareId, .record_id = kRecordId, .local = m_answer.local};
    const auto* action = std::get_if<AdmissionAction>(&request);
    if (action) {
        record.share_id = action->share_id;
        record.record_id = action->record_id;
    }
    if (m_answer.kind == ReceivedAnswer::Kind::Record || action)
        return record;
    return Admitted{true, std::move(record)};
}

Reply ReceivedEndpoint::reply(const Incoming& incoming)
{
    if (m_answered) {
        spdlog::info("request: another one, left unanswered");
        return Reply{.keep_open = true};
    }
    // This is set before decoding, so even an undecodable first frame uses up the single answer.
    m_answered = true;
    // The value starts as InvalidRequest, which an empty frame keeps, since only a problem-free
    // frame is decoded.
    std::expected<ReceivedRequest, ReceivedRefusal> request = std::unexpected(ReceivedRefusal::InvalidRequest);
    if (incoming.problem == Incoming::Problem::None)
        request = decode_received_request(incoming.payload);
    else if (incoming.problem == Incoming::Problem::FrameTooLarge)
        request = std::unexpected(ReceivedRefusal::FrameTooLarge);
    spdlog::info("request: {}", request ? describe(*request) : "undecodable");
    if (request && m_on_link)
        if (const auto* open = std::get_if<OpenLink>(&*request))
            m_on_link(open->link);

    if (m_answer.kind == ReceivedAnswer::Kind::Fault) {
        spdlog::info("answer: {}", fault_name(m_answer.fault));
        return fault_reply(m_answer.fault, received_garbage_payload());
    }
    // Under a Refuse answer the reply is its code whether or not the request decoded. Under any
    // other answer, a failed decode is refused with the decode's own refusal, so a wrong version
    // gives code 0.
    ReceivedResponse response = ReceivedRefused{m_answer.code};
    if (request)
        response = response_to(*request);
    else if (m_answer.kind != ReceivedAnswer::Kind::Refuse)
        response = ReceivedRefused{std::uint64_t(request.error())};
    spdlog::info("answer: {}", describe(response));
    return frame_reply(encode_received_response(response));
}

} // namespace vask_share_sim
