/*
 * Holds the per-thread probe and phase that fault_point reads, and the scopes that set them. Each
 * scope saves the value it replaces and puts it back when destroyed, so nested scopes unwind in
 * reverse order.
 */
#include "fileops/fault_points.hpp"

namespace file_explorer {

namespace detail {
thread_local FaultProbe* t_probe = nullptr;
// The phase reported while no PhaseScope is active on this thread.
thread_local TransferPhase t_phase = TransferPhase::Copy;
} // namespace detail

std::string_view phase_name(TransferPhase phase)
{
    switch (phase) {
    case TransferPhase::Staging: return "staging";
    case TransferPhase::Copy: return "copy";
    case TransferPhase::Sync: return "sync";
    case TransferPhase::Marker: return "marker";
    case TransferPhase::Quarantine: return "quarantine";
    case TransferPhase::SourceRemoval: return "source-removal";
    case TransferPhase::Publish: return "publish";
    case TransferPhase::Restoration: return "restoration";
    case TransferPhase::Cleanup: return "cleanup";
    }
    // Reached only for a value outside the named members, such as an integer cast to
    // TransferPhase.
    return "unknown";
}

FaultProbeScope::FaultProbeScope(FaultProbe* probe) : m_previous(detail::t_probe) { detail::t_probe = probe; }
FaultProbeScope::~FaultProbeScope() { detail::t_probe = m_previous; }

PhaseScope::PhaseScope(TransferPhase phase) : m_previous(detail::t_phase) { detail::t_phase = phase; }
PhaseScope::~PhaseScope() { detail::t_phase = m_previous; }

} // namespace file_explorer
