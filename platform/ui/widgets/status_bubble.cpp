/*
 * Keeps a status pill's text and the time it was last shown, and derives its opacity from that
 * time: a linear fade-in, a hold at full opacity, then a linear fade-out. Pinning or hovering
 * holds it at full opacity. show, poke and set_hovered move the start time, while is_animating and
 * next_change tell a window when to redraw or sleep. pill_size and draw_at size the pill and paint
 * it at an opacity the caller passes in.
 */
#include "platform/ui/widgets/status_bubble.hpp"

#include <algorithm>
#include <cmath>

namespace vask_ui {

namespace {
constexpr float kPadX = 14, kPadY = 7;
}

void StatusBubble::show(const std::string& text, Clock::time_point now)
{
    // m_shown_at stays set after the pill has faded out, so showing the same text again does not
    // bring a faded pill back; poke does.
    if (text == m_text && m_shown_at)
        return;
    poke(text, now);
}

void StatusBubble::poke(const std::string& text, Clock::time_point now)
{
    m_text = text;
    // Empty text clears the start time, so opacity is 0 and draw_at paints nothing.
    m_shown_at = text.empty() ? std::nullopt : std::optional(now);
}

void StatusBubble::set_hovered(bool hovered, Clock::time_point now)
{
    // Backdating the start by kFadeIn lands at the end of the fade-in, so opacity is 1 now and the
    // fade-out starts kHold (4000 ms) later.
    if (m_hovered && !hovered && m_shown_at && opacity(now) > 0)
        m_shown_at = now - kFadeIn; // fully visible again, with a fresh hold
    m_hovered = hovered;
}

float StatusBubble::opacity(Clock::time_point now) const
{
    if (!m_shown_at)
        return 0;
    auto t = now - *m_shown_at;
    // Linear over kFadeIn, so 75 ms in gives 0.5; when hovered, the fade-in is skipped and the
    // pill shows at 1.
    if (t < kFadeIn && !m_hovered)
        return float(std::chrono::duration<double>(t) / std::chrono::duration<double>(kFadeIn));
    if (m_pinned || m_hovered || t < kFadeIn + kHold)
        return 1;
    // Linear over kFadeOut, so 200 ms into it gives 0.5; from 400 ms on, the clamp holds it at 0.
    auto out = t - kFadeIn - kHold;
    return std::max(0.f, 1 - float(std::chrono::duration<double>(out) / std::chrono::duration<double>(kFadeOut)));
}

bool StatusBubble::is_animating(Clock::time_point now) const
{
    float o = opacity(now);
    // At the very start of the fade-out the opacity is still 1.
    return o > 0 && (o < 1 || (!m_pinned && !m_hovered && m_shown_at && now - *m_shown_at >= kFadeIn + kHold));
}

std::optional<Clock::time_point> StatusBubble::next_change(Clock::time_point now) const
{
    if (!m_shown_at || m_pinned || m_hovered)
        return std::nullopt;
    auto fade_out = *m_shown_at + kFadeIn + kHold;
    return now < fade_out ? std::optional(fade_out) : std::nullopt;
}

Size StatusBubble::pill_size(const TextRenderer& text, const Theme& theme, float max_width) const
{
    // Text width plus both paddings, capped at max_width but never below the paddings alone: text
    // 100 with max 80 gives 80, and max 10 gives 28.
    float w = std::min(text.width(m_text, theme.caption) + 2 * kPadX, std::max(max_width, 2 * kPadX));
    return {std::ceil(w), std::ceil(text.line_height(theme.caption) + 2 * kPadY)};
}

void StatusBubble::draw_at(Scene& scene, const DrawContext& context, Rect pill, float alpha) const
{
    if (alpha <= 0 || m_text.empty())
        return;
    const auto& theme = context.theme;
    std::string shown = context.text.elide_end(m_text, theme.caption, pill.width - 2 * kPadX);
    scene.push_layer(alpha);
    scene.shadow(pill, Color::rgb(0x000000, 50), 8, pill.height / 2);
    scene.fill_rect(pill, theme.text.with_alpha(235), pill.height / 2);
    scene.text(shown, {pill.x + kPadX, pill.y, pill.width - 2 * kPadX + 2, pill.height}, theme.caption, theme.surface);
    scene.pop_layer();
}

} // namespace vask_ui
