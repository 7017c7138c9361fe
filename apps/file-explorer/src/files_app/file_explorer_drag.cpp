// Dragging items: an armed press becomes a drag after a few pixels. The platform carries it out of
// the window when it can; otherwise it stays inside: the folder under the pointer is highlighted
// and a release moves the items there (or adds a dragged folder to the favourites when it is
// dropped on the sidebar). Files the platform drags over the window, from other programs or from
// this window's own drag, get the same highlight and are moved or copied where they are dropped.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "fileops/clipboard.hpp"
#include "fileops/drop_transfer.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "platform/base/fs.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/dnd.hpp"
#include "platform/ui/icons.hpp"

namespace file_explorer {

namespace {

constexpr float kDragThreshold = 6;

std::shared_ptr<spdlog::logger> drag_log()
{
    static auto logger = [] {
        auto existing = spdlog::get("file_explorer::drag");
        return existing ? existing : spdlog::default_logger()->clone("file_explorer::drag");
    }();
    return logger;
}

bool contains(std::span<const std::filesystem::path> items, const std::filesystem::path& path)
{
    return std::ranges::find(items, path) != items.end();
}

// The paths as one log field.
std::string listed(std::span<const std::filesystem::path> paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(vask_base::lossy_utf8(path));
    return fmt::format("{}", names);
}

// The dragged paths that may be acted on, once each: absolute, without "." or ".." parts. The
// window host passes local files only; this holds whoever sends the event.
std::vector<std::filesystem::path> droppable(std::span<const std::filesystem::path> paths)
{
    std::vector<std::filesystem::path> items;
    for (const auto& path : paths) {
        const bool plain = path.is_absolute() &&
                           std::ranges::none_of(path, [](const auto& part) { return part == "." || part == ".."; });
        if (plain && !contains(items, path))
            items.push_back(path);
    }
    return items;
}

// Ctrl asks for a copy (with Shift as well, which elsewhere makes links: a copy loses nothing) and
// Shift for a move. Without either, this window's own drag moves as a drag inside it does, and
// files from elsewhere move within their file system and are copied across.
DropIntent drop_intent(const vask_ui::FileDrop& drop)
{
    if (drop.modifiers.has(vask_ui::Modifier::Ctrl))
        return DropIntent::Copy;
    if (drop.modifiers.has(vask_ui::Modifier::Shift))
        return DropIntent::Move;
    return drop.from_this_window ? DropIntent::Move : DropIntent::ByFileSystem;
}

// Applying a drop's outcome once it has run: a reload when anything arrived, and its notice.
ApplyOutcome drop_outcome(bool arrived, std::string notice)
{
    return [arrived, notice = std::move(notice)](ExplorerContext& explorer) {
        if (arrived)
            explorer.reload();
        explorer.set_notice(notice);
        return Applied::done();
    };
}

} // namespace

bool FileExplorerWidget::arm_drag(const action::ArmDrag& armed)
{
    // Items leave the Trash only by being restored: moving one would leave its record behind.
    if (is_trash())
        return false;
    m_armed_drag = armed;
    drag_log()->debug("drag armed path={} at=({}, {})", vask_base::lossy_utf8(armed.path), armed.position.x,
                      armed.position.y);
    return false;
}

// The file view reports a press that moved far enough too (unless a layout rebuild replaced it):
// only the first start of an armed press counts. Presses are never armed in the Trash.
bool FileExplorerWidget::start_drag(const action::StartDrag& start)
{
    if (m_drag || !m_armed_drag)
        return false;
    std::vector<std::filesystem::path> items{start.path};
    if (contains(m_drag_candidates, start.path))
        items = m_drag_candidates;
    drag_log()->debug("drag begins path={}", vask_base::lossy_utf8(start.path));
    if (vask_ui::dnd::start_file_drag(items)) {
        // The platform runs the drag from here on; a drop back onto this window arrives as a FileDrop.
        drag_log()->debug("carrying the drag out of this app as a client drag paths={}", listed(items));
        cancel_drag();
        return true;
    }
    m_armed_drag.reset();
    m_drop_target.reset();
    m_drag = InternalDrag{std::move(items), start.path, start.is_dir};
    return true;
}

std::optional<std::filesystem::path> FileExplorerWidget::drop_target_at(vask_ui::Point p,
                                                                        std::span<const std::filesystem::path> dragged) const
{
    for (const auto& target : m_drop_targets)
        if (target.rect.contains(p) && !contains(dragged, target.path))
            return target.path;
    if (auto parent = parent_for_up(m_current))
        if (auto up = m_toolbar.control_rect("files.up"); up && up->contains(p))
            return parent;
    return std::nullopt;
}

// While an internal drag runs, pointer moves track the drop target and the primary release drops.
bool FileExplorerWidget::handle_drag_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    if (handle_file_drag_event(event)) {
        context.handled = true;
        return true;
    }
    if (auto* move = std::get_if<vask_ui::PointerMove>(&event)) {
        // The armed press lives here, not in the file view, which a layout rebuild replaces.
        if (!m_drag && m_armed_drag) {
            float dx = move->position.x - m_armed_drag->position.x, dy = move->position.y - m_armed_drag->position.y;
            if (dx * dx + dy * dy > kDragThreshold * kDragThreshold)
                apply(action::StartDrag{m_armed_drag->path, m_armed_drag->is_dir});
        }
        if (!m_drag)
            return false;
        m_drop_target = drop_target_at(move->position, m_drag->items);
        mark_redraw();
        context.handled = true;
        return true;
    }
    auto* release = std::get_if<vask_ui::PointerRelease>(&event);
    if (!release || release->button != vask_ui::MouseButton::Primary)
        return false;
    m_armed_drag.reset();
    if (!m_drag)
        return false;
    drop(release->position);
    context.handled = true;
    return true;
}

void FileExplorerWidget::cancel_drag()
{
    m_armed_drag.reset();
    m_drag.reset();
    m_drop_target.reset();
    m_drag_candidates.clear();
    mark_dirty();
}

bool FileExplorerWidget::is_over_places(vask_ui::Point p) const
{
    return m_sidebar && m_shell.shows_sidebar() && m_sidebar->bounds().contains(p);
}

void FileExplorerWidget::drop(vask_ui::Point p)
{
    InternalDrag drag = std::move(*m_drag);
    auto target = drop_target_at(p, drag.items);
    m_drag.reset();
    m_drop_target.reset();
    mark_dirty();
    if (!target) {
        if (is_over_places(p) && drag.items.size() == 1 && drag.is_dir)
            apply(action::AddFavourite{drag.items.front(), std::nullopt});
        return;
    }
    run_file_operation(FileOperation{
        .title = i18n::message("files-op-moving"),
        .changes = drag.items,
        .into = {*target},
        .work = [items = drag.items, target = *target]() -> ApplyOutcome {
            auto report = move_by_drop(items, target);
            return drop_outcome(report.moved > 0, std::move(report.notice));
        }});
}

// The platform's file drags: a move tracks the drop target as an internal drag does, a drop moves
// or copies the files. Nothing is shown or done where the folder cannot change.
bool FileExplorerWidget::handle_file_drag_event(const vask_ui::InputEvent& event)
{
    if (auto* move = std::get_if<vask_ui::FileDragMove>(&event)) {
        m_drop_target.reset();
        if (auto items = droppable(move->paths); !items.empty() && !file_drop_refusal())
            m_drop_target = drop_target_at(move->position, items);
    } else if (std::holds_alternative<vask_ui::FileDragLeave>(event)) {
        m_drop_target.reset();
    } else if (auto* drop = std::get_if<vask_ui::FileDrop>(&event)) {
        m_drop_target.reset();
        drop_files(*drop);
    } else {
        return false;
    }
    mark_redraw();
    return true;
}

std::optional<std::string> FileExplorerWidget::file_drop_refusal() const
{
    // Items enter the Trash only by being deleted, and archives are read-only.
    if (m_archive)
        return i18n::message("files-archive-read-only");
    if (is_trash())
        return i18n::message("files-trash-read-only");
    return std::nullopt;
}

// Where files dropped at `p` go: a folder item or the Up button as for an internal drag, else,
// for files from elsewhere, the folder shown when the drop lands in the view. A drop of this
// window's own drag onto empty space leaves the items where they are, as an internal drop does.
std::optional<std::filesystem::path> FileExplorerWidget::file_drop_target(const vask_ui::FileDrop& drop,
                                                                          std::span<const std::filesystem::path> items) const
{
    if (auto target = drop_target_at(drop.position, items))
        return target;
    if (!drop.from_this_window && !is_over_places(drop.position) && m_list_rect.contains(drop.position))
        return m_current;
    return std::nullopt;
}

void FileExplorerWidget::drop_files(const vask_ui::FileDrop& drop)
{
    const auto items = droppable(drop.paths);
    if (items.empty())
        return;
    mark_dirty();
    if (auto refused = file_drop_refusal()) {
        set_notice(std::move(*refused));
        return;
    }
    auto target = file_drop_target(drop, items);
    if (!target) {
        if (is_over_places(drop.position) && items.size() == 1 && vask_base::directory_exists(items.front()))
            apply(action::AddFavourite{items.front(), std::nullopt});
        return;
    }
    const TransferMode mode = drop_transfer_mode(items, *target, drop_intent(drop));
    drag_log()->debug("files dropped target={} mode={} paths={}", vask_base::lossy_utf8(*target),
                      mode == TransferMode::Move ? "move" : "copy", listed(items));
    run_file_operation(FileOperation{
        .title = i18n::message(mode == TransferMode::Move ? "files-op-moving" : "files-op-copying"),
        .reads = mode == TransferMode::Copy ? items : std::vector<std::filesystem::path>{},
        .changes = mode == TransferMode::Move ? items : std::vector<std::filesystem::path>{},
        .into = {*target},
        .work = [items, target = *target, mode]() -> ApplyOutcome {
            auto report = transfer_by_drop(items, target, mode);
            return drop_outcome(report.transferred > 0, std::move(report.notice));
        }});
}

void FileExplorerWidget::draw_drag(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    const auto& theme = context.theme;
    const float pad_x = theme.spacing / 2, pad_y = theme.spacing / 2;
    std::optional<vask_ui::Rect> highlight;
    if (m_drop_target) {
        for (const auto& t : m_drop_targets)
            if (t.path == *m_drop_target)
                highlight = t.rect;
        if (!highlight && *m_drop_target == parent_for_up(m_current))
            highlight = m_toolbar.control_rect("files.up");
    }
    if (highlight) {
        vask_ui::Rect r{highlight->x + pad_x, highlight->y + pad_y / 2, highlight->width - 2 * pad_x, highlight->height - pad_y};
        scene.fill_rect(r, theme.accent.with_alpha(std::uint8_t(theme.accent.a / 4)), theme.radius);
        scene.stroke_rect(r, theme.accent, 2, theme.radius);
    }
    // The platform draws its own drag icon for the drags it runs.
    if (!m_drag)
        return;

    // The ghost: a card following the pointer with the item's icon and name, or the item count.
    std::string label;
    if (m_drag->items.size() < 2) {
        auto name = m_drag->path.filename();
        label = name.empty() ? vask_base::lossy_utf8(m_drag->path) : vask_base::lossy_utf8(name);
    } else {
        label = i18n::message_with_args("files-drag-items", {{"count", double(m_drag->items.size())}});
    }
    const float text_h = context.text.line_height(theme.body);
    const float icon = 18;
    const float w = context.text.width(label, theme.body) + 44; // 10 + icon + 8 before, 8 after
    const float h = std::max(2 * pad_y + text_h, 30.f);
    vask_ui::Rect card{m_pointer.x + 14, m_pointer.y + 6, w, h};
    scene.shadow(card, vask_ui::Color::rgb(0x000000, 50), 10, theme.radius);
    scene.fill_rect(card, theme.surface, theme.radius);
    scene.stroke_rect(card, theme.border, 1, theme.radius);
    auto kind = vask_ui::icons::icon_for(m_drag->is_dir ? std::string_view() : std::string_view("application/octet-stream"),
                                         m_drag->is_dir);
    vask_ui::icons::draw(scene, kind, {card.x + 10, card.y + (h - icon) / 2, icon, icon}, theme);
    scene.text(label, {card.x + 10 + icon + 8, card.y, w - icon - 18, h}, theme.body, theme.text);
}

} // namespace file_explorer
