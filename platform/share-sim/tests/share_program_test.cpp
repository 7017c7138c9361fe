// vask-share-sim run for real: requests written by hand on its socket, answers read byte by byte,
// projections read from the served folder's attributes.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/share-sim/tests/sim_test_support.hpp"

namespace vask_share_sim {
namespace {

using namespace testing;

#ifdef VASK_SHARE_SIM
// Path of the program under test, from the build's VASK_SHARE_SIM definition; without it the path
// is empty and spawning it fails.
constexpr const char* kProgram = VASK_SHARE_SIM;
#else
constexpr const char* kProgram = "";
#endif

// An id the program holds no grant for; revoking it is answered with refusal code 2.
const vask_base::Uuid kRecord = *vask_base::Uuid::parse("11111111-2222-4333-8444-555555555555");
const vask_base::Uuid kUnknown = *vask_base::Uuid::parse("33333333-2222-4333-8444-555555555555");

// The 32 bytes 0xA0..0xBF that every grant answer must carry as its granter key.
Bytes granter_key()
{
    Bytes key;
    for (std::uint8_t i = 0; i < 32; ++i)
        key.push_back(0xA0 + i);
    return key;
}

// Requests as a client writes them, framed.
const Bytes kGrantRequest =
    framed(hex("02 00") + uuid_field(kRecord) + repeat(7) + hex("02") + repeat(8) + repeat(9) + hex("01 00"));
// View, expiry 128 ms, at most 5 redemptions; the expiry is already past when the projection is
// written, so this link shows as expired.
const Bytes kLinkRequest = framed(hex("02 01") + uuid_field(kRecord) + hex("00 8001 01 05"));
const Bytes kUnknownRevokeRequest = framed(hex("02 02") + uuid_field(kUnknown));
const Bytes kZeros16 = Bytes(16, 0);

// A grant-created answer with its random UUIDs (grant, delivery) zeroed.
Bytes grant_answer(const Bytes& recipient_and_terms, std::uint8_t delivery)
{
    // Payload "02 00 10", then the grant id (payload bytes 3..18), the record field, "10" and the
    // delivery id (bytes 37..52); these are the offsets blanked() zeroes.
    const Bytes body = hex("02 00 10") + kZeros16 + uuid_field(kRecord) + hex("10") + kZeros16 + recipient_and_terms;
    // The last byte is the delivery state: 1 under a plain answer and 0 under delivery:pending.
    return framed(body + granter_key() + Bytes{delivery});
}
// Recipient of 7s, Edit, no expiry: the terms of kGrantRequest echoed back.
const Bytes kGrantAnswerTerms = repeat(7) + hex("01 00");

// A link-created answer with its token's digits all 0.
Bytes link_answer()
{
    // The prefix has 26 characters, so the length 58 fits in a single varint byte, which the
    // one-byte length below relies on.
    const std::string link = "https://share.vask.test/l/" + std::string(32, '0');
    return framed(hex("02 01") + Bytes{std::uint8_t(link.size())} + Bytes(link.begin(), link.end()));
}

// The answer with what is random in it blanked: the grant and delivery UUIDs of a grant, the
// hexadecimal digits of a link's token (anything else in the token stays, and fails the test).
Bytes blanked(Bytes raw)
{
    // raw[4] is the payload's first byte, the version; short answers and any other version are
    // left as they are.
    if (raw.size() < 6 || raw[4] != 2)
        return raw;
    constexpr std::size_t kPayload = 4;
    // raw[5] is the variant. The size check ensures both ids are present before bytes up to
    // payload offset 52 are overwritten.
    if (raw[5] == 0 && raw.size() > kPayload + 53) {
        std::fill(raw.begin() + kPayload + 3, raw.begin() + kPayload + 19, 0);
        std::fill(raw.begin() + kPayload + 37, raw.begin() + kPayload + 53, 0);
    } else if (raw[5] == 1) {
        // Past the length byte and the 26-character prefix, lowercase hex digits become '0';
        // std::min keeps the start inside a short answer.
        for (auto it = raw.begin() + std::min<std::size_t>(raw.size(), kPayload + 3 + 26); it != raw.end(); ++it)
            if (vask_base::hex_digit_value(char(*it)) >= 0 && !std::isupper(*it))
                *it = '0';
    }
    return raw;
}

// vask-share-sim over a temporary folder holding one record; stopped with SIGTERM when dropped.
class ShareSim {
public:
    // Creates one file carrying the record's 16 raw id bytes as an attribute, then runs the
    // program with the folder root as its last argument. It waits up to 500 × 10 ms for the
    // socket, and the tests assert is_listening themselves.
    explicit ShareSim(std::vector<std::string> options)
    {
        std::filesystem::create_directories(m_dir / "root/docs");
        // The file must exist before its attribute can be set.
        std::ofstream(item()) << "shared";
        set_attribute(item(), "user.vask.record-id",
                      std::string_view(reinterpret_cast<const char*>(kRecord.bytes.data()), 16));
        std::vector<std::string> argv{kProgram, "--socket", socket()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(root().string());
        // The program's standard error goes to sim.log, which failures print.
        m_pid = spawn(argv, log_file());
        for (int i = 0; i < 500 && !is_listening(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    // Skipped after terminate(), which sets m_pid to -1; wait_exit kills the program if it
    // outlasts its wait.
    ~ShareSim()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            wait_exit(m_pid);
        }
    }

    // Probes by opening and at once closing a connection.
    bool is_listening() const
    {
        const int fd = connect_to(socket());
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    // Stops it with SIGTERM: its exit status.
    std::optional<int> terminate()
    {
        ::kill(m_pid, SIGTERM);
        // m_pid becomes -1 first, so the destructor does not signal a reaped pid.
        return wait_exit(std::exchange(m_pid, -1), 5s);
    }
    std::string socket() const { return (m_dir / "share.sock").string(); }
    std::filesystem::path root() const { return m_dir / "root"; }
    std::filesystem::path item() const { return m_dir / "root/docs/a.txt"; }
    std::filesystem::path log_file() const { return m_dir / "sim.log"; }
    std::string log() const
    {
        std::ostringstream text;
        text << std::ifstream(log_file()).rdbuf();
        return text.str();
    }

private:
    // Destroyed after the destructor body has stopped the program, so the folder is removed only
    // once nothing serves from it.
    TempDir m_dir;
    pid_t m_pid = -1;
};

std::size_t count_of(const std::string& text, std::string_view what)
{
    std::size_t n = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ShareProgram, AnswersEachRequestAndPublishesOnTheItem)
{
    // --announce makes the program publish its socket path on the root's share-control attribute.
    ShareSim sim({"--announce"});
    ASSERT_TRUE(sim.is_listening()) << sim.log();
    EXPECT_EQ(attribute(sim.root(), "user.vask.share-control"), sim.socket());

    const auto grant = exchange(sim.socket(), kGrantRequest);
    // The program closes the connection after one answer.
    EXPECT_TRUE(grant.closed);
    ASSERT_EQ(hex_of(blanked(grant.bytes)), hex_of(grant_answer(kGrantAnswerTerms, 1)));
    // Bytes 7..22 of the raw answer: 4 frame bytes, version, variant and the 16 length, then the
    // real grant id.
    const Bytes grant_id(grant.bytes.begin() + 7, grant.bytes.begin() + 23);

    EXPECT_EQ(hex_of(blanked(exchange(sim.socket(), kLinkRequest).bytes)), hex_of(link_answer()));

    // The same grant is revoked twice: first answered 01, then 00 since it is no longer active.
    const Bytes revoke = framed(hex("02 02 10") + grant_id);
    const std::pair<Bytes, Bytes> revocations[] = {
        {revoke, framed(hex("02 02 10") + grant_id + hex("01"))},
        {revoke, framed(hex("02 02 10") + grant_id + hex("00"))},
        {kUnknownRevokeRequest, framed(hex("02 03 02"))},
    };
    for (const auto& [request, answer] : revocations)
        EXPECT_EQ(hex_of(exchange(sim.socket(), request).bytes), hex_of(answer));

    const auto projection = attribute(sim.item(), "user.vask.share");
    ASSERT_TRUE(projection);
    const auto json = nlohmann::ordered_json::parse(*projection);
    EXPECT_EQ(json["record_id"], kRecord.text());
    // Two entries in creation order: the person grant, then the link.
    ASSERT_EQ(json["grants"].size(), 2u);
    vask_base::Uuid granted;
    std::copy(grant_id.begin(), grant_id.end(), granted.bytes.begin());
    EXPECT_EQ(json["grants"][0]["grant_id"], granted.text());
    // The recipient key is published as an array of 32 numbers.
    EXPECT_EQ(json["grants"][0]["subject"]["person"], nlohmann::ordered_json(std::vector<int>(32, 7)));
    EXPECT_EQ(json["grants"][0]["status"], "revoked");
    EXPECT_EQ(json["grants"][1]["subject"].dump(), R"({"kind":"bearer_link"})");
    EXPECT_EQ(json["grants"][1]["max_redemptions"], 5);
    EXPECT_EQ(json["grants"][1]["status"], "expired");

    const auto log = sim.log();
    // One request line and one answer line for each of the five exchanges above.
    EXPECT_EQ(count_of(log, "request: "), 5u) << log;
    EXPECT_EQ(count_of(log, "answer: "), 5u) << log;
}

struct StepCase {
    const char* step;
    Bytes request;
    // Compared after blanked(), so grant and delivery ids are zeros and token digits are '0'.
    Bytes answer; // with its random parts blanked
};

TEST(ShareProgram, ScriptStepsAnswerAsTold)
{
    // Zero recipient, View, marker 1 and expiry 128: the link request's terms placed in a grant
    // answer.
    const Bytes wrong_grant = repeat(0) + hex("00 01 8001");
    // Under "answer", "00020001" announces a 131073-byte frame and is refused with code 4, and an
    // empty frame gets code 1. The step cases show what each one puts on the wire: nothing but a
    // zero or oversized prefix, a prefix of 100 with only 10 bytes sent, nothing at all, or an
    // unknown variant. Every case expects the connection closed.
    const StepCase cases[] = {
        {"answer", kGrantRequest, grant_answer(kGrantAnswerTerms, 1)},
        {"answer", hex("00020001"), framed(hex("02 03 04"))},
        {"answer", hex("00000000"), framed(hex("02 03 01"))},
        {"answer", framed(hex("02 02 10") + repeat(1, 16) + hex("00")), framed(hex("02 03 01"))},
        {"answer", framed(hex("01 02") + uuid_field(kUnknown)), framed(hex("02 03 00"))},
        {"delivery:pending", kGrantRequest, grant_answer(kGrantAnswerTerms, 0)},
        {"refuse:3", kGrantRequest, framed(hex("02 03 03"))},
        {"wrong", kGrantRequest, link_answer()},
        {"wrong", kLinkRequest, grant_answer(wrong_grant, 1)},
        {"wrong", kUnknownRevokeRequest, link_answer()},
        {"zero-prefix", kUnknownRevokeRequest, hex("00000000")},
        {"oversized-prefix", kUnknownRevokeRequest, hex("00020001")},
        {"close-in-payload", kUnknownRevokeRequest, hex("00000064") + Bytes(10, 0)},
        {"close", kUnknownRevokeRequest, {}},
        {"garbage", kUnknownRevokeRequest, framed(hex("02 09"))},
    };
    for (const auto& c : cases) {
        // A fresh program for each case, run with only that case's step.
        ShareSim sim({"--script", c.step});
        ASSERT_TRUE(sim.is_listening()) << c.step;
        const auto received = exchange(sim.socket(), c.request);
        EXPECT_TRUE(received.closed) << c.step;
        EXPECT_EQ(hex_of(blanked(received.bytes)), hex_of(c.answer)) << c.step;
    }
}

TEST(ShareProgram, ASilentOrIdleConnectionHoldsUpNothing)
{
    // The pid keeps concurrent test runs from sharing one abstract name.
    const std::string name = "vask-share-sim-test-" + std::to_string(::getpid());
    // The program listens both on the socket path and on the abstract name.
    ShareSim sim({"--abstract", name, "--script", "silent", "--script", "answer"});
    ASSERT_TRUE(sim.is_listening());
    const int silent = connect_to(sim.socket());
    // Opened and left without a request, to show that an idle client blocks nothing either.
    const int idle = connect_to(sim.socket());
    ASSERT_EQ(::send(silent, kUnknownRevokeRequest.data(), kUnknownRevokeRequest.size(), MSG_NOSIGNAL),
              ssize_t(kUnknownRevokeRequest.size()));
    // Within 300 ms neither an answer nor a close arrives.
    const auto nothing = receive_all(silent, 300ms);
    EXPECT_TRUE(nothing.bytes.empty());
    EXPECT_FALSE(nothing.closed) << "the silent answer keeps the connection open";

    // The next request, on the abstract address, is answered while the other two stay open.
    EXPECT_EQ(hex_of(exchange(std::string(1, '\0') + name, kUnknownRevokeRequest).bytes),
              hex_of(framed(hex("02 03 02"))));

    // SIGTERM must end it with status 0, remove the socket file and close the connection still
    // held open.
    EXPECT_EQ(sim.terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(sim.socket()));
    EXPECT_TRUE(receive_all(silent, 1s).closed);
    ::close(silent);
    ::close(idle);
}

} // namespace
} // namespace vask_share_sim
