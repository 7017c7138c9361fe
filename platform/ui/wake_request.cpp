#include "platform/ui/wake_request.hpp"

#include <algorithm>

namespace vask_ui {

std::optional<WakeRequest::Clock::time_point> next_wake(WakeRequest::Clock::time_point now,
                                                        const WakeRequest& request)
{
    // A frame synchronises the tree too, so a deadline falling before it needs no wake of its own.
    if (request.animating || request.redraw_pending || request.last_frame_animated)
        return now + kFrameInterval;
    if (!request.deadline)
        return std::nullopt;
    if (request.last_sync && *request.deadline <= *request.last_sync)
        return std::max(now, *request.last_sync + kFrameInterval);
    return std::max(now, *request.deadline);
}

} // namespace vask_ui
