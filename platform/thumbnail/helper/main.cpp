// vask-preview-helper: makes previews of the files the preview service does not trust
// (pictures, PDFs, EPUBs, the bytes of a workspace file's preview attribute) and runs the
// desktop's thumbnailers, one request at a time, so that a file that hangs a decoder or eats its
// memory takes only this process down. The service starts one per worker, talks to it over
// stdin and stdout (helper_protocol.hpp) and kills it past its time limit.
//
//   vask-preview-helper [--memory-limit=BYTES] [--parent=PID]

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/thumbnail/helper/serve.hpp"
#include "platform/thumbnail/helper_protocol.hpp"

namespace {

using namespace thumbnail::helper;

enum class Read { Done, End, Failed };

// Reads exactly `size` bytes; End when the input ends before the first of them.
Read read_exact(int fd, std::uint8_t* into, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && done == 0)
            return Read::End;
        return Read::Failed;
    }
    return Read::Done;
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

template <typename Number> bool parse_number(std::string_view text, Number& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    ServeSettings settings;
    pid_t parent = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool ok = false;
        if (arg.starts_with("--memory-limit="))
            ok = parse_number(arg.substr(15), settings.memory_limit);
        else if (arg.starts_with("--parent="))
            ok = parse_number(arg.substr(9), parent);
        if (!ok) {
            std::fprintf(stderr, "usage: vask-preview-helper [--memory-limit=BYTES] [--parent=PID]\n");
            return 2;
        }
    }

    // End with the thread that started us. SIGTERM, not SIGKILL, so that a running thumbnailer
    // is cleaned up first. If that thread is gone already, nobody is waiting for us.
    if (parent > 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 1;
    }
    // Whatever a thumbnailer starts stays below us even after setsid or a double fork, so that
    // it can be found and killed when the thumbnailer's time is up.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("vask-preview-helper: cannot become a child subreaper");
        return 1;
    }
    install_stop_handlers();

    // The requests come on stdin and the answers go to stdout. Both move to descriptors of their
    // own, and stdout then points at stderr, so that a library printing to stdout can never
    // corrupt a frame.
    const int in = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(2, 1) < 0) {
        std::perror("vask-preview-helper: cannot set up its descriptors");
        return 1;
    }
    ::close(null);
    spdlog::set_default_logger(spdlog::stderr_color_mt("vask-preview-helper"));

    if (!write_all(out, hello_frame()))
        return 1;
    for (;;) {
        std::uint8_t prefix[kPrefixBytes];
        const Read got = read_exact(in, prefix, sizeof prefix);
        if (got == Read::End)
            return 0; // the service closed its end
        if (got == Read::Failed)
            return 1;
        auto length = payload_length(std::span<const std::uint8_t, kPrefixBytes>(prefix), kMaxRequestPayload);
        if (!length) {
            spdlog::error("{}", length.error().text);
            return 2;
        }
        std::vector<std::uint8_t> payload(*length);
        if (read_exact(in, payload.data(), payload.size()) != Read::Done)
            return 1;
        auto request = parse_request(payload);
        const Answer answer = request ? serve(*request, settings)
                                      : Answer{.image = std::unexpected(request.error()), .tried = false};
        if (!write_all(out, answer_frame(answer)))
            return 1;
    }
}
