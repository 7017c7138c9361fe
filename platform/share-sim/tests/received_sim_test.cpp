// vask-received-sim run for real: a shell script as the application, checking what it was
// handed and writing a request written by hand on the passed socket.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "platform/share-sim/tests/sim_test_support.hpp"

namespace vask_share_sim {
namespace {

using namespace testing;

#ifdef VASK_RECEIVED_SIM
// Empty when the build does not supply the program path.
constexpr const char* kProgram = VASK_RECEIVED_SIM;
#else
constexpr const char* kProgram = "";
#endif

const std::string kLink = "https://share.vask.test/l/0123456789abcdef0123456789abcdef";
// The link request frames its bytes followed by one length byte and the link text.
const Bytes kOpenLink = framed(hex("01 00") + Bytes{std::uint8_t(kLink.size())} + Bytes(kLink.begin(), kLink.end()));
// The ids of the stand-in's admissions, and two a retry names.
const Bytes kShareId = hex("10 5e1d0001000040008000000000000001");
const Bytes kRecordId = hex("10 5e1d0002000040008000000000000002");
const Bytes kIdA = hex("10") + repeat(0xaa, 16);
const Bytes kIdB = hex("10") + repeat(0xbb, 16);
// An admission record's kind, expiry and progress, as the stand-in sends them.
const Bytes kPlainTerms = hex("00 00 00");
const Bytes kReadyAtX = hex("01 02 2f78 01");

// What the script sends: bytes for printf, each as an octal escape.
std::string printf_escaped(const Bytes& bytes)
{
    // Fixed three-digit octal escapes let any byte, zeros and quotes included, pass through the
    // single-quoted printf format unchanged.
    std::string out;
    for (auto b : bytes)
        out += fmt::format("\\{:03o}", b);
    return out;
}

std::string read_text(const std::filesystem::path& path)
{
    // A missing or unreadable file yields an empty string, which the polling loop below relies on.
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

struct AnswerCase {
    const char* answer;
    Bytes request;
    Bytes response;
    bool silent = false; // nothing comes back: the script stops waiting after a while
};

TEST(ReceivedProgram, HandsTheApplicationAConnectedSocketAndAnswersAsTold)
{
    const AnswerCase cases[] = {
        {"admitted:/x:ready", kOpenLink, framed(hex("01 00 01") + kShareId + kRecordId + kPlainTerms + kReadyAtX)},
        {"admitted:/x:starting", kOpenLink,
         framed(hex("01 00 01") + kShareId + kRecordId + kPlainTerms + hex("01 02 2f78 00"))},
        {"admitted-nopath", kOpenLink, framed(hex("01 00 01") + kShareId + kRecordId + kPlainTerms + hex("00"))},
        {"record", kOpenLink, framed(hex("01 01") + kShareId + kRecordId + kPlainTerms + hex("00"))},
        {"refuse:5", kOpenLink, framed(hex("01 02 05"))},
        {"admitted:/x:ready", framed(hex("01 01") + kIdA + kIdB), framed(hex("01 01") + kIdA + kIdB + kPlainTerms + kReadyAtX)},
        {"admitted:/x:ready", framed(hex("02 00 00")), framed(hex("01 02 00"))},
        {"admitted:/x:ready", framed(hex("01 00 01 ff")), framed(hex("01 02 01"))},
        {"zero-prefix", kOpenLink, hex("00000000")},
        {"oversized-prefix", kOpenLink, hex("00020001")},
        {"close-in-payload", kOpenLink, hex("00000064") + Bytes(10, 0)},
        {"close", kOpenLink, {}},
        {"garbage", kOpenLink, framed(hex("01 09"))},
        {"silent", kOpenLink, {}, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto out = dir / "answer";
        // The script exits 3 unless exactly one socket named vask-fs is passed to its own pid, and
        // exits 4 if fd 4 is open. It then writes the request on fd 3 and saves everything read
        // back as a run of hex digits. The pipeline's status is that of tr, so the timeout in the
        // silent case does not fail the script.
        const auto script = fmt::format(
            "[ \"$LISTEN_FDS\" = 1 ] && [ \"$LISTEN_PID\" = \"$$\" ] && [ \"$LISTEN_FDNAMES\" = vask-fs ] || exit 3\n"
            "[ -e /proc/$$/fd/4 ] && exit 4\n"
            "printf '{}' >&3\n"
            "{}od -An -v -tx1 <&3 | tr -d ' \\n' > '{}'\n",
            printf_escaped(c.request), c.silent ? "timeout 0.3 " : "", out.string());
        const auto pid = spawn({kProgram, "--answer", c.answer, "--log", (dir / "link").string(), "--", "/bin/sh",
                                "-c", script},
                               dir / "stderr");
        EXPECT_EQ(wait_exit(pid), 0) << c.answer << ": " << read_text(dir / "stderr");
        EXPECT_EQ(read_text(out), hex_of(c.response)) << c.answer;
        // The link log holds the link and a newline only for the open-link request, and stays
        // empty for every other request.
        EXPECT_EQ(read_text(dir / "link"), c.request == kOpenLink ? kLink + "\n" : "") << c.answer;
    }
}

TEST(ReceivedProgram, PassesTwoNamedSocketsAndExitsAsTheApplicationDoes)
{
    TempDir dir;
    const auto out = dir / "answer";
    const auto script = fmt::format(
        "[ \"$LISTEN_FDS\" = 2 ] && [ \"$LISTEN_FDNAMES\" = vask-fs:fs ] && [ -e /proc/$$/fd/3 ] || exit 3\n"
        "printf '{}' >&4\n"
        "od -An -v -tx1 <&4 | tr -d ' \\n' > '{}'\n"
        "exit 7\n",
        printf_escaped(kOpenLink), out.string());
    const auto pid =
        spawn({kProgram, "--name", "vask-fs", "--name", "fs", "--answer", "refuse:2", "--", "/bin/sh", "-c", script},
              dir / "stderr");
    EXPECT_EQ(wait_exit(pid), 7) << read_text(dir / "stderr");
    EXPECT_EQ(read_text(out), hex_of(framed(hex("01 02 02"))));
}

TEST(ReceivedProgram, AStopRequestReachesTheApplication)
{
    TempDir dir;
    const auto pidfile = dir / "child";
    // The application writes its pid and then waits for ever; stopping the stand-in must end it.
    const auto pid = spawn({kProgram, "--answer", "silent", "--", "/bin/sh", "-c",
                            fmt::format("echo $$ > '{}'; exec sleep 60", pidfile.string())},
                           dir / "stderr");
    std::string child;
    // Polls for up to 500 tries of 10 ms, about 5 s, until the application has written its pid.
    for (int i = 0; i < 500 && (child = read_text(pidfile)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(child.empty());
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid), 128 + SIGTERM) << read_text(dir / "stderr");
    // kill with signal 0 only checks whether the process exists; failure means the application has
    // ended.
    EXPECT_NE(::kill(std::stoi(child), 0), 0) << "the application is still running";
}

} // namespace
} // namespace vask_share_sim
