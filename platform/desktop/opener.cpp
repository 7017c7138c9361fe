/*
 * Opens files with a configurable desktop program and starts programs in a chosen folder, both
 * through spawn_detached, which launches via posix_spawnp without a shell and hands the child to a
 * detached reaper thread. The program name lives in s_program, guarded by s_mutex; each caller
 * copies it under the lock, so a concurrent set_desktop_program cannot change it partway through a
 * call.
 */
#include "platform/desktop/opener.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"

extern char** environ;

namespace vask_desktop::opener {

namespace {
// Guards s_program; it is held only for the copy or assignment, never during a spawn or a PATH
// search.
std::mutex s_mutex;
std::string s_program = "xdg-open";

// Starts `program` (looked up on PATH) with `args`, optionally in `folder`, and reaps it on a
// thread of its own so that the UI never waits for it.
vask_base::Status spawn_detached(std::string program, std::vector<std::string> args, const std::filesystem::path* folder)
{
    // argv points into `program` and `args`, which are by-value parameters that live until
    // posix_spawnp returns; argv[0] is the program name and the list ends with the null pushed
    // below.
    std::vector<char*> argv{program.data()};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder)
        posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    pid_t pid;
    int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return vask_base::failure(vask_base::Error::os(error));
    std::thread([pid, program] {
        int status = 0;
        // Retries only on EINTR; once waitpid succeeds, the child is reaped and leaves no zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal is logged with status -1, since WEXITSTATUS is meaningful
        // only after a normal exit.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            spdlog::warn("{} exited with status {}", program, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return {};
}
} // namespace

void set_desktop_program(std::string program)
{
    std::lock_guard lock(s_mutex);
    s_program = std::move(program);
}

vask_base::Status open_with_desktop(const std::filesystem::path& path)
{
    if (!vask_base::is_valid_utf8(path.native()))
        return vask_base::failure("the desktop opener takes UTF-8 paths");
    std::string program;
    {
        std::lock_guard lock(s_mutex);
        program = s_program;
    }
    // "--" is not understood by xdg-open; a name starting with "-" is made unambiguous instead.
    std::string target = path.native();
    if (target.starts_with('-'))
        target = "./" + target;
    return spawn_detached(program, {target}, nullptr);
}

bool desktop_opener_installed()
{
    std::string program;
    {
        std::lock_guard lock(s_mutex);
        program = s_program;
    }
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory: with PATH "/usr/bin::/bin" the checks
        // are /usr/bin/xdg-open, ./xdg-open, then /bin/xdg-open.
        if (::access(((dir.empty() ? std::string(".") : dir) + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        dirs.remove_prefix(colon + 1);
    }
}

vask_base::Status start_in_folder(const std::string& program, const std::filesystem::path& folder)
{
    return spawn_detached(program, {}, &folder);
}

} // namespace vask_desktop::opener
