#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace file_explorer {

// The steps of one transfer, in the order a cross-device move goes through them. Fault points
// report the step they are in, so that a test or the torture run can kill or stop a transfer
// anywhere and know where it was.
enum class TransferPhase : std::uint8_t {
    Staging,       // creating and claiming the private staging folder
    Copy,          // copying the item into the staging
    Sync,          // making the staged copy durable
    Marker,        // recording that the source starts to leave
    Quarantine,    // renaming the source aside
    SourceRemoval, // removing the quarantined source
    Publish,       // renaming the payload to its final name
    Restoration,   // putting a moved source back from the staged copy
    Cleanup,       // removing the staging after a failure or when done
};
inline constexpr int kTransferPhaseCount = 9;

std::string_view phase_name(TransferPhase phase);

// Called at every fault point of a transfer on this thread, with the step it is in. Set only by
// tests and the torture run; with none set a fault point costs one thread-local load.
using FaultProbe = std::function<void(TransferPhase)>;

// Makes `probe` the one called on this thread for the scope's life.
class FaultProbeScope {
  public:
    explicit FaultProbeScope(FaultProbe* probe);
    ~FaultProbeScope();
    FaultProbeScope(const FaultProbeScope&) = delete;
    FaultProbeScope& operator=(const FaultProbeScope&) = delete;

  private:
    FaultProbe* m_previous;
};

// The step the transfer on this thread is in, for the fault points inside shared primitives
// (copying a buffer, removing an entry), which do not know who called them.
class PhaseScope {
  public:
    explicit PhaseScope(TransferPhase phase);
    ~PhaseScope();
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

  private:
    TransferPhase m_previous;
};

namespace detail {
extern thread_local FaultProbe* t_probe;
extern thread_local TransferPhase t_phase;
} // namespace detail

// A point where the transfer on this thread may be killed or stopped.
inline void fault_point()
{
    if (detail::t_probe) [[unlikely]]
        (*detail::t_probe)(detail::t_phase);
}

} // namespace file_explorer
