#pragma once

#include <QEvent>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "platform/ui/input.hpp"

class QMimeData;

namespace vask_ui::qt {

// Carries file drags out of `window` through the platform while it lives: it installs the
// toolkit's drag backend (dnd::set_backend) and removes it again when dropped. On the offscreen
// and minimal platforms no drag can run, so the backend declines and drags stay inside the window.
class FileDragSource {
  public:
    explicit FileDragSource(QWindow& window);
    ~FileDragSource();
    FileDragSource(const FileDragSource&) = delete;
    FileDragSource& operator=(const FileDragSource&) = delete;
};

// What a file drag offers other programs: "text/uri-list" byte for byte (names that are not
// UTF-8 included) and "text/plain" with the paths, one a line, for programs that take only text.
std::unique_ptr<QMimeData> file_drag_data(std::span<const std::filesystem::path> paths);

// Translates a drag entering, moving over, leaving or dropping on `window` into the toolkit's
// event and answers the platform: the drag is accepted only while its text/uri-list names at
// least one local file. None for other events, and for drags that name no local file (those are
// refused here).
std::optional<InputEvent> take_file_drag_event(QEvent& event, const QWindow& window);

} // namespace vask_ui::qt
