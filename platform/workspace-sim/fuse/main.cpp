// vask-workspace-sim: a stand-in for the desktop's synchronisation service, for tests and the
// demonstration. It mounts a FUSE file system over MOUNTPOINT that passes everything through to
// BACKING, serves the service's "user.vask.*" attributes from its own state (loaded from the
// state file, see state_file.hpp) and answers the requests the explorer writes (requests.hpp)
// and its version history, conflict and merge preflight protocol (history.hpp).
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/share-sim/frame_server.hpp"
#include "platform/share-sim/share_script.hpp"
#include "platform/workspace-sim/fuse/fuse_operations.hpp"
#include "platform/workspace-sim/fuse/share_store.hpp"
#include "platform/workspace-sim/fuse/workspace.hpp"

namespace {

// FUSE's own command line: the mount options and whether to stay in the foreground.
std::vector<std::string> fuse_arguments(const vask_workspace_sim::Options& options)
{
    // The kernel checks permissions against the backing items' modes. Root may let other users
    // in (a test dropping privileges sees the same files); others may not without fuse.conf.
    // max_idle_threads is named because libfuse 3.14 warns about its own default otherwise.
    std::string mount_options =
        "fsname=vask-workspace,subtype=vask-workspace-sim,default_permissions,auto_unmount,"
        "max_threads=8,max_idle_threads=2";
    if (::geteuid() == 0)
        mount_options += ",allow_other";
    std::vector<std::string> arguments{"vask-workspace-sim", "-o", mount_options};
    if (options.foreground)
        arguments.emplace_back("-f");
    arguments.push_back(std::filesystem::absolute(options.mount_point).string());
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("vask_workspace_sim"));
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto options = vask_workspace_sim::parse_options(arguments);
    if (!options) {
        fmt::print(stderr, "vask-workspace-sim: {}\n{}", options.error().text, vask_workspace_sim::usage());
        return 2;
    }
    if (options->help) {
        fmt::print("{}", vask_workspace_sim::usage());
        return 0;
    }
    auto workspace = vask_workspace_sim::open_workspace(*options);
    if (!workspace) {
        spdlog::error("{}", workspace.error());
        return 1;
    }
    // The share service runs beside the file system, on a thread of its own, until the file
    // system is unmounted.
    std::unique_ptr<vask_workspace_sim::WorkspaceShareStore> share_store;
    std::unique_ptr<vask_share_sim::ShareService> share_service;
    std::unique_ptr<vask_share_sim::ShareEndpoint> share_endpoint;
    std::unique_ptr<vask_share_sim::FrameServer> share_server;
    std::thread share_thread;
    if (options->share_socket) {
        share_store = std::make_unique<vask_workspace_sim::WorkspaceShareStore>((*workspace)->state);
        share_service = std::make_unique<vask_share_sim::ShareService>(*share_store);
        share_endpoint = std::make_unique<vask_share_sim::ShareEndpoint>(*share_service, std::vector<vask_share_sim::ShareStep>{});
        share_server = std::make_unique<vask_share_sim::FrameServer>(
            [endpoint = share_endpoint.get()](const vask_share_sim::Incoming& in) { return endpoint->reply(in); });
        const auto address = std::filesystem::absolute(*options->share_socket).string();
        if (auto listening = share_server->listen(address); !listening) {
            spdlog::error("cannot listen on {}: {}", address, listening.error());
            return 1;
        }
        (*workspace)->state.publish_share_control(address);
        share_thread = std::thread([server = share_server.get()] {
            if (auto served = server->run(); !served)
                spdlog::error("the share service stopped: {}", served.error());
        });
    }
    auto fuse_args = fuse_arguments(*options);
    std::vector<char*> fuse_argv;
    for (auto& argument : fuse_args)
        fuse_argv.push_back(argument.data());
    fuse_argv.push_back(nullptr);
    const auto operations = vask_workspace_sim::workspace_operations();
    const int status = fuse_main(int(fuse_args.size()), fuse_argv.data(), &operations, workspace->get());
    if (share_server) {
        share_server->stop();
        share_thread.join();
    }
    return status;
}
