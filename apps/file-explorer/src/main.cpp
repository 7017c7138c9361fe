// Files: the file explorer. The toolkit owns the process; everything reaches the explorer
// through the hooks of its launch description.
#include <cstdio>

#include <spdlog/spdlog.h>

#include "launch_hooks.hpp"
#include "platform/desktop/runtime_portal.hpp"

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: a service descriptor the starter said it passed must
    // be one, and programs started later must not inherit the variables that name it.
    vask_desktop::runtime_portal::adopt_passed_fds();
    spdlog::set_level(spdlog::level::info);
    auto result = vask_ui::launch::run(file_explorer::launch_description(), argc, argv);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().description.c_str());
        return 1;
    }
    return 0;
}
