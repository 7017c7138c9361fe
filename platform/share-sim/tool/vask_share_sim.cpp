// vask-share-sim: a stand-in for the platform's share service, for tests and the demonstration.
// It serves the records found below ROOT (see xattr_share_store.hpp) on one or more Unix
// sockets, one request per connection, answering as the service would or as its script says
// (share_script.hpp). SIGTERM or SIGINT stops it cleanly.
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/base/fs.hpp"
#include "platform/share-sim/frame_server.hpp"
#include "platform/share-sim/options.hpp"
#include "platform/share-sim/share_script.hpp"
#include "platform/share-sim/xattr_share_store.hpp"

namespace {

int s_stop_fd = -1;

void on_stop_signal(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(s_stop_fd, &one, sizeof one);
}

void handle_stop_signals(int stop_fd)
{
    s_stop_fd = stop_fd;
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// The address clients are told: an absolute path, else the abstract name after its NUL.
std::string announced_address(const vask_share_sim::ShareSimOptions& options)
{
    if (options.socket_path)
        return std::filesystem::absolute(*options.socket_path).string();
    return std::string(1, '\0') + *options.abstract_name;
}

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("vask_share_sim"));
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = vask_share_sim::parse_share_options(arguments);
    if (!options) {
        fmt::print(stderr, "vask-share-sim: {}\n{}", options.error().text, vask_share_sim::share_usage());
        return 2;
    }
    if (options->help) {
        fmt::print("{}", vask_share_sim::share_usage());
        return 0;
    }
    if (!vask_base::directory_exists(options->root)) {
        spdlog::error("{} is not a folder", options->root.string());
        return 1;
    }

    vask_share_sim::XattrShareStore store(options->root);
    vask_share_sim::ShareService service(store);
    vask_share_sim::ShareEndpoint endpoint(service, options->script);
    vask_share_sim::FrameServer server([&](const vask_share_sim::Incoming& in) { return endpoint.reply(in); });
    handle_stop_signals(server.stop_fd());
    for (const auto& address : options->addresses()) {
        if (auto listening = server.listen(address); !listening) {
            spdlog::error("cannot listen on {}: {}", address[0] ? address : "@" + address.substr(1), listening.error());
            return 1;
        }
    }
    if (options->announce) {
        if (auto announced = vask_share_sim::announce(options->root, announced_address(*options)); !announced) {
            spdlog::error("cannot announce the service on {}: {}", options->root.string(), announced.error());
            return 1;
        }
    }
    if (auto served = server.run(); !served) {
        spdlog::error("serving failed: {}", served.error());
        return 1;
    }
    return 0;
}
