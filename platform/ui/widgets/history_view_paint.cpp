// Geometry and painting of the version-history panel.
#include "platform/ui/widgets/history_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/spinner.hpp"

namespace vask_ui {

namespace {

// Preferred panel size: measure reports it unchanged, and layout_panel shrinks it to the window
// less kWindowMargin on each side, never below zero.
constexpr Size kPanelSize{720, 520};
constexpr float kWindowMargin = 16;
constexpr float kPad = 16;
constexpr float kHeaderHeight = 52;
constexpr float kButtonHeight = 32;
constexpr float kStatusHeight = 22;
// Fraction of the inner width given to the version list; at full width the inner width is 720 - 32
// = 688, the list gets round(275.2) = 275 and the detail 688 - 275 - 12 = 401.
constexpr float kListShare = 0.4f;
constexpr float kGap = 12;
// Style of preview and comparison lines; their row height is this style's line height plus 2.
constexpr TextStyle kCodeStyle{13, FontWeight::Regular};

// These three ids are placed inside the detail region by layout_panel rather than in the bottom
// bar.
bool is_detail_button(std::string_view id)
{
    return id == HistoryView::kDiffLayoutId || id == HistoryView::kConfirmId || id == HistoryView::kCancelId;
}

// Greedy word wrap of one paragraph to `width`.
std::vector<std::string> wrap(const std::string& paragraph, const TextStyle& style, float width,
                              const TextRenderer& text)
{
    // A word wider than `width` is never split: it is only measured when appended to a non-empty
    // line, so it ends up alone on its own line.
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // Using <= lets the text after the last space be taken as the final word; an empty paragraph
    // runs once and yields one empty line.
    while (at <= paragraph.size()) {
        std::size_t space = paragraph.find(' ', at);
        if (space == std::string::npos)
            space = paragraph.size();
        std::string word = paragraph.substr(at, space - at);
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && text.width(candidate, style) > width) {
            lines.push_back(std::move(line));
            line = std::move(word);
        } else {
            line = std::move(candidate);
        }
        at = space + 1;
    }
    // An empty paragraph still returns one (empty) line, so it keeps a line's height in the detail
    // layout.
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

// Fills are translucent tints behind a whole row; marks are the full colours used for the "-" and
// "+" signs.
struct DiffColors {
    Color removed_fill, added_fill, removed_mark, added_mark;
};

// Removals in the theme's error colour, additions in its accent, both as light tints behind text.
DiffColors diff_colors(const Theme& theme)
{
    return {theme.error.with_alpha(34), theme.accent.with_alpha(34), theme.error, theme.accent};
}

} // namespace

// The available size is ignored; the panel always asks for kPanelSize and adapts to the real
// window in layout_panel.
Size HistoryView::measure(float, float, const LayoutContext&)
{
    return kPanelSize;
}

// Recomputes all panel geometry into m_geometry, rewraps the leading prose into m_prose, places
// every button and clamps both scroll offsets. draw_panel calls it before each paint, and
// button_rect, row_at and the draw helpers read what it last stored. Example: a 600-wide window
// gives a 568-wide panel, centred with a 16-px margin.
void HistoryView::layout_panel(Rect window, const TextRenderer& text, const Theme& theme)
{
    Geometry g;
    const float width = std::max(0.f, std::min(kPanelSize.width, window.width - 2 * kWindowMargin));
    const float height = std::max(0.f, std::min(kPanelSize.height, window.height - 2 * kWindowMargin));
    g.panel = {window.x + (window.width - width) / 2, window.y + (window.height - height) / 2, width, height};
    // The close button is a square of button height, 10 px below the panel top at the right pad.
    g.close = {g.panel.right() - kPad - kButtonHeight, g.panel.y + 10, kButtonHeight, kButtonHeight};
    const float bar_y = g.panel.bottom() - kPad - kButtonHeight;
    // The status line sits 8 px above the button bar and starts 26 px in, leaving room for the
    // 20-px spinner to its left.
    g.status = {g.panel.x + kPad + 26, bar_y - 8 - kStatusHeight, g.panel.width - 2 * kPad - 26,
                kStatusHeight};
    g.spinner = {g.panel.x + kPad, g.status.y + 1, 20, 20};
    // List and detail share one vertical span: from 8 px below the header to 8 px above the status
    // line.
    const float top = g.panel.y + kHeaderHeight + 8, bottom = g.status.y - 8;
    const float inner = std::max(0.f, g.panel.width - 2 * kPad);
    const float list_width = std::round(inner * kListShare);
    g.list = {g.panel.x + kPad, top, list_width, std::max(0.f, bottom - top)};
    g.detail = {g.list.right() + kGap, top, std::max(0.f, inner - list_width - kGap), g.list.height};
    g.line_height = text.line_height(kCodeStyle) + 2;

    const auto all = buttons();
    // Captured by reference in button_width, so lowering it later changes every width computed
    // after that.
    float button_padding = 24;
    auto button_width = [&](const PanelButton& b) {
        // A button is never narrower than its padding plus 40, whatever its label.
        return std::max(button_padding + 40, text.width(b.label, theme.body) + button_padding);
    };

    // The list: its entries, then a footer with the count and "Load older versions".
    g.list_content = m_list.empty() ? 0 : m_list.back().top + m_list.back().height;
    const float entries_end = g.list_content;
    // With a further page to load, the footer holds the count and the "Load older versions"
    // button; without one, only the 32-px count line is added, and only when versions exist.
    if (m_next_after)
        g.list_content += kFooterHeight;
    else if (!m_versions.empty())
        g.list_content += 32; // the count alone

    // The detail region: a row of its own buttons on top (comparison layout) or at the bottom
    // (restore confirmation), and the scrolled body.
    g.detail_body = g.detail.inset(1);
    // Detail buttons are walked in reverse and placed right to left with 8-px gaps, so the last
    // one ends 8 px from the detail's right edge.
    float detail_right = g.detail.right() - 8;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!is_detail_button(it->id))
            continue;
        const float w = button_width(*it);
        // The comparison-layout button goes in a top row; confirm and cancel go in a bottom row.
        const bool on_top = it->id == kDiffLayoutId;
        const float y = on_top ? g.detail.y + 8 : g.detail.bottom() - 8 - kButtonHeight;
        g.buttons.emplace_back(std::string(it->id), Rect{detail_right - w, y, w, kButtonHeight});
        detail_right -= w + 8;
        // A top row moves the body below it: 8 px margin, the button, 8 px more; the extra 1 in 17
        // keeps the 1-px inset. Example: a 400-high detail gives a 351-high body.
        if (on_top)
            g.detail_body = {g.detail.x + 1, g.detail.y + kButtonHeight + 16, g.detail.width - 2,
                             std::max(0.f, g.detail.height - kButtonHeight - 17)};
        else
            g.detail_body.height = std::max(0.f, g.detail.bottom() - kButtonHeight - 16 - g.detail_body.y);
    }

    // Prose (headings and paragraphs) comes first and is wrapped; the lines after it are not.
    const float prose_width = std::max(40.f, g.detail_body.width - 2 * kGap - ScrollBar::kWidth);
    // The detail content height starts with the top padding that draw_detail also leaves before
    // the first line.
    float content = kGap;
    m_prose.clear();
    // Only the leading run of heading, paragraph and hint lines is treated as prose; m_prose holds
    // one wrapped entry per such line, so m_prose.size() is the index of the first code line in
    // draw_detail.
    for (const auto& line : m_detail_lines) {
        using Kind = DetailLine::Kind;
        if (line.kind != Kind::Heading && line.kind != Kind::Paragraph && line.kind != Kind::Hint)
            break;
        const TextStyle& style = line.kind == Kind::Heading ? theme.heading
                                 : line.kind == Kind::Hint  ? theme.caption
                                                            : theme.body;
        auto wrapped = wrap(line.text, style, prose_width, text);
        // Each prose line adds its wrapped lines times its style's line height, then a 10-px gap
        // after headings or 8 px otherwise; draw_detail advances by the same amounts, so the two
        // must change together.
        content += float(wrapped.size()) * text.line_height(style) + (line.kind == Kind::Heading ? 10 : 8);
        m_prose.push_back(std::move(wrapped));
    }
    // Every line after the prose takes one fixed code-line height, and a bottom padding of kGap
    // closes the content.
    content += float(m_detail_lines.size() - m_prose.size()) * g.line_height + kGap;
    g.detail_content = content;

    // The bottom bar: Preview and Compare on the left, the restore commands on the right, Close in
    // the header. Labels are shortened when the panel is narrow.
    std::vector<const PanelButton*> left, right;
    // Only these five ids go in the bottom bar; Preview and Compare on the left, the restore
    // commands on the right.
    for (const auto& b : all) {
        if (b.id == kPreviewId || b.id == kCompareId)
            left.push_back(&b);
        else if (b.id == kRestoreId || b.id == kUndoId || b.id == kRedoId)
            right.push_back(&b);
    }
    // Too narrow: tighter padding first, then the longest labels shortened to a common width, so
    // that short ones ("Redo") stay whole.
    auto widths = [&] {
        // Widths are listed left buttons first, then right ones, so the right button r reads index
        // left.size() + r.
        std::vector<float> out;
        for (const auto* b : left)
            out.push_back(button_width(*b));
        for (const auto* b : right)
            out.push_back(button_width(*b));
        return out;
    };
    auto total = [](const std::vector<float>& w, float cap) {
        float sum = 0;
        for (float x : w)
            sum += std::min(x, cap);
        return sum;
    };
    // The inner width less the 8-px gaps between every pair of bar buttons.
    const float available = inner - 8 * float(left.size() + right.size() - 1);
    std::vector<float> w = widths();
    // First remedy for a narrow panel: halve the padding of every button from 24 to 12.
    if (total(w, 1e9f) > available) {
        button_padding = 12;
        w = widths();
    }
    // Starting at the widest width makes the cap a no-op when everything already fits.
    float cap = *std::max_element(w.begin(), w.end());
    if (total(w, cap) > available) {
        // Bisection for the largest cap whose capped sum fits; low always fits. Example: widths
        // 120, 100, 60 with 250 available converge on 95, so the two long labels get 95 each and
        // the 60 stays whole.
        float low = 0, high = cap;
        for (int i = 0; i < 24; ++i) {
            const float mid = (low + high) / 2;
            (total(w, mid) > available ? high : low) = mid;
        }
        cap = low;
    }
    std::size_t n = 0;
    // Left buttons run from the panel's left pad toward the right.
    float x = g.panel.x + kPad;
    for (const auto* b : left) {
        const float width_here = std::min(w[n++], cap);
        g.buttons.emplace_back(std::string(b->id), Rect{x, bar_y, width_here, kButtonHeight});
        x += width_here + 8;
    }
    // Right buttons are placed from the right pad leftward, iterating in reverse so the last one
    // ends flush right and the visual order matches the list order.
    x = g.panel.right() - kPad;
    for (std::size_t r = right.size(); r-- > 0;) {
        const float width_here = std::min(w[left.size() + r], cap);
        x -= width_here;
        g.buttons.emplace_back(std::string(right[r]->id), Rect{x, bar_y, width_here, kButtonHeight});
        x -= 8;
    }
    // Close is registered too, so button_rect can return its rect like any other button.
    g.buttons.emplace_back(std::string(kCloseId), g.close);

    // Keep the offsets in range, the selection in view, and place the scrolled footer button.
    m_geometry = std::move(g);
    Geometry& m = m_geometry;
    if (m_reveal_pending)
        reveal_selection();
    // A one-shot request to scroll to the end of the list; the clamp below corrects it when the
    // content is shorter than the view.
    if (std::exchange(m_reveal_footer, false))
        m_list_scroll = m.list_content - m.list.height;
    // The largest offset is content height minus visible height, and never below zero.
    m_list_scroll = std::clamp(m_list_scroll, 0.f, std::max(0.f, m.list_content - m.list.height));
    m_detail_scroll =
        std::clamp(m_detail_scroll, 0.f, std::max(0.f, m.detail_content - m.detail_body.height));
    // The load-older button scrolls with the list: 30 px below the entries' end, under the count
    // drawn at +4; it is narrowed by the scroll bar, and draw_buttons clips it to the list.
    if (m_next_after)
        m.buttons.emplace_back(std::string(kLoadOlderId),
                               Rect{m.list.x + 8, m.list.y + entries_end - m_list_scroll + 30,
                                    m.list.width - 16 - ScrollBar::kWidth, kButtonHeight});
    // Scroll bars receive their viewport and content height from this layout before they are
    // drawn.
    m_list_bar.set_geometry(m.list, m.list_content);
    m_detail_bar.set_geometry(m.detail_body, m.detail_content);
}

// Linear search over the rects placed by the last layout; ids not laid out, such as load-older
// with no further page, give nullopt.
std::optional<Rect> HistoryView::button_rect(std::string_view id) const
{
    for (const auto& [key, rect] : m_geometry.buttons)
        if (key == id)
            return rect;
    return std::nullopt;
}

// The point is moved into content coordinates by adding the scroll offset; day-heading entries
// carry no version and are never hit.
std::optional<std::size_t> HistoryView::row_at(Point p) const
{
    if (!m_geometry.list.contains(p))
        return std::nullopt;
    const float y = p.y - m_geometry.list.y + m_list_scroll;
    for (const auto& entry : m_list)
        if (entry.version && y >= entry.top && y < entry.top + entry.height)
            return entry.version;
    return std::nullopt;
}

// The pending flag is cleared even with no selection. The offset moves by the least amount that
// brings the row into view.
void HistoryView::reveal_selection()
{
    m_reveal_pending = false;
    if (!m_selected)
        return;
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].version != m_selected)
            continue;
        // Bring the day heading along when the row is the first of its day.
        float top = i > 0 && !m_list[i - 1].version ? m_list[i - 1].top : m_list[i].top;
        // The last version brings the footer along: the count and "Load older versions".
        float bottom = m_list[i].top + m_list[i].height;
        if (i + 1 == m_list.size())
            bottom = m_geometry.list_content;
        // The top is checked first, so a row taller than the view is shown from its top.
        if (top < m_list_scroll)
            m_list_scroll = top;
        else if (bottom > m_list_scroll + m_geometry.list.height)
            m_list_scroll = bottom - m_geometry.list.height;
        return;
    }
}

// Draws nothing while closed. It relayouts on every paint, so the geometry follows the window and
// the current data. Paint order is scrim, shadow, panel, header, list, divider, detail, status and
// buttons, with later parts drawn over earlier ones.
void HistoryView::draw_panel(Scene& scene, Rect window, const DrawContext& context)
{
    if (!m_open)
        return;
    const Theme& theme = context.theme;
    const TextRenderer& text = context.text;
    layout_panel(window, text, theme);
    const Geometry& g = m_geometry;

    scene.fill_rect(window, theme.scrim);
    scene.shadow(g.panel, Color::rgb(0x000000, 60), 24, theme.panel_radius);
    scene.fill_rect(g.panel, theme.surface, theme.panel_radius);
    scene.stroke_rect(g.panel, theme.border, 1, theme.panel_radius);

    // Header: the title, and the file with the count beneath it.
    const float title_width = g.close.x - g.panel.x - 2 * kPad;
    const float title_height = text.line_height(theme.heading);
    scene.text(std::string(caption(Caption::Title)),
               {g.panel.x + kPad, g.panel.y + 10, title_width, title_height}, theme.heading, theme.text);
    // The file name is elided in the middle to at most 60% of the width so the count after it
    // usually stays visible; the whole line is then elided at its end.
    std::string subtitle = text.elide_middle(m_file_name, theme.caption, title_width * 0.6f);
    subtitle += " · " + count_text();
    scene.text(
        text.elide_end(subtitle, theme.caption, title_width),
        {g.panel.x + kPad, g.panel.y + 12 + title_height, title_width, text.line_height(theme.caption)},
        theme.caption, theme.text_muted);
    if (m_hovered == kCloseId)
        scene.fill_rect(g.close, theme.hover, theme.radius);
    draw_glyph(scene, Glyph::Close, g.close.inset(8), theme.text);
    if (m_has_focus && m_focus == kCloseId)
        scene.stroke_rect(g.close, theme.focus_ring, 2, theme.radius);
    scene.line({g.panel.x, g.list.y - 4}, {g.panel.right(), g.list.y - 4}, theme.border);

    draw_list(scene, context);
    // The vertical divider is centred in the kGap between the list and the detail region.
    scene.line({g.detail.x - kGap / 2, g.list.y}, {g.detail.x - kGap / 2, g.list.bottom()}, theme.border);
    draw_detail(scene, context);

    // Status line, with the spinner while a call runs.
    if (m_running) {
        // A spinner is built for each frame; its bounds must be set before draw.
        Spinner spinner;
        spinner.set_bounds(g.spinner);
        spinner.draw(scene, context);
    }
    scene.text(text.elide_end(m_status, theme.body, g.status.width), g.status, theme.body, theme.text);
    draw_buttons(scene, context);
}

void HistoryView::draw_list(Scene& scene, const DrawContext& context) const
{
    const Theme& theme = context.theme;
    const TextRenderer& text = context.text;
    const Geometry& g = m_geometry;
    // The list itself holds focus when the panel has focus and no button id is focused.
    const bool list_focused = m_has_focus && m_focus.empty();
    scene.push_clip(g.list);
    // Row content ends before the scroll bar, with 4 px to spare.
    const float pad = 10, right = g.list.right() - ScrollBar::kWidth - 4;
    for (const auto& entry : m_list) {
        // Entry tops are content coordinates; subtracting the scroll gives the screen y.
        const float y = g.list.y + entry.top - m_list_scroll;
        if (y + entry.height < g.list.y || y > g.list.bottom())
            continue; // only what is visible
        if (!entry.version) {
            TextStyle style = theme.caption;
            style.weight = FontWeight::Bold;
            scene.text(entry.day, {g.list.x + pad, y + 8, right - g.list.x - pad, entry.height - 8}, style,
                       theme.text_muted);
            continue;
        }
        const std::size_t i = *entry.version;
        const Rect row{g.list.x + 2, y + 1, right - g.list.x - 2, entry.height - 2};
        // Selection wins over hover when both apply to the same row.
        if (m_selected == i)
            scene.fill_rect(row, theme.selection, theme.radius);
        else if (m_hovered_row == i)
            scene.fill_rect(row, theme.hover, theme.radius);
        if (m_selected == i && list_focused)
            scene.stroke_rect(row, theme.focus_ring, 2, theme.radius);
        if (m_marked == i)
            scene.fill_rect({row.x + 2, row.y + 6, 3, row.height - 12}, theme.accent, 1.5f);
        // Badges on the right of the first line: "Current" and "Marked".
        float badge_x = row.right() - 8;
        auto badge = [&](std::string_view label, bool filled) {
            // The text is inset 7 px on each side; radius 9 on an 18-px height makes a pill shape.
            const float w = text.width(label, theme.caption) + 14;
            badge_x -= w;
            Rect r{badge_x, row.y + 7, w, 18};
            if (filled)
                scene.fill_rect(r, theme.accent, 9);
            else
                scene.stroke_rect(r, theme.accent, 1, 9);
            scene.text(std::string(label), {r.x + 7, r.y, w - 14, r.height}, theme.caption,
                       filled ? theme.accent_text : theme.accent);
            badge_x -= 6;
        };
        if (is_head(i))
            badge(caption(Caption::Current), true);
        if (m_marked == i)
            badge(caption(Caption::Marked), false);
        TextStyle action_style = theme.body;
        action_style.weight = FontWeight::Medium;
        const float text_x = row.x + 12;
        // Only the first line is shortened to make room for the badges; the second line uses the
        // full row.
        scene.text(text.elide_end(action_text(m_versions[i]), action_style, badge_x - text_x),
                   {text_x, row.y + 5, badge_x - text_x, 22}, action_style, theme.text);
        scene.text(text.elide_end(row_detail_line(i), theme.caption, row.right() - 8 - text_x),
                   {text_x, row.y + 26, row.right() - 8 - text_x, 18}, theme.caption, theme.text_muted);
    }
    // The count sits 4 px below the entries' end, matching the footer height layout_panel added.
    const float footer = m_list.empty() ? 0 : m_list.back().top + m_list.back().height;
    if (m_list.empty()) {
        scene.text(text.elide_end(empty_text(), theme.body, g.list.width - 2 * pad),
                   {g.list.x + pad, g.list.y + 8, g.list.width - 2 * pad, 24}, theme.body, theme.text_muted);
    } else {
        scene.text(count_text(),
                   {g.list.x + pad, g.list.y + footer - m_list_scroll + 4, g.list.width - 2 * pad, 22},
                   theme.caption, theme.text_muted);
    }
    m_list_bar.draw(scene, theme, m_list_scroll);
    scene.pop_clip();
}

// Paints the wrapped prose from m_prose, then the numbered preview or comparison lines, within the
// body clip. The vertical advances here must match the content height computed in layout_panel.
void HistoryView::draw_detail(Scene& scene, const DrawContext& context) const
{
    using Kind = DetailLine::Kind;
    const Theme& theme = context.theme;
    const TextRenderer& text = context.text;
    const Geometry& g = m_geometry;
    const Rect body = g.detail_body;
    // The focus ring goes around the whole detail region and is drawn before the body clip is
    // pushed.
    if (m_has_focus && m_focus == kDetailId)
        scene.stroke_rect(g.detail, theme.focus_ring, 2, theme.radius);
    scene.push_clip(body);
    const float left = body.x + kGap, right = body.right() - kGap - ScrollBar::kWidth;
    float y = body.y + kGap - m_detail_scroll;

    // Prose.
    for (std::size_t p = 0; p < m_prose.size(); ++p) {
        const auto& line = m_detail_lines[p];
        const TextStyle& style = line.kind == Kind::Heading ? theme.heading
                                 : line.kind == Kind::Hint  ? theme.caption
                                                            : theme.body;
        const Color color = line.kind == Kind::Hint ? theme.text_muted : theme.text;
        const float lh = text.line_height(style);
        for (const auto& wrapped : m_prose[p]) {
            // Only visible wrapped lines are drawn, but y advances for all of them to keep later
            // lines in place.
            if (y + lh >= body.y && y <= body.bottom())
                scene.text(wrapped, {left, y, right - left, lh}, style, color);
            y += lh;
        }
        y += line.kind == Kind::Heading ? 10 : 8;
    }

    // Lines of a preview or comparison: only the visible ones, numbered, tinted by kind.
    const DiffColors colors = diff_colors(theme);
    const float lh = g.line_height;
    const std::size_t first_line = m_prose.size();
    const std::size_t count = m_detail_lines.size() - first_line;
    const float lines_top = y;
    // Index of the first row at or above the body top. Example: lines_top 100 px above the body
    // with a 17-px line height gives 5, a row partly scrolled off.
    std::size_t from = lines_top < body.y ? std::size_t((body.y - lines_top) / lh) : 0;
    // The number gutter is sized for the largest line number in either column, with at least two
    // digits: a largest of 1234 measures "0000".
    std::size_t widest = 0;
    for (std::size_t i = first_line; i < m_detail_lines.size(); ++i)
        widest = std::max(
            {widest, m_detail_lines[i].number.value_or(0), m_detail_lines[i].right_number.value_or(0)});
    const float number_width = text.width(
        std::string(std::max<std::size_t>(2, fmt::formatted_size("{}", widest)), '0'), theme.caption);
    // Draws one column of a row: a tint for removals and additions, hunk rows as muted caption
    // text spanning the column, a number gutter except for plain Text, an optional 12-px sign
    // column, then the code unless the line is Blank.
    auto column = [&](Kind kind, const std::string& line, std::optional<std::size_t> number, float x0,
                      float x1, float row_y, bool sign) {
        if (kind == Kind::Removed || kind == Kind::Added)
            scene.fill_rect({x0, row_y, x1 - x0, lh},
                            kind == Kind::Removed ? colors.removed_fill : colors.added_fill);
        if (kind == Kind::Hunk) {
            scene.fill_rect({x0, row_y, x1 - x0, lh}, theme.hover);
            scene.text(text.elide_end(line, theme.caption, x1 - x0 - 8), {x0 + 4, row_y, x1 - x0 - 8, lh},
                       theme.caption, theme.text_muted);
            return;
        }
        float x = x0 + 4;
        // Plain Text lines get no gutter, so their text starts at the column's edge.
        if (kind != Kind::Text) {
            if (number)
                scene.text(fmt::format("{}", *number), {x, row_y, number_width, lh}, theme.caption,
                           theme.text_disabled);
            x += number_width + 4;
        }
        // Signs are drawn only in single-column rows; side-by-side columns pass false and rely on
        // the tint.
        if (sign) {
            std::string_view mark = kind == Kind::Removed ? "-" : kind == Kind::Added ? "+" : "";
            if (!mark.empty())
                scene.text(std::string(mark), {x, row_y, 10, lh}, kCodeStyle,
                           kind == Kind::Removed ? colors.removed_mark : colors.added_mark);
            x += 12;
        }
        if (kind != Kind::Blank)
            scene.text(text.elide_end(line, kCodeStyle, x1 - x - 4), {x, row_y, x1 - x - 4, lh}, kCodeStyle,
                       theme.text);
    };
    for (std::size_t i = from; i < count; ++i) {
        const float row_y = lines_top + float(i) * lh;
        // Rows are drawn in order, so the first one below the body ends the loop.
        if (row_y > body.bottom())
            break;
        const auto& line = m_detail_lines[first_line + i];
        // Two-column rows split at the midpoint with 2 px on each side of it.
        if (line.two_columns) {
            const float mid = (left + right) / 2;
            column(line.kind, line.text, line.number, left, mid - 2, row_y, false);
            column(line.right_kind, line.right_text, line.right_number, mid + 2, right, row_y, false);
            continue;
        }
        column(line.kind, line.text, line.number, left, right, row_y, line.kind != Kind::Text);
    }
    // The divider between columns is drawn when the first code line is two-column, from the top of
    // the lines or the body top down.
    if (count > 0 && m_detail_lines[first_line].two_columns) {
        const float mid = (left + right) / 2;
        scene.line({mid, std::max(body.y, lines_top)}, {mid, body.bottom()}, theme.border);
    }
    m_detail_bar.draw(scene, theme, m_detail_scroll);
    scene.pop_clip();
}

// Labels and enabled states come from buttons(), and rects from the last layout; a button without
// a rect is skipped.
void HistoryView::draw_buttons(Scene& scene, const DrawContext& context) const
{
    const Theme& theme = context.theme;
    const TextRenderer& text = context.text;
    const Geometry& g = m_geometry;
    for (const auto& button : buttons()) {
        if (button.id == kCloseId)
            continue; // drawn as a glyph in the header
        auto rect = button_rect(button.id);
        if (!rect)
            continue;
        // The load-older button lives inside the scrolling list, so it is clipped to the list and
        // hidden when scrolled out.
        const bool in_list = button.id == kLoadOlderId;
        if (in_list)
            scene.push_clip(g.list);
        const Rect r = *rect;
        // Confirm is the primary button: filled with the accent when enabled and left without a
        // border; disabled buttons always get a border.
        const bool primary = button.id == kConfirmId;
        if (primary && button.enabled)
            scene.fill_rect(r, theme.accent, theme.radius);
        else if (button.enabled && m_hovered == button.id)
            scene.fill_rect(r, theme.hover, theme.radius);
        if (!primary || !button.enabled)
            scene.stroke_rect(r, theme.border, 1, theme.radius);
        if (m_has_focus && m_focus == button.id)
            scene.stroke_rect(r.inset(-2), theme.focus_ring, 2, theme.radius + 2);
        const Color color = !button.enabled ? theme.text_disabled : primary ? theme.accent_text : theme.text;
        // The label is elided to the width less 10 and centred using its measured width.
        const std::string label = text.elide_end(button.label, theme.body, r.width - 10);
        const float w = text.width(label, theme.body);
        scene.text(label, {r.x + (r.width - w) / 2, r.y, w + 1, r.height}, theme.body, color);
        if (in_list)
            scene.pop_clip();
    }
}

} // namespace vask_ui
