#pragma once

#include <chrono>
#include <optional>

namespace vask_ui {

// What a window's widget tree asks of the event loop, read by the host after every event, sync
// and paint. Input wakes the loop by itself; this covers everything else.
struct WakeRequest {
    using Clock = std::chrono::steady_clock;

    // A widget animates and wants frames.
    bool animating = false;
    // A widget asked to be painted again after the last paint.
    bool redraw_pending = false;
    // The last painted frame showed a running animation: one more frame shows its final state
    // even if the animation ended between that frame and now.
    bool last_frame_animated = false;
    // The tree's next deadline (a re-listing, a pill that starts to fade).
    std::optional<Clock::time_point> deadline;
    // When the tree was last synchronised; its deadlines up to then have had their chance.
    std::optional<Clock::time_point> last_sync;
};

// The interval between animation frames.
inline constexpr std::chrono::milliseconds kFrameInterval{16};

// When the host should next wake, asked at `now`: one frame interval on while a frame is wanted;
// else at the deadline, at once when it has passed; else never (nullopt: only input wakes it).
// A deadline that had already passed when the tree was last synchronised is one the tree did not
// move on; it is retried a frame interval after that sync rather than at once, so that it cannot
// spin the loop.
std::optional<WakeRequest::Clock::time_point> next_wake(WakeRequest::Clock::time_point now,
                                                        const WakeRequest& request);

} // namespace vask_ui
