#pragma once

namespace thumbnail::helper {

// Kills every process this one started and everything those started in turn, and reaps them.
// Needs this process to be a child subreaper (PR_SET_CHILD_SUBREAPER), so that a descendant
// whose parent died, or that moved to a session of its own, is re-parented here instead of to
// the system's first process: then the children listed under /proc/self/task/*/children are
// every descendant still alive, a level at a time. Returns once none is left.
void kill_all_descendants();

} // namespace thumbnail::helper
