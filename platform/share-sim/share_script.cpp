/*
 * Turns script words into ShareSteps and plays them against incoming requests.
 * ShareEndpoint::reply draws the next step, decodes the frame or notes its framing problem, and
 * logs the request. It then sends a scripted fault, a scripted refusal, an answer of the wrong
 * kind, or the service's real answer, and logs what it sent. next_step repeats the last step once
 * the script runs out.
 */
#include "platform/share-sim/share_script.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/wire/wire.hpp"

namespace vask_share_sim {

std::optional<ShareStep> parse_share_step(std::string_view text)
{
    using Kind = ShareStep::Kind;
    if (text == "answer")
        return ShareStep{Kind::Answer};
    if (text == "wrong")
        return ShareStep{Kind::Wrong};
    if (text == "delivery:pending")
        return ShareStep{Kind::DeliveryPending};
    if (text.starts_with("refuse:")) {
        // The text after the seven-character "refuse:" prefix must be a number no larger than
        // UINT32_MAX; anything else rejects the step rather than falling through to the fault
        // names.
        if (auto code = parse_number(text.substr(7), UINT32_MAX))
            return ShareStep{Kind::Refuse, *code};
        return std::nullopt;
    }
    // Fault names are tried only after every fixed word has failed to match.
    if (auto fault = parse_fault(text))
        return ShareStep{.kind = Kind::Fault, .fault = *fault};
    return std::nullopt;
}

std::string step_name(const ShareStep& step)
{
    switch (step.kind) {
    case ShareStep::Kind::Answer: return "answer";
    case ShareStep::Kind::Refuse: return fmt::format("refuse:{}", step.code);
    case ShareStep::Kind::Wrong: return "wrong";
    case ShareStep::Kind::DeliveryPending: return "delivery:pending";
    case ShareStep::Kind::Fault: return std::string(fault_name(step.fault));
    }
    return "?";
}

ShareEndpoint::ShareEndpoint(ShareService& service, std::vector<ShareStep> script)
    : m_service(service), m_script(std::move(script))
{
}

// The index is clamped to the last step while m_next keeps counting: with two steps, the third
// call reads index min(2, 1) = 1. An empty script yields the default step, Answer.
ShareStep ShareEndpoint::next_step()
{
    if (m_script.empty())
        return ShareStep{};
    const auto& step = m_script[std::min(m_next, m_script.size() - 1)];
    ++m_next;
    return step;
}

// Only makes up fresh ids or a link; no grant is added to any record and nothing is published. The
// made-up grant leaves recipient at its default and delivery at Delivered.
ShareResponse ShareEndpoint::wrong_answer(const ShareRequest& request)
{
    const auto* link = std::get_if<CreateLink>(&request);
    if (!link)
        return LinkCreated{m_service.new_link()};
    return GrantCreated{.grant_id = m_service.new_uuid(),
                        .record_id = link->record_id,
                        .delivery_id = m_service.new_uuid(),
                        .permission = link->permission,
                        .expires_at_ms = link->expires_at_ms,
                        .granter = kGranterKey};
}

Reply ShareEndpoint::reply(const Incoming& incoming)
{
    const auto step = next_step();
    // Starts as InvalidRequest, so an empty frame is refused with that code.
    std::expected<ShareRequest, Refusal> request = std::unexpected(Refusal::InvalidRequest);
    switch (incoming.problem) {
    case Incoming::Problem::None:
        request = decode_share_request(incoming.payload);
        spdlog::info("request: {}", request ? describe(*request)
                                             : fmt::format("undecodable ({} bytes)", incoming.payload.size()));
        break;
    case Incoming::Problem::EmptyFrame:
        spdlog::info("request: a frame of length 0");
        break;
    case Incoming::Problem::FrameTooLarge:
        request = std::unexpected(Refusal::FrameTooLarge);
        spdlog::info("request: a frame declared larger than {} bytes", vask_wire::kMaxPayload);
        break;
    }

    // A scripted fault wins over everything, but the request has still been decoded and logged
    // above.
    if (step.kind == ShareStep::Kind::Fault) {
        spdlog::info("answer: {} (scripted)", fault_name(step.fault));
        return fault_reply(step.fault, share_garbage_payload());
    }
    // When the request decoded, one of the branches below always replaces the Internal
    // placeholder. A scripted refusal replaces even the refusal an undecodable or oversized frame
    // earned.
    ShareResponse response = refused(request ? Refusal::Internal : request.error());
    if (step.kind == ShareStep::Kind::Refuse)
        response = Refused{step.code};
    else if (request && step.kind == ShareStep::Kind::Wrong)
        response = wrong_answer(*request);
    else if (request)
        response = m_service.answer(*request, step.kind == ShareStep::Kind::DeliveryPending ? DeliveryState::Pending
                                                                                           : DeliveryState::Delivered);
    // Every step other than Answer, DeliveryPending included, is marked as scripted.
    spdlog::info("answer: {}{}", describe(response), step.kind == ShareStep::Kind::Answer ? "" : " (scripted)");
    return frame_reply(encode_share_response(response));
}

} // namespace vask_share_sim
