// vask-nearby-sim: a stand-in for the platform's nearby-transfer service, for tests and the
// demonstration. It owns so.vask.Nearby1 on the session bus (or the bus given with --bus) and
// answers as the service would (see nearby_service.hpp); with --raise-offer it asks a running
// one to raise an offer and exits. SIGTERM or SIGINT stops it cleanly.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <sdbus-c++/sdbus-c++.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/bus/nearby_names.hpp"
#include "platform/nearby-sim/nearby_service.hpp"
#include "platform/nearby-sim/sim_options.hpp"

namespace {

namespace names = vask_bus::nearby;
using vask_nearby_sim::Clock;

int s_stop_fd = -1;

void on_stop_signal(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(s_stop_fd, &one, sizeof one);
}

void handle_stop_signals(int stop_fd)
{
    s_stop_fd = stop_fd;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<sdbus::IConnection> open_bus(const vask_nearby_sim::SimOptions& options)
{
    return options.bus_address ? sdbus::createSessionBusConnectionWithAddress(*options.bus_address)
                               : sdbus::createSessionBusConnection();
}

int raise_offer(const vask_nearby_sim::SimOptions& options)
{
    try {
        auto connection = open_bus(options);
        auto proxy = sdbus::createProxy(*connection, std::string(names::kServiceName),
                                        std::string(names::kObjectPath));
        std::string transfer;
        const auto& offer = *options.raise_offer;
        proxy->callMethod("RaiseOffer")
            .onInterface(std::string(names::kSimInterface))
            .withTimeout(std::chrono::seconds(10))
            .withArguments(offer.sender_label, offer.item_name, offer.size)
            .storeResultsTo(transfer);
        fmt::print("{}\n", transfer);
        return 0;
    } catch (const sdbus::Error& error) {
        spdlog::error("could not raise the offer: {}", error.getMessage());
        return 1;
    }
}

// Serves requests and runs transfer steps until a stop signal arrives.
int serve(const vask_nearby_sim::SimOptions& options)
{
    const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    handle_stop_signals(stop_fd);
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = open_bus(options);
        connection->requestName(std::string(names::kServiceName));
    } catch (const sdbus::Error& error) {
        spdlog::error("cannot serve {}: {}", names::kServiceName, error.getMessage());
        return 1;
    }
    vask_nearby_sim::NearbyService service(*connection, options);
    service.publish();
    spdlog::info("serving {} with {} devices, sends into {}", names::kServiceName, options.devices.size(),
                 options.out.string());
    for (;;) {
        const auto poll_data = connection->getEventLoopPollData();
        auto wait_until = service.next_due();
        if (poll_data.timeout_usec != UINT64_MAX) {
            const Clock::time_point bus_due{std::chrono::microseconds(poll_data.timeout_usec)};
            wait_until = wait_until ? std::min(*wait_until, bus_due) : bus_due;
        }
        int timeout_ms = -1;
        if (wait_until) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*wait_until - Clock::now()).count();
            timeout_ms = int(std::clamp<std::int64_t>(left, 0, 60'000));
        }
        pollfd fds[2] = {{poll_data.fd, short(poll_data.events), 0}, {stop_fd, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            spdlog::info("stopping");
            break;
        }
        try {
            while (connection->processPendingRequest()) {
            }
        } catch (const sdbus::Error& error) {
            spdlog::error("the bus connection failed: {}", error.getMessage());
            return 1;
        }
        service.run_due(Clock::now());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("vask_nearby_sim"));
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = vask_nearby_sim::parse_sim_options(arguments);
    if (!options) {
        fmt::print(stderr, "vask-nearby-sim: {}\n{}", options.error().text, vask_nearby_sim::sim_usage());
        return 2;
    }
    if (options->help) {
        fmt::print("{}", vask_nearby_sim::sim_usage());
        return 0;
    }
    if (options->raise_offer)
        return raise_offer(*options);
    return serve(*options);
}
