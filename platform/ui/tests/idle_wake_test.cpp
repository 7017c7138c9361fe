// An idle window sleeps: the status pill's fade ends and stops asking for frames, the host's
// decision of when to wake next, and one synchronisation per painted frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/frame.hpp"
#include "platform/ui/wake_request.hpp"
#include "platform/ui/widgets/status_bubble.hpp"

namespace vask_ui {
namespace {

using std::chrono::milliseconds;

// Starting an hour after the clock's zero leaves room for times that step back from it, such as
// now minus 100 ms in the deadline tests.
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);
// The fade-out begins once the fade-in and the hold have both run; kFadedOut is where opacity
// reaches zero, and every later time must read as idle.
const Clock::time_point kFadeOutStart = kStart + StatusBubble::kFadeIn + StatusBubble::kHold;
const Clock::time_point kFadedOut = kFadeOutStart + StatusBubble::kFadeOut;

TEST(StatusBubbleFade, StopsAnimatingOnceFadedOutAndDrawsNothing)
{
    StatusBubble bubble;
    bubble.show("12 items", kStart);
    EXPECT_TRUE(bubble.is_animating(kFadeOutStart + StatusBubble::kFadeOut / 2));
    // The end itself, one millisecond on and thirty seconds on all read zero opacity, no frames
    // and no deadline, so a faded pill never wakes the host again.
    for (auto after : {milliseconds(0), milliseconds(1), milliseconds(30000)}) {
        EXPECT_EQ(bubble.opacity(kFadedOut + after), 0);
        EXPECT_FALSE(bubble.is_animating(kFadedOut + after));
        EXPECT_FALSE(bubble.next_change(kFadedOut + after));
    }
    Scene scene;
    FakeTextRenderer text;
    const Theme& theme = Theme::light();
    DrawContext context{text, theme, kFadedOut};
    // Drawing at the opacity the bubble reports once faded records no command at all.
    bubble.draw_at(scene, context, {0, 0, 120, 30}, bubble.opacity(kFadedOut));
    EXPECT_EQ(scene.dump(), "");
}

TEST(StatusBubbleFade, HoldsWithoutFramesUntilItsFadeOutStarts)
{
    StatusBubble bubble;
    bubble.show("12 items", kStart);
    EXPECT_TRUE(bubble.is_animating(kStart + StatusBubble::kFadeIn / 2)) << "fading in";
    const auto holding = kStart + StatusBubble::kFadeIn + StatusBubble::kHold / 2;
    // During the hold the opacity does not change, so the bubble asks for no frames and instead
    // names the start of the fade-out as its next change.
    EXPECT_FALSE(bubble.is_animating(holding));
    EXPECT_EQ(bubble.next_change(holding), kFadeOutStart);
    // Even during the fade-in the deadline is the fade-out's start, since the fade-in is already
    // driven by frames.
    EXPECT_EQ(bubble.next_change(kStart), kFadeOutStart);
    EXPECT_TRUE(bubble.is_animating(kFadeOutStart)) << "the fade-out starts at full opacity";
    // Once the fade-out runs, frames drive it and no deadline is reported.
    EXPECT_FALSE(bubble.next_change(kFadeOutStart));
}

TEST(StatusBubbleFade, PinnedOrHoveredStaysShownWithoutFramesOrDeadline)
{
    StatusBubble pinned;
    pinned.show("Read-only archive", kStart);
    pinned.set_pinned(true);
    StatusBubble hovered;
    hovered.show("Read-only archive", kStart);
    // Hovering begins at the end of the fade-in, before the hold would have run out.
    hovered.set_hovered(true, kStart + StatusBubble::kFadeIn);
    for (auto* bubble : {&pinned, &hovered}) {
        const auto late = kFadedOut + std::chrono::seconds(30);
        EXPECT_EQ(bubble->opacity(late), 1);
        EXPECT_FALSE(bubble->is_animating(late));
        EXPECT_FALSE(bubble->next_change(late));
        // No deadline even at the end of the fade-in, where an unpinned bubble would report the
        // fade-out's start.
        EXPECT_FALSE(bubble->next_change(kStart + StatusBubble::kFadeIn));
    }
}

TEST(NextWake, SleepsWithNoReasonAndWakesAtTheDeadlineWhenNothingAnimates)
{
    const auto now = kStart;
    // With neither frames nor a deadline no wake is returned and the host may sleep indefinitely;
    // a last_sync alone is no reason to wake.
    EXPECT_FALSE(next_wake(now, {}));
    EXPECT_FALSE(next_wake(now, {.last_sync = now}));
    const auto deadline = now + milliseconds(750);
    EXPECT_EQ(next_wake(now, {.deadline = deadline, .last_sync = now}), deadline);
    // A future deadline is the wake time whether or not a sync time is given.
    EXPECT_EQ(next_wake(now, {.deadline = deadline}), deadline);
}

TEST(NextWake, AsksForFramesWhileAnimatingOrARedrawWaitsOrTheLastFrameAnimated)
{
    const auto now = kStart;
    const auto far = now + std::chrono::seconds(30);
    // Any wish for frames overrides a farther deadline and wakes one frame interval from now.
    EXPECT_EQ(next_wake(now, {.animating = true, .deadline = far}), now + kFrameInterval);
    EXPECT_EQ(next_wake(now, {.redraw_pending = true}), now + kFrameInterval);
    EXPECT_EQ(next_wake(now, {.last_frame_animated = true, .deadline = far}), now + kFrameInterval)
        << "the frame after the last animated one shows where the animation ended";
}

TEST(NextWake, APassedDeadlineFiresAtOnceButOneTheTreeKeepsDoesNotSpin)
{
    const auto now = kStart;
    const auto passed = now - milliseconds(5);
    // When the tree was last synchronised before the deadline passed, or never, the deadline is
    // due now.
    EXPECT_EQ(next_wake(now, {.deadline = passed, .last_sync = now - milliseconds(100)}), now);
    EXPECT_EQ(next_wake(now, {.deadline = passed}), now);
    // The tree was synchronised after the deadline and still reports it.
    const auto synced = now - milliseconds(2);
    // Synced 2 ms ago, after the deadline of 5 ms ago, the same report would repeat on an
    // immediate wake, so the wake is paced one frame interval after that sync instead of spinning
    // at now.
    EXPECT_EQ(next_wake(now, {.deadline = passed, .last_sync = synced}), synced + kFrameInterval);
    const auto later = now + milliseconds(40);
    // Forty milliseconds on, the paced time is no longer ahead and the wake is the current time.
    EXPECT_EQ(next_wake(later, {.deadline = passed, .last_sync = synced}), later);
}

// The host's loop, played on a made-up clock: wake, paint when a frame is wanted, arm again.
// The paint comes `lag` after its wake and the timer is armed `cost` after the paint's time, as in
// a real window where the fade can end in between; every pairing must end with the pill painted at
// zero, sleep through the hold and go idle.
struct LoopTimes {
    milliseconds lag;
    milliseconds cost;
};

class PillLoop : public testing::TestWithParam<LoopTimes> {};

TEST_P(PillLoop, AFadingPillEndsPaintedAtZeroAndTheLoopGoesIdle)
{
    const auto [lag, cost] = GetParam();
    StatusBubble bubble;
    bubble.show("12 items", kStart);
    float painted = -1;
    bool last_frame_animated = false;
    // Each paint records whether that frame was animating and the opacity it showed, and returns
    // the time after its cost, which is when the host arms its timer next.
    auto paint = [&](Clock::time_point at) {
        last_frame_animated = bubble.is_animating(at);
        painted = bubble.opacity(at);
        return at + cost;
    };
    auto now = paint(kStart);
    std::vector<Clock::time_point> wakes;
    // The cap of 1000 wakes ends a loop that never goes idle instead of hanging the test.
    while (wakes.size() < 1000) {
        // The request is built after the paint, with last_sync at that moment, because the host's
        // tree was just synchronised.
        WakeRequest request{.animating = bubble.is_animating(now),
                            .last_frame_animated = last_frame_animated,
                            .deadline = bubble.next_change(now),
                            .last_sync = now};
        auto wake = next_wake(now, request);
        if (!wake)
            break;
        now = *wake;
        wakes.push_back(now);
        // A wake with neither reason paints nothing and only re-arms.
        if (bubble.is_animating(now) || last_frame_animated)
            now = paint(now + lag);
    }
    // If the last animated frame fell just before kFadedOut, last_frame_animated forces one more
    // paint, and that frame reads opacity zero.
    EXPECT_EQ(painted, 0) << "no faint pill is left on screen";
    EXPECT_GT(now, kFadedOut);
    EXPECT_LT(now, kFadedOut + 3 * (kFrameInterval + lag + cost)) << "idle soon after the fade";
    // The hold is slept through: after the fade-in's last frames, the next wake is its end.
    const auto settled = kStart + StatusBubble::kFadeIn + 2 * (kFrameInterval + lag + cost);
    auto in_hold = std::count_if(wakes.begin(), wakes.end(),
                                 [&](auto t) { return t >= settled && t < kFadeOutStart; });
    EXPECT_EQ(in_hold, 0);
    // The hold ends with exactly one wake, the deadline from next_change.
    EXPECT_EQ(std::count(wakes.begin(), wakes.end(), kFadeOutStart), 1);
    // Dividing the durations counts frame intervals across both fades; staying under that plus
    // four leaves no room for frames during the hold.
    const auto fade_frames = (StatusBubble::kFadeIn + StatusBubble::kFadeOut) / kFrameInterval;
    EXPECT_LT(wakes.size(), std::size_t(fade_frames) + 4);
}

std::vector<LoopTimes> loop_times()
{
    // Five lags from 0 to 8 ms in steps of 2, times nine costs from 1 to 9 ms, give 45 pairings.
    std::vector<LoopTimes> times;
    for (int lag = 0; lag <= 8; lag += 2)
        for (int cost = 1; cost <= 9; ++cost)
            times.push_back({milliseconds(lag), milliseconds(cost)});
    return times;
}

// Names each case from its pair, such as lag4ms_cost7ms, so every generated name is distinct.
INSTANTIATE_TEST_SUITE_P(LagAndCost, PillLoop, testing::ValuesIn(loop_times()),
                         [](const testing::TestParamInfo<LoopTimes>& info) {
                             return "lag" + std::to_string(info.param.lag.count()) + "ms_cost" +
                                    std::to_string(info.param.cost.count()) + "ms";
                         });

// Counts synchronisations; paints a plain box.
class CountingWidget final : public Widget {
public:
    // Counts each synchronisation performed on this root.
    void sync(const SyncContext&) override { ++syncs; }
    void draw(Scene& scene, const DrawContext& context) override
    {
        // Filling its bounds leaves a command in the scene, so the test can tell that paint drew.
        scene.fill_rect(bounds(), context.theme.surface);
    }
    int syncs = 0;
};

TEST(FrameSync, RenderSynchronisesOnceAndPaintLeavesItToTheCaller)
{
    FakeTextRenderer text;
    const Theme& theme = Theme::light();
    Frame frame(text, theme);
    CountingWidget root;
    Scene scene;
    frame.render(root, {200, 100}, kStart, scene);
    EXPECT_EQ(root.syncs, 1);
    // paint draws without synchronising, so the count stays at the one from render.
    frame.paint(root, {200, 100}, kStart, scene);
    EXPECT_EQ(root.syncs, 1);
    EXPECT_NE(scene.dump(), "");
}

} // namespace
} // namespace vask_ui
