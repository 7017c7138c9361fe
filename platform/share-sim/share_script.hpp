#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/share-sim/faults.hpp"
#include "platform/share-sim/frame_server.hpp"
#include "platform/share-sim/share_service.hpp"

namespace vask_share_sim {

// How the share service answers one request:
//   "answer"           as the service would
//   "refuse:N"         refused with code N, whatever was asked
//   "wrong"            a valid answer of the wrong kind: a link for a grant or a revocation,
//                      a grant for a link
//   "delivery:pending" as the service would, a grant to a person reporting its delivery pending
//   a fault name       see faults.hpp
struct ShareStep {
    enum class Kind { Answer, Refuse, Wrong, DeliveryPending, Fault };
    Kind kind = Kind::Answer;
    std::uint64_t code = 0; // Refuse
    Fault fault = Fault::Close;
};

std::optional<ShareStep> parse_share_step(std::string_view text);
std::string step_name(const ShareStep& step);

// The share service behind a script: each request takes the script's next step, the last step
// repeating (an empty script answers every request as the service would). Logs each request and
// its answer, one line each.
class ShareEndpoint {
public:
    ShareEndpoint(ShareService& service, std::vector<ShareStep> script);

    Reply reply(const Incoming& incoming);

private:
    ShareStep next_step();
    // The answer of the wrong kind to `request`.
    ShareResponse wrong_answer(const ShareRequest& request);

    ShareService& m_service;
    std::vector<ShareStep> m_script;
    std::size_t m_next = 0;
};

} // namespace vask_share_sim
