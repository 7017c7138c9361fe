/*
 * Provides the helpers the file-operation tests share: listing and snapshotting folders, writing
 * large pattern files, reading device and inode numbers, isolating mounts, and running an external
 * program with its output captured. Each helper works directly through std::filesystem or system
 * calls. The only state kept between calls is the one-time mount-isolation outcome cached inside
 * isolate_mounts.
 */
#include "fileops/fileops_fixtures.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fileops_test {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload swallows failures, so a missing or unreadable folder yields an empty
    // list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().native());
    // Sorting makes the result independent of directory order, so tests can compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool has_staging_entry(const fs::path& folder)
{
    auto names = names_in(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.starts_with(".vask-transfer-"); });
}

void write_pattern_file(const fs::path& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A 1 MiB block of the letters 'a' to 'w' is filled once and written repeatedly. The last
    // write is cut to what remains, so a 10-byte request writes "abcdefghij".
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char('a' + i % 23);
    for (std::size_t written = 0; written < size;) {
        std::size_t n = std::min(block.size(), size - written);
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
}

std::pair<unsigned long, unsigned long> device_inode(const fs::path& path)
{
    struct stat st {};
    // lstat examines a final link itself rather than its target, and any failure yields the pair
    // {0, 0}.
    if (::lstat(path.c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

bool isolate_mounts(std::string& error)
{
    // The static initializer runs once per process, so unsharing happens only on the first call.
    // Later calls get that first error text, which is empty on success. Making "/" recursively
    // private keeps mounts made afterwards from propagating to other namespaces.
    static const std::string s_error = [] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string(std::strerror(errno));
        return std::string();
    }();
    error = s_error;
    return s_error.empty();
}

ProgramRun run_program(const std::vector<std::string>& argv, std::string_view input)
{
    ProgramRun run;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        std::abort(); // a test process out of descriptors cannot go on meaningfully
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the pipe ends as its stdin, stdout and stderr. O_CLOEXEC keeps the original
    // descriptors out of the child, while the dup2 copies lose that flag and stay open.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned == 0) {
        // The input is small; a child that stops reading only loses the rest.
        ::signal(SIGPIPE, SIG_IGN);
        (void)!::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    // Both outputs are drained together, so a child filling one pipe cannot block while the parent
    // waits on the other. A stream is dropped at end of file or on a read error, and poll skips
    // its negative descriptor. The loop ends once both streams are closed.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    for (int open_count = 2; spawned == 0 && open_count > 0;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    // exit_code is set only for a normal exit, so a failed spawn or a death by signal leaves it at
    // -1.
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    return run;
}

std::map<std::string, std::string> tree_of(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // Iteration stops at the first error, so a tree that cannot be fully read comes back partial
    // rather than failing.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string relative = fs::relative(it->path(), root).native();
        // Links are checked first and recorded as "<link>", so they are never followed or read.
        if (it->is_symlink())
            tree[relative] = "<link>";
        else if (it->is_directory())
            tree[relative] = "<dir>";
        else
            tree[relative] = read_file(it->path());
    }
    return tree;
}

} // namespace fileops_test
