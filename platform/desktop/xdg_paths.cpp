/*
 * Resolves the user's home folder and the XDG base folders. home_dir prefers an override set
 * through set_user_home_override, guarded by a mutex, then $HOME, then the password database. The
 * config, data and state functions use their XDG variable when it holds an absolute path.
 * Otherwise they append a default to home_dir, and give none when home is unknown.
 */
#include "platform/desktop/xdg_paths.hpp"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace vask_desktop::xdg {

namespace {
std::mutex s_mutex;
// An empty path means no override is set.
std::filesystem::path s_home_override;

// XDG base variables count only when they hold an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    // A relative or empty value is ignored, as if the variable were unset.
    if (value && value[0] == '/')
        return std::filesystem::path(value);
    return std::nullopt;
}

std::optional<std::filesystem::path> home_relative(const char* variable, const char* fallback)
{
    if (auto from_env = absolute_env(variable))
        return from_env;
    auto home = home_dir();
    if (home.empty())
        return std::nullopt;
    return home / fallback;
}
} // namespace

void set_user_home_override(const std::filesystem::path& home)
{
    std::lock_guard lock(s_mutex);
    s_home_override = home;
}

std::filesystem::path home_dir()
{
    {
        std::lock_guard lock(s_mutex);
        // The lock covers only the override; it is released before the environment and password
        // database are read.
        if (!s_home_override.empty())
            return s_home_override;
    }
    // An empty $HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && home[0])
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    // An empty path means no home is known; home_relative turns that into none.
    return {};
}

std::optional<std::filesystem::path> config_home() { return home_relative("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> config_dir(const char* app_name)
{
    auto base = config_home();
    if (!base)
        return std::nullopt;
    return *base / app_name;
}

std::optional<std::filesystem::path> data_dir() { return home_relative("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> state_dir() { return home_relative("XDG_STATE_HOME", ".local/state"); }

} // namespace vask_desktop::xdg
