#pragma once

#include <gtest/gtest.h>

#include "platform/workspace-sim/launch/sim_mount.hpp"

// For tests that mount the stand-in: its program (VASK_WORKSPACE_SIM, defined by the build where
// it was built), and a check that skips only where FUSE cannot mount here at all; any other reason
// the mount is missing fails the test.
namespace vask_workspace_sim::testing {

#ifdef VASK_WORKSPACE_SIM
inline constexpr const char* kProgram = VASK_WORKSPACE_SIM;
#else
inline constexpr const char* kProgram = "";
#endif

} // namespace vask_workspace_sim::testing

#define REQUIRE_MOUNTED(sim)                                                                                 \
    do {                                                                                                     \
        if ((sim).is_unsupported())                                                                          \
            GTEST_SKIP() << "FUSE cannot mount here, so the stand-in cannot run: " << (sim).error();         \
        ASSERT_TRUE((sim).is_mounted()) << (sim).error();                                                    \
    } while (false)
