#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/share-sim/faults.hpp"
#include "platform/share-sim/frame_server.hpp"
#include "platform/share-sim/received_messages.hpp"

namespace vask_share_sim {

// How the received-file service answers:
//   "admitted:PATH:ready"     admitted, the local copy at PATH ready (PATH may hold colons)
//   "admitted:PATH:starting"  admitted, the local copy at PATH not ready yet
//   "admitted-nopath"         admitted without a local copy
//   "record"                  an admission record alone
//   "refuse:N"                refused with code N
//   a fault name              see faults.hpp
// A retry or a dismissal is answered with the record alone when the answer admits.
struct ReceivedAnswer {
    enum class Kind { Admitted, Record, Refuse, Fault };
    Kind kind = Kind::Admitted;
    std::optional<LocalCopy> local; // Admitted, Record
    std::uint64_t code = 0;         // Refuse
    Fault fault = Fault::Close;
};

std::optional<ReceivedAnswer> parse_received_answer(std::string_view text);

// The received-file service for one request: the first request gets `answer` (and its link, if
// it opens one, goes to `on_link`); any later one is left unanswered. Logs each request and its
// answer, one line each.
class ReceivedEndpoint {
public:
    ReceivedEndpoint(ReceivedAnswer answer, std::function<void(const std::string&)> on_link = {});

    Reply reply(const Incoming& incoming);
    bool has_answered() const { return m_answered; }

private:
    ReceivedResponse response_to(const ReceivedRequest& request) const;

    ReceivedAnswer m_answer;
    std::function<void(const std::string&)> m_on_link;
    bool m_answered = false;
};

} // namespace vask_share_sim
