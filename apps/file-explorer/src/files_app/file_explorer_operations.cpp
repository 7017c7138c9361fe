// Long file operations in the window: starting them on the operation queue, applying them as they
// finish, their progress pill with its bar and Cancel button, and stopping them.
#include <algorithm>
#include <cmath>

#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {

using vask_ui::Rect;

Applied FileExplorerWidget::run_file_operation(FileOperation operation)
{
    if (auto busy = m_file_operations.conflict(operation.reads, operation.changes, operation.into)) {
        set_notice(*busy);
        return Applied::failed(std::move(*busy));
    }
    // A command of another program waits for the operation's end; the zero id answers nobody.
    std::optional<InvocationId> invocation;
    if (m_serving && *m_serving != InvocationId{})
        invocation = m_serving;
    if (invocation) {
        if (auto admitted = m_background.pending().admit(); !admitted)
            return Applied::failed(admitted.error().text);
    }
    auto finished = m_file_operations.start(std::move(operation), invocation);
    if (finished)
        return (*finished)(*this);
    mark_dirty();
    if (invocation) {
        m_background.pending().start(*invocation);
        return Applied::started();
    }
    return Applied::done();
}

void FileExplorerWidget::take_file_operations()
{
    for (auto& finished : m_file_operations.take_finished()) {
        Applied applied = finished.apply(*this);
        if (finished.invocation) {
            vask_base::Status outcome;
            if (applied.failure)
                outcome = vask_base::failure(*applied.failure);
            m_background.pending().complete(outcome, "files.file_operation_failed");
        }
        mark_dirty();
    }
}

void FileExplorerWidget::cancel_file_operations()
{
    m_file_operations.cancel_all();
    mark_redraw();
}

void FileExplorerWidget::draw_operation_pill(vask_ui::Scene& scene, const vask_ui::DrawContext& context,
                                             const FileOperations::Shown& shown)
{
    const auto& theme = context.theme;
    const Rect area = bounds();
    const float margin = theme.margin;
    constexpr float kPadX = 14, kBar = 4, kGap = 6;
    const float line = context.text.line_height(theme.caption);
    const float height = std::ceil(line + kBar + 3 * kGap);
    const std::string cancel = i18n::message("files-op-cancel");
    const float cancel_width = std::ceil(context.text.width(cancel, theme.caption) + 2 * kPadX);
    const std::string text = progress_line(shown);
    const float room = std::max(0.0f, area.width - 2 * margin - cancel_width);
    const float text_width = std::min(std::ceil(context.text.width(text, theme.caption) + 2 * kPadX), room);
    // The pill keeps its width while the counts change, so that it does not jitter: at least half
    // the room, or what the text needs.
    const float width = std::max(text_width, std::min(room, 420.0f)) + cancel_width;
    const Rect pill{area.right() - margin - width, area.bottom() - margin - height, width, height};
    scene.shadow(pill, vask_ui::Color::rgb(0x000000, 50), 8, 12);
    scene.fill_rect(pill, theme.text.with_alpha(240), 12);
    const float body = width - cancel_width;
    scene.text(context.text.elide_end(text, theme.caption, body - 2 * kPadX), {pill.x + kPadX, pill.y + kGap, body - 2 * kPadX, line},
               theme.caption, theme.surface);
    // The bar: bytes when the operation moves bytes, else items.
    const auto& p = shown.progress;
    double fraction = 0;
    if (p.bytes_total > 0)
        fraction = double(std::min(p.bytes_done, p.bytes_total)) / double(p.bytes_total);
    else if (p.items_total > 0)
        fraction = double(std::min(p.items_done, p.items_total)) / double(p.items_total);
    const Rect track{pill.x + kPadX, pill.y + 2 * kGap + line, body - 2 * kPadX, kBar};
    scene.fill_rect(track, theme.surface.with_alpha(70), kBar / 2);
    if (fraction > 0)
        scene.fill_rect({track.x, track.y, float(double(track.width) * fraction), kBar}, theme.accent, kBar / 2);
    const Rect button{pill.x + body, pill.y + kGap, cancel_width - kGap, height - 2 * kGap};
    const bool hovered = button.contains(m_pointer);
    scene.fill_rect(button, theme.surface.with_alpha(hovered ? 90 : 45), 8);
    scene.text(cancel, {button.x + (button.width - context.text.width(cancel, theme.caption)) / 2, button.y + (button.height - line) / 2,
                        button.width, line},
               theme.caption, theme.surface);
    m_cancel_rect = button;
}

} // namespace file_explorer
