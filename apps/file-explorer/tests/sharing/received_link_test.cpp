/*
 * Tests the received-link exchange. A link is encoded into a request and sent over a passed socket
 * descriptor. The service's framed answer is decoded strictly into an admission, a record-only
 * answer or a refusal, and each failure becomes a localized text. exchange plays the service side
 * on a thread over a socketpair. A last test covers parsing the descriptor list that the runtime
 * portal reports for a process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "i18n/messages.hpp"
#include "platform/desktop/runtime_portal.hpp"
#include "platform/wire/testing/one_shot_service.hpp"
#include "received_shares/received_link.hpp"

namespace file_explorer {
namespace {

using namespace std::chrono_literals;
using vask_wire::testing::Bytes;
using vask_wire::testing::OneShotService;

// Appends the byte vectors in the order given.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A length byte of 16 followed by 16 bytes of 0xab, which the record helper uses for each UUID.
const Bytes kUuid = concat({{16}, Bytes(16, 0xab)});
// An admission record whose `local` part is `local`: two UUIDs, state 1, no time, a reason 5 with
// a number, then the location.
Bytes record(Bytes local) { return concat({kUuid, kUuid, {1}, {0}, {1, 5, 0x80, 0x01}, local}); }
// A one-byte length followed by the raw bytes, so it only fits strings shorter than 256 bytes.
Bytes text(std::string_view s) { return concat({{std::uint8_t(s.size())}, Bytes(s.begin(), s.end())}); }

TEST(ReceivedLink, TheRequestCarriesTheLinkBytes)
{
    // Version 1, variant 0, the link as a byte string.
    EXPECT_EQ(encode_received_request("vask:l/é"), concat({{1, 0, 9}, Bytes{'v', 'a', 's', 'k', ':', 'l', '/', 0xc3, 0xa9}}));
}

TEST(ReceivedLink, ResponsesAreReadStrictly)
{
    struct Case {
        Bytes payload;
        std::optional<ReceivedResponse> expected; // none: invalid
    } cases[] = {
        {concat({{1, 0, 1}, record(concat({{1}, text("/srv/shared/a.txt"), {1}}))}),
         ReceivedResponse(ReceivedAdmission{"/srv/shared/a.txt", true})},
        {concat({{1, 0, 0}, record(concat({{1}, text("/m/b"), {0}}))}), ReceivedResponse(ReceivedAdmission{"/m/b", false})},
        {concat({{1, 0, 0}, record({0})}), ReceivedResponse(ReceivedAdmission{})},
        {concat({{1, 1}, record({0})}), ReceivedResponse(ReceivedRecordOnly{})},
        {{1, 2, 3}, ReceivedResponse(ReceivedRefusal{"Collision"})},
        {{1, 2, 8}, std::nullopt},                                                   // unknown code
        {concat({{1, 0, 2}, record({0})}), std::nullopt},                            // a boolean of 2
        {concat({{1, 0, 0}, record({0}), {0}}), std::nullopt},                       // a byte after the answer
        {concat({{1, 0, 0}, kUuid, kUuid, {2}, {0}, {0}, {0}}), std::nullopt},       // state 2
        {concat({{1, 0, 0}, kUuid, kUuid, {0}, {0}, {1, 6, 0}, {0}}), std::nullopt}, // reason 6
        {concat({{1, 0, 0}, record(concat({{1}, text("/x\xff"), {1}}))}), std::nullopt}, // a path that is not UTF-8
        {concat({{1, 0, 0}, record({1})}), std::nullopt},                            // cut off
    };
    // Decoding must succeed or fail exactly as the row expects. On success the variant index must
    // match, and then admissions and refusals are compared by content.
    for (const auto& c : cases) {
        auto decoded = decode_received_response(c.payload);
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.payload);
        if (!c.expected)
            continue;
        ASSERT_EQ(decoded->index(), c.expected->index());
        if (auto* a = std::get_if<ReceivedAdmission>(&*decoded))
            EXPECT_EQ(*a, std::get<ReceivedAdmission>(*c.expected));
        if (auto* r = std::get_if<ReceivedRefusal>(&*decoded))
            EXPECT_EQ(r->code, std::get<ReceivedRefusal>(*c.expected).code);
    }
}

// Plays the received-file service on one end of a connected pair; the explorer side gets the other.
ReceivedAnswer exchange(std::function<void(int, const Bytes&)> service, Bytes* seen = nullptr,
                        std::chrono::milliseconds timeout = 5s)
{
    // pair[1] is the service end, used by the peer thread; pair[0] is handed to
    // open_received_link.
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The thread captures by reference, which is sound because it is joined before exchange
    // returns.
    std::thread peer([&] {
        auto request = OneShotService::read_request(pair[1]);
        if (seen)
            *seen = request;
        service(pair[1], request);
        ::close(pair[1]);
    });
    auto answer = open_received_link("vask:l/1", pair[0], timeout);
    // The request worked on a duplicate: the passed descriptor is still open.
    EXPECT_GE(::fcntl(pair[0], F_GETFD), 0);
    ::shutdown(pair[0], SHUT_RDWR);
    peer.join();
    ::close(pair[0]);
    return answer;
}

TEST(ReceivedLink, EveryOutcomeBecomesAnAdmissionOrItsText)
{
    // Builds a service that writes fixed bytes, whatever it was asked.
    auto answer_with = [](Bytes raw) { return [raw](int fd, const Bytes&) { OneShotService::send_all(fd, raw); }; };
    Bytes seen;
    auto admitted = exchange(answer_with(OneShotService::framed(concat({{1, 0, 1}, record(concat({{1}, text("/m/f"), {1}}))}))), &seen);
    EXPECT_EQ(admitted, ReceivedAnswer(ReceivedAdmission{"/m/f", true}));
    // The service must have received exactly the encoded request for the link.
    EXPECT_EQ(seen, encode_received_request("vask:l/1"));

    struct Case {
        std::function<void(int, const Bytes&)> service;
        std::string text;
    } cases[] = {
        {answer_with(OneShotService::framed({1, 2, 3})),
         i18n::message_with_args("files-received-refused", {{"code", std::string("Collision")}})},
        {answer_with(OneShotService::framed(concat({{1, 1}, record({0})}))), i18n::message("files-received-wrong-response")},
        {answer_with({0, 0, 0, 0}), i18n::message("files-received-response-too-large")},
        {answer_with({0, 0, 0, 9, 1}), i18n::message("files-received-response-truncated")},
        {answer_with({}), i18n::message("files-received-no-response")},
        {answer_with(OneShotService::framed({1, 7})), i18n::message("files-received-response-invalid")},
    };
    // The rows are a framed refusal, a record-only answer where an admission is needed, raw bytes
    // whose length header is zero or longer than the bytes that follow, no bytes at all, and a
    // framed payload that fails decoding. Each must end as a failure carrying its own message.
    for (const auto& c : cases)
        EXPECT_EQ(exchange(c.service), ReceivedAnswer(ReceivedFailure{c.text}));

    // A service that never answers holds start-up only until the deadline.
    auto silent = exchange([](int fd, const Bytes&) { char b; (void)::recv(fd, &b, 1, 0); }, nullptr, 200ms);
    EXPECT_EQ(silent, ReceivedAnswer(ReceivedFailure{i18n::message("files-received-no-response")}));
}

TEST(RuntimePortal, PassedDescriptorsAreReadOnlyForTheirProcess)
{
    using vask_desktop::runtime_portal::passed_fds;
    // Reduces the descriptors to name and number pairs so they can be compared.
    auto names = [](const std::vector<vask_desktop::runtime_portal::PassedFd>& fds) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& f : fds)
            out.emplace_back(f.name, f.fd);
        return out;
    };
    using V = std::vector<std::pair<std::string, int>>;
    // Descriptors are numbered from 3 upward. Names come from the colon-separated list in order,
    // and a position with no name becomes unknown.
    EXPECT_EQ(names(passed_fds("42", "2", "fs:vask-fs", 42)), (V{{"fs", 3}, {"vask-fs", 4}}));
    EXPECT_EQ(names(passed_fds("42", "2", "fs", 42)), (V{{"fs", 3}, {"unknown", 4}}));
    EXPECT_EQ(names(passed_fds("42", "1", std::nullopt, 42)), (V{{"unknown", 3}}));
    // A pid other than our own, no pid, and a negative, non-numeric or too large count each yield
    // no descriptors.
    EXPECT_TRUE(passed_fds("41", "1", "fs", 42).empty());   // meant for another process
    EXPECT_TRUE(passed_fds(std::nullopt, "1", "fs", 42).empty());
    EXPECT_TRUE(passed_fds("42", "-1", "fs", 42).empty());
    EXPECT_TRUE(passed_fds("42", "1x", "fs", 42).empty());
    EXPECT_TRUE(passed_fds("42", "100000", "fs", 42).empty());
}

} // namespace
} // namespace file_explorer
