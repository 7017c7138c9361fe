// vask-received-sim: plays the desktop runtime's portal that hands an application a socket
// already connected to the received-file service. It runs COMMAND with the socket passed as
// descriptor 3 (socket activation's convention, see portal_launch.hpp), answers the one request
// that arrives as --answer says, and exits with COMMAND's exit status.
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <sys/types.h>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/share-sim/frame_server.hpp"
#include "platform/share-sim/options.hpp"
#include "platform/share-sim/portal_launch.hpp"
#include "platform/share-sim/received_endpoint.hpp"

namespace {

// How long the service may still take over a request that arrived just before COMMAND ended
// (or a descriptor COMMAND's own children keep open).
constexpr std::chrono::seconds kDrainTime{2};

// The program run, to which a request to stop is passed on: a portal that is told to stop takes
// its application with it rather than leave it running.
volatile pid_t s_child = -1;

void forward_signal(int signal)
{
    if (s_child > 0)
        ::kill(s_child, signal);
}

void forward_stop_signals(pid_t child)
{
    s_child = child;
    struct sigaction action{};
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("vask_received_sim"));
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = vask_share_sim::parse_received_options(arguments);
    if (!options) {
        fmt::print(stderr, "vask-received-sim: {}\n{}", options.error().text, vask_share_sim::received_usage());
        return 2;
    }
    if (options->help) {
        fmt::print("{}", vask_share_sim::received_usage());
        return 0;
    }

    auto log_link = [&](const std::string& link) {
        if (!options->log)
            return;
        std::ofstream out(*options->log, std::ios::binary | std::ios::trunc);
        out << link << '\n';
        if (!out.flush())
            spdlog::error("cannot write {}", options->log->string());
    };
    vask_share_sim::ReceivedEndpoint endpoint(options->answer, log_link);
    vask_share_sim::FrameServer server([&](const vask_share_sim::Incoming& in) { return endpoint.reply(in); });

    auto child = vask_share_sim::launch_with_sockets(options->command, options->names);
    if (!child) {
        spdlog::error("cannot start {}: {}", options->command.front(), child.error());
        return 127;
    }
    forward_stop_signals(child->pid);
    for (auto& end : child->service_ends)
        server.adopt(std::move(end));

    // Serving ends by itself once every connection has closed, which the child's end brings.
    std::packaged_task<vask_base::Status()> serve([&] { return server.run(); });
    auto served = serve.get_future();
    std::thread serving(std::move(serve));
    const int status = vask_share_sim::wait_for_exit(child->pid);
    if (served.wait_for(kDrainTime) != std::future_status::ready)
        server.stop();
    serving.join();
    if (auto result = served.get(); !result)
        spdlog::error("serving failed: {}", result.error());
    return status;
}
