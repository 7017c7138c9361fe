/*
 * Tests the client side of a one-frame exchange over a Unix socket. `ask` connects and sends one
 * framed request under a single deadline. Each test starts a OneShotService whose handler gets the
 * request payload and the connected descriptor, and writes raw bytes back. That lets every answer,
 * well formed or broken, be scripted byte by byte. Failures are checked by the ExchangeStep they
 * report rather than by their text, except for one OS message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/wire/exchange.hpp"
#include "platform/wire/testing/one_shot_service.hpp"
#include "platform/wire/wire.hpp"

namespace vask_wire {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using testing::OneShotService;

// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that would
// end the test process. The ASSERT inside this void helper returns only from the helper.
void send_all(int fd, const Bytes& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

// The process id is appended so that two runs of the test binary at once do not bind the same
// path.
std::string socket_path(const char* name) { return (std::filesystem::temp_directory_path() / name).string() + std::to_string(::getpid()); }

std::expected<Bytes, ExchangeError> ask(const std::string& address, Bytes request, std::chrono::milliseconds within = 5s)
{
    // One deadline covers both connecting and the exchange, so time spent connecting shortens the
    // wait left for the answer.
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto fd = connect_unix(address, deadline);
    if (!fd)
        return std::unexpected(fd.error());
    return exchange_frame(fd->get(), request, deadline);
}

TEST(Exchange, OneFrameEachWayOverAPathAndAnAbstractName)
{
    // The second address begins with a NUL byte, a Linux abstract socket name with no file behind
    // it. It is built with the explicit length 16 (the NUL plus 15 characters) because a plain C
    // string would end at that NUL.
    for (std::string address : {socket_path("wire-exchange-"), std::string("\0vask-wire-test-", 16) + std::to_string(::getpid())}) {
        Bytes seen;
        {
            OneShotService service(address, [&](int fd, const Bytes& request) {
                seen = request;
                // The prefix 0,0,0,2 declares two payload bytes, so the client should return
                // exactly BE EF.
                send_all(fd, {0, 0, 0, 2, 0xBE, 0xEF});
            });
            auto answer = ask(address, {1, 2, 3});
            ASSERT_TRUE(answer) << answer.error().text;
            EXPECT_EQ(*answer, (Bytes{0xBE, 0xEF}));
        }
        EXPECT_EQ(seen, (Bytes{1, 2, 3}));
    }
}

TEST(Exchange, EveryWayAServiceFailsEndsAtItsStep)
{
    struct Case {
        const char* what;
        Bytes answer;
        bool hang;
        ExchangeStep step;
    };
    // The prefix {0,2,0,1} is 131073, one more than kMaxPayload. A zero length is reported as
    // Oversized as well, and a service that closes partway through the prefix counts as no
    // response.
    const Case cases[] = {
        {"closes at once", {}, false, ExchangeStep::NoResponse},
        {"half a prefix", {0, 0}, false, ExchangeStep::NoResponse},
        {"closes inside the payload", {0, 0, 0, 5, 1, 2}, false, ExchangeStep::Truncated},
        {"a zero length", {0, 0, 0, 0}, false, ExchangeStep::Oversized},
        {"one byte over the bound", {0, 2, 0, 1}, false, ExchangeStep::Oversized},
        {"never answers", {}, true, ExchangeStep::NoResponse},
        {"stops answering inside the payload", {0, 0, 0, 5, 1}, true, ExchangeStep::NoResponse},
    };
    for (const auto& c : cases) {
        const std::string address = socket_path("wire-fail-");
        // Lets a hanging handler return once `ask` has given up, so the service can end before the
        // next case.
        std::atomic<bool> release = false;
        OneShotService service(address, [&](int fd, const Bytes&) {
            if (!c.answer.empty())
                send_all(fd, c.answer);
            while (c.hang && !release)
                std::this_thread::sleep_for(5ms);
        });
        // Only a service that hangs should meet the deadline, even on a loaded machine.
        auto answer = ask(address, {7}, c.hang ? 300ms : 20s);
        release = true;
        ASSERT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.error().step, c.step) << c.what << ": " << answer.error().text;
    }
}

TEST(Exchange, UnreachableAndOversizedRequestsFailBeforeAnyAnswer)
{
    auto missing = ask(socket_path("wire-missing-"), {1});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, ExchangeStep::Connect);
    // The connect error text carries the OS message and its errno, here ENOENT.
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    // A path of 201 bytes does not fit in sun_path (108 bytes on Linux), so connecting fails
    // before any socket is reached.
    EXPECT_EQ(ask("/" + std::string(200, 'x'), {1}).error().step, ExchangeStep::Connect) << "too long for an address";

    const std::string address = socket_path("wire-big-");
    OneShotService service(address, [](int, const Bytes&) {});
    // Such a request cannot be framed, so the failure is reported at the Send step and the handler
    // never sees it.
    auto big = ask(address, Bytes(kMaxPayload + 1, 1));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().step, ExchangeStep::Send);
}

} // namespace
} // namespace vask_wire
