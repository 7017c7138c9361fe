#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "platform/workspace-sim/launch/require_mounted.hpp"
#include "platform/workspace-sim/launch/sim_mount.hpp"

// What the tests that mount the stand-in share: how to start it, the attribute calls through the
// mount, and the fixture that takes each mount down at the end of its test.
namespace vask_workspace_sim::testing {

inline MountOptions with_state(std::string state_json, std::vector<std::string> failures = {},
                               std::vector<std::string> arguments = {})
{
    return MountOptions{kProgram, std::move(state_json), std::move(failures), std::move(arguments)};
}

// The attribute's value through the mount, none when the item has no such attribute.
inline std::optional<std::string> get(const std::filesystem::path& path, const char* name)
{
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

// 0, or the errno of a failed write of the attribute.
inline int set(const std::filesystem::path& path, const char* name, std::string_view value)
{
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

inline void write_file(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test mounts one stand-in; at its end the stand-in must unmount and leave cleanly, so that
// a sanitizer's report in the program fails the test that caused it.
class MountedSim : public ::testing::Test {
  protected:
    SimMount& mount(const MountOptions& options) { return m_sim.emplace(options); }

    void TearDown() override
    {
        if (!m_sim || !m_sim->is_mounted())
            return;
        auto stopped = m_sim->stop();
        EXPECT_TRUE(stopped) << stopped.error();
    }

  private:
    std::optional<SimMount> m_sim;
};

} // namespace vask_workspace_sim::testing
