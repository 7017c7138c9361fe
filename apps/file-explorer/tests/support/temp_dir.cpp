/*
 * Provides temporary folders, file reading and writing, scoped environment variables, and running
 * a function as an unprivileged user. TempDir creates its folder with mkdtemp and deletes the
 * whole tree when dropped. ScopedEnv saves a variable's old value before changing it.
 * run_unprivileged forks, drops to uid and gid 65534 in the child, and maps the outcome to an exit
 * status.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

TempDir::TempDir()
{
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const
{
    auto file = m_path / relative;
    std::filesystem::create_directories(file.parent_path());
    // The file is opened in binary mode with truncation, so the content replaces any old file byte
    // for byte.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    return file;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempDir::read(std::string_view relative) const { return read_file(m_path / relative); }

std::filesystem::path TempDir::mkdir(std::string_view relative) const
{
    auto dir = m_path / relative;
    std::filesystem::create_directories(dir);
    return dir;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
{
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

int run_unprivileged(int (*fn)(void*), void* data)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Groups and gid are dropped first, because after setuid the process could no longer
        // change them. Exit code 99 marks that failure.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        _exit(fn(data));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return -1;
    // A function that itself returns 99 is also reported as -1.
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

} // namespace test_support
