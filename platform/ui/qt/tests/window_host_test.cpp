// The window host wakes for the deadlines its tree reports, paints what a sync at such a wake
// asks to show, and paints an animation's end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>

#include "platform/ui/qt/tests/offscreen_app.hpp"
#include "platform/ui/qt/window_host.hpp"

namespace vask_ui {
namespace {

using testing::OffscreenApp;
using testing::run_until;

using std::chrono::milliseconds;

// A tree whose first paint sets a deadline `delay` away; the sync that finds it passed asks for
// a paint and drops it, as the explorer does when a re-listing finds a change.
struct DeadlineRoot final : Widget {
    explicit DeadlineRoot(milliseconds delay) : delay(delay) {}
    void sync(const SyncContext& context) override
    {
        if (deadline && context.now >= *deadline) {
            deadline.reset();
            served = true;
            redraw = true;
        }
    }
    void draw(Scene& scene, const DrawContext& context) override
    {
        scene.fill_rect(bounds(), context.theme.surface);
        if (++paints == 1)
            deadline = context.now + delay;
        if (served)
            ++paints_after_deadline;
        redraw = false;
    }
    bool needs_redraw() const override { return redraw; }
    std::optional<Clock::time_point> next_wake_deadline() const override { return deadline; }

    milliseconds delay;
    std::optional<Clock::time_point> deadline;
    bool served = false;
    bool redraw = false;
    int paints = 0;
    int paints_after_deadline = 0;
};

TEST(WindowHostWake, ADeadlineWakesTheHostAndWhatItsSyncFindsIsPainted)
{
    OffscreenApp app;
    // Passed already when it is set, due at once, and later.
    for (auto delay : {milliseconds(-1000), milliseconds(0), milliseconds(120)}) {
        auto root = std::make_unique<DeadlineRoot>(delay);
        DeadlineRoot& tree = *root;
        qt::WindowHost window(std::move(root), Theme::light());
        window.resize(200, 120);
        window.show();
        EXPECT_TRUE(run_until([&] { return tree.paints_after_deadline >= 1; })) << delay.count() << " ms";
        EXPECT_TRUE(tree.served);
        EXPECT_FALSE(tree.deadline);
    }
}

// Animates for a while after its first paint and records when each frame was painted.
struct AnimationRoot final : Widget {
    void draw(Scene& scene, const DrawContext& context) override
    {
        scene.fill_rect(bounds(), context.theme.surface);
        if (!ends)
            ends = context.now + milliseconds(100);
        last_paint = context.now;
    }
    bool needs_animation_frame() const override { return ends && Clock::now() < *ends; }

    std::optional<Clock::time_point> ends;
    std::optional<Clock::time_point> last_paint;
};

TEST(WindowHostWake, TheFrameAfterAnAnimationShowsItsEnd)
{
    OffscreenApp app;
    auto root = std::make_unique<AnimationRoot>();
    AnimationRoot& tree = *root;
    qt::WindowHost window(std::move(root), Theme::light());
    window.resize(200, 120);
    window.show();
    EXPECT_TRUE(run_until([&] { return tree.ends && tree.last_paint && *tree.last_paint >= *tree.ends; }))
        << "the last frame was painted before the animation ended";
}

} // namespace
} // namespace vask_ui
