// vask-workspace-sim: a stand-in for the desktop's synchronisation service, for tests and the
// demonstration. It mounts a FUSE file system over MOUNTPOINT that passes everything through to
// BACKING, serves the service's "user.vask.*" attributes from its own state (loaded from the
// state file, see state_file.hpp) and answers the requests the explorer writes (requests.hpp).
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/workspace-sim/fuse/fuse_operations.hpp"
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
    auto fuse_args = fuse_arguments(*options);
    std::vector<char*> fuse_argv;
    for (auto& argument : fuse_args)
        fuse_argv.push_back(argument.data());
    fuse_argv.push_back(nullptr);
    const auto operations = vask_workspace_sim::workspace_operations();
    return fuse_main(int(fuse_args.size()), fuse_argv.data(), &operations, workspace->get());
}
