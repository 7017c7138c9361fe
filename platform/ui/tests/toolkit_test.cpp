/*
 * Unit tests for toolkit pieces, each building its own objects: scene recording and its text dump,
 * the fake renderer's widths and elision, icon kinds by MIME type, a scroll bar, the status
 * bubble's fade timing and a spinner. Later tests cover the navigation shell's compact layout, a
 * scrollable whose offset lives in a StateStore, and a button whose press survives being
 * recreated. Layout tests follow the order build_layout, compute, then apply_layout, and reset
 * events.handled before each further event so that one event's consumption is not read as
 * another's.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/icons.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/text_renderer.hpp"

namespace vask_ui {
namespace {

TEST(Scene, RecordsCommandsAndDumpsThem)
{
    Scene scene;
    scene.fill_rect({1, 2, 3, 4}, Color::rgb(0x102030), 2);
    scene.push_clip({0, 0, 10, 10});
    scene.text("hi", {5, 6, 7, 8}, TextStyle{14}, Color::rgb(0xffffff, 128));
    scene.pop_clip();
    // Coordinates print with one decimal, and colours as rgba hex, so alpha 128 shows as 80 and an
    // omitted alpha as ff.
    EXPECT_EQ(scene.dump(), "fill 1.0,2.0 3.0x4.0 r2.0 #102030ff\n"
                            "clip 0.0,0.0 10.0x10.0\n"
                            "text \"hi\" 5.0,6.0 7.0x8.0 s14.0 #ffffff80\n"
                            "unclip\n");
}

TEST(TextRenderer, FakeMetricsAndElision)
{
    FakeTextRenderer text;
    TextStyle style{10};
    // The fake measures code points × size × 0.5 × text scale: 4 × 10 × 0.5 = 20.
    EXPECT_FLOAT_EQ(text.width("abcd", style), 20);
    EXPECT_FLOAT_EQ(text.width("äöü", style), 15); // code points, not bytes
    EXPECT_EQ(text.elide_end("abcdefghij", style, 50), "abcdefghij");
    // 25 px holds five code points at 5 px each: four letters and the ellipsis.
    EXPECT_EQ(text.elide_end("abcdefghij", style, 25), "abcd\u2026");
    // 8 code points fit: i = 7 keeps 2 at the start and 5 at the end.
    EXPECT_EQ(text.elide_middle("holiday-photo.jpeg", style, 40), "ho\u2026.jpeg");
    // Nine code points, and 20 px holds four: three kept split into head 3/3 = 1 and tail (6 +
    // 2)/3 = 2, plus the ellipsis.
    EXPECT_EQ(text.elide_middle("äöüäöüäöü", style, 20), "ä\u2026öü");
    // 5 px holds one code point, so no character can be kept beside the ellipsis and the ellipsis
    // alone is returned.
    EXPECT_EQ(text.elide_middle("abc", style, 5), "\u2026");
    // A width of zero or less returns the empty string before anything is measured.
    EXPECT_EQ(text.elide_middle("abc", style, 0), "");
    text.set_text_scale(1.5f);
    // At scale 1.5: 2 × 10 × 0.5 × 1.5 = 15.
    EXPECT_FLOAT_EQ(text.width("ab", style), 15);
}

TEST(Icons, KindsForCommonTypes)
{
    using icons::IconKind;
    const std::pair<const char*, IconKind> cases[] = {
        {"image/png", IconKind::Image},   {"audio/ogg", IconKind::Audio},        {"video/mp4", IconKind::Video},
        {"application/pdf", IconKind::Pdf}, {"application/zip", IconKind::Archive}, {"text/plain", IconKind::Text},
        {"text/x-csrc", IconKind::Code},  {"application/octet-stream", IconKind::File},
        {"application/vnd.oasis.opendocument.spreadsheet", IconKind::Spreadsheet},
    };
    for (auto [mime, kind] : cases)
        EXPECT_EQ(icons::icon_for(mime, false), kind) << mime;
    // When the second argument is true the result is Folder, whatever the MIME type.
    EXPECT_EQ(icons::icon_for("image/png", true), IconKind::Folder);
    Scene scene;
    icons::draw(scene, IconKind::Folder, {0, 0, 32, 32}, Theme::light());
    EXPECT_FALSE(scene.commands().empty());
}

} // namespace
} // namespace vask_ui

#include "platform/ui/widgets/scroll_bar.hpp"

namespace vask_ui {
namespace {

TEST(ScrollBar, ThumbFollowsOffsetAndDragScrolls)
{
    ScrollBar bar;
    bar.set_geometry({0, 0, 100, 200}, 200);
    // Content exactly as tall as the 200 px viewport needs no bar.
    EXPECT_FALSE(bar.is_needed());
    bar.set_geometry({0, 0, 100, 200}, 1000);
    ASSERT_TRUE(bar.is_needed());
    // 1000 of content minus the 200 px viewport.
    EXPECT_FLOAT_EQ(bar.max_offset(), 800);
    // 0.2 is the visible fraction, 200 / 1000.
    EXPECT_FLOAT_EQ(bar.thumb(0).height, 196 * 0.2f);
    // At the largest offset the thumb reaches the bottom of the track.
    EXPECT_FLOAT_EQ(bar.thumb(800).bottom(), bar.track().bottom());
    float offset = 0;
    Rect thumb = bar.thumb(offset);
    Point grab{thumb.x + 2, thumb.y + 5};
    EXPECT_TRUE(bar.handle_event(PointerPress{grab}, offset));
    float travel = bar.track().height - thumb.height;
    // Dragging the thumb half of its free travel scrolls half of the 800 px range, to 400.
    EXPECT_TRUE(bar.handle_event(PointerMove{{grab.x, grab.y + travel / 2}}, offset));
    EXPECT_NEAR(offset, 400, 0.5);
    EXPECT_TRUE(bar.handle_event(PointerRelease{{grab.x, grab.y}}, offset));
    EXPECT_FALSE(bar.handle_event(PointerMove{{grab.x, grab.y + 50}}, offset)) << "released: moves no longer scroll";
    EXPECT_TRUE(bar.handle_event(PointerPress{{grab.x, bar.track().bottom() - 2}}, offset)) << "a press below pages down";
    // The page press moves the offset from 400 to 580, a step of 180.
    EXPECT_NEAR(offset, 580, 0.5);
}

} // namespace
} // namespace vask_ui

#include "platform/ui/widgets/spinner.hpp"
#include "platform/ui/widgets/status_bubble.hpp"

namespace vask_ui {
namespace {

TEST(StatusBubble, HoveringHoldsThePillAndLeavingRestartsItsHold)
{
    StatusBubble bubble;
    auto t0 = Clock::now();
    bubble.show("Moved 2 items to Trash", t0);
    // Halfway through the fade-out; hovering from here keeps the pill fully shown for as long as
    // it lasts.
    auto late = t0 + StatusBubble::kFadeIn + StatusBubble::kHold + StatusBubble::kFadeOut / 2;
    bubble.set_hovered(true, late);
    EXPECT_EQ(bubble.opacity(late + std::chrono::seconds(30)), 1);
    auto left = late + std::chrono::seconds(30);
    bubble.set_hovered(false, left);
    // Leaving starts a whole new hold, so the pill is still opaque halfway through it and gone
    // once the hold and the fade-out have passed.
    EXPECT_EQ(bubble.opacity(left + StatusBubble::kHold / 2), 1);
    EXPECT_EQ(bubble.opacity(left + StatusBubble::kHold + StatusBubble::kFadeOut), 0);
    // poke shows the same text again although the pill had faded out.
    bubble.poke("Moved 2 items to Trash", left + std::chrono::seconds(10));
    EXPECT_EQ(bubble.opacity(left + std::chrono::seconds(10) + StatusBubble::kFadeIn), 1) << "poked: shown again";
}

TEST(StatusBubble, FadesInHoldsAndFadesOutUnlessPinned)
{
    StatusBubble bubble;
    // An hour past the clock's epoch, so the timestamps computed from it are well after it.
    auto t0 = Clock::time_point{} + std::chrono::hours(1);
    // Nothing has been shown yet, so the pill is fully transparent.
    EXPECT_EQ(bubble.opacity(t0), 0);
    bubble.show("Copied 2 items", t0);
    EXPECT_NEAR(bubble.opacity(t0 + StatusBubble::kFadeIn / 2), 0.5, 0.01);
    EXPECT_EQ(bubble.opacity(t0 + StatusBubble::kFadeIn + StatusBubble::kHold / 2), 1);
    auto fading = t0 + StatusBubble::kFadeIn + StatusBubble::kHold + StatusBubble::kFadeOut / 2;
    EXPECT_NEAR(bubble.opacity(fading), 0.5, 0.01);
    EXPECT_TRUE(bubble.is_animating(fading));
    EXPECT_EQ(bubble.opacity(fading + StatusBubble::kFadeOut), 0);
    bubble.show("Copied 2 items", fading); // the same text does not restart it
    EXPECT_NEAR(bubble.opacity(fading), 0.5, 0.01);
    // Pinning keeps the pill opaque an hour later.
    bubble.set_pinned(true);
    EXPECT_EQ(bubble.opacity(fading + std::chrono::hours(1)), 1);
}

TEST(Spinner, TurnsOncePerSecond)
{
    auto t0 = Clock::time_point{} + std::chrono::seconds(10);
    // A full turn takes a second, so whole seconds give 0 degrees, a quarter second gives 90, and
    // 1250 ms gives 90 again.
    EXPECT_FLOAT_EQ(Spinner::angle_at(t0), 0);
    EXPECT_FLOAT_EQ(Spinner::angle_at(t0 + std::chrono::milliseconds(250)), 90);
    EXPECT_FLOAT_EQ(Spinner::angle_at(t0 + std::chrono::milliseconds(1250)), 90);
}

} // namespace
} // namespace vask_ui

#include "platform/ui/widgets/containers.hpp"

namespace vask_ui {
namespace {

// A widget that records what reaches it.
struct Probe final : Widget {
    // Counts presses and consumes them; its 1000 px height is taller than any viewport used here,
    // and it fills whatever width it is offered.
    int presses = 0;
    float height = 1000;
    Size measure(float, float available, const LayoutContext&) override { return {available, height}; }
    void handle_event(const InputEvent& e, EventContext& c) override
    {
        if (std::holds_alternative<PointerPress>(e)) {
            ++presses;
            c.handled = true;
        }
    }
};

TEST(NavShell, CompactShellShowsTheSidebarAboveTheContentOnRequest)
{
    FakeTextRenderer text;
    LayoutContext context{text, Theme::light(), 1};
    NavShell shell;
    auto sidebar = std::make_unique<Probe>();
    auto content = std::make_unique<Probe>();
    Probe* side = sidebar.get();
    Probe* main = content.get();
    shell.set_sidebar(std::move(sidebar));
    shell.set_content(std::move(content));
    // Runs the layout sequence at a given width; it is run again after the sidebar toggles because
    // the structure changed.
    auto lay_out = [&](float width) {
        shell.set_bounds({0, 0, width, 500});
        LayoutTree tree;
        auto node = shell.build_layout(tree, context);
        tree.compute(node, {width, 500});
        shell.apply_layout(tree, node);
    };
    lay_out(800);
    EXPECT_FALSE(shell.is_compact());
    EXPECT_FLOAT_EQ(shell.overview_content_rect().x, NavShell::kSidebarWidth);
    // 800 px wide lays the sidebar beside the content; 600 px is compact, where the content starts
    // at x 0 and the sidebar is hidden.
    lay_out(600);
    ASSERT_TRUE(shell.is_compact());
    EXPECT_FLOAT_EQ(shell.overview_content_rect().x, 0);
    EXPECT_FALSE(shell.shows_sidebar());

    EventContext events{text, Clock::now()};
    Rect toggle = shell.toggle_rect();
    shell.handle_event(PointerPress{{toggle.x + 4, toggle.y + 4}}, events);
    shell.handle_event(PointerRelease{{toggle.x + 4, toggle.y + 4}}, events);
    EXPECT_TRUE(shell.is_sidebar_open());
    EXPECT_TRUE(shell.take_structure_dirty());
    lay_out(600);
    events.handled = false;
    // At x 100 the open sidebar lies over the content, and the sidebar receives the press.
    shell.handle_event(PointerPress{{100, 100}}, events);
    EXPECT_EQ(side->presses, 1) << "the open sidebar takes presses first";
    events.handled = false;
    shell.handle_event(PointerPress{{500, 100}}, events);
    EXPECT_FALSE(shell.is_sidebar_open()) << "a press on the dimmed content closes it";
    EXPECT_EQ(main->presses, 0);
}

TEST(Scrollable, OffsetLivesInTheOwnersStoreAndIsClamped)
{
    FakeTextRenderer text;
    LayoutContext context{text, Theme::light(), 1};
    StateStore store;
    float& offset = store.at("content").scroll_offset;
    // Preset far past the end; applying the layout clamps it to 1000 − 400 = 600 and moves the
    // child up by the same amount.
    offset = 5000;
    auto probe = std::make_unique<Probe>();
    Probe* child = probe.get();
    auto scroll = Scrollable::with_kept_offset(std::move(probe), store, "content");
    LayoutTree tree;
    auto node = scroll->build_layout(tree, context);
    tree.compute(node, {300, 400});
    scroll->apply_layout(tree, node);
    EXPECT_FLOAT_EQ(offset, 600) << "clamped to content minus viewport";
    EXPECT_FLOAT_EQ(child->bounds().y, -600);
    EventContext events{text, Clock::now()};
    // A wheel notch with a negative vertical step scrolls up by kLinesPerNotch lines of
    // kLineHeight.
    scroll->handle_event(Wheel{{10, 10}, 0, -1}, events);
    EXPECT_FLOAT_EQ(offset, 600 - Scrollable::kLinesPerNotch * Scrollable::kLineHeight);
    scroll->scroll_to_show({0, 390, 300, 30}); // 20 px below the viewport
    EXPECT_FLOAT_EQ(offset, 600 - Scrollable::kLinesPerNotch * Scrollable::kLineHeight + 20);
    EXPECT_FLOAT_EQ(child->bounds().y, -offset);

    // A new scrollable under the same id continues at the same offset.
    auto again = Scrollable::with_kept_offset(std::make_unique<Probe>(), store, "content");
    EXPECT_FLOAT_EQ(again->offset(), offset);
}

TEST(StateStore, APressOutlivesTheButtonThatSawIt)
{
    StateStore store;
    FakeTextRenderer text;
    int clicks = 0;
    auto make = [&] {
        // Each call builds a new button that keeps its pressed state in the shared store under
        // "files.up".
        auto button = std::make_unique<Button>("files.up", "Up", Glyph::Up);
        button->keep_state_in(store, "files.up");
        button->set_bounds({0, 0, 36, 32});
        button->on_click = [&] { ++clicks; };
        return button;
    };
    EventContext events{text, Clock::now()};
    make()->handle_event(PointerPress{{10, 10}, MouseButton::Primary}, events);
    // The parent rebuilt its children between the press and the release.
    events.handled = false;
    // The release reaches a different button instance, but the press recorded in the store makes
    // it a click.
    make()->handle_event(PointerRelease{{10, 10}, MouseButton::Primary}, events);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(events.handled);
}

} // namespace
} // namespace vask_ui
