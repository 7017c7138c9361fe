#include "platform/ui/qt/drag.hpp"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

#include "platform/base/utf8.hpp"
#include "platform/ui/dnd.hpp"
#include "platform/ui/qt/qt_modifiers.hpp"

namespace vask_ui::qt {

namespace {

constexpr const char* kUriListType = "text/uri-list";

std::shared_ptr<spdlog::logger> drag_log()
{
    static auto logger = [] {
        auto existing = spdlog::get("vask_ui::dnd");
        return existing ? existing : spdlog::default_logger()->clone("vask_ui::dnd");
    }();
    return logger;
}

// The offscreen and minimal platforms have no windowing system to drag across.
bool platform_has_drags()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// Runs the platform drag of `paths` from `window`; QDrag::exec spins its own event loop until the
// drop or the cancel. Qt deletes the QDrag once it is over. The files are moved or copied by
// whoever takes the drop, so the action the target reports needs nothing done here.
void run_file_drag(QWindow& window, const std::vector<std::filesystem::path>& paths)
{
    // The drag was scheduled while the button was held; a release already handled would leave a
    // drag that no button ends.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        drag_log()->debug("file drag dropped: the button was released before it could start");
        return;
    }
    auto* drag = new QDrag(&window);
    drag->setMimeData(file_drag_data(paths).release());
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    drag_log()->debug("file drag of {} items ended with action {}", paths.size(), int(action));
}

// The local files the drag's text/uri-list names; empty when it has none.
std::vector<std::filesystem::path> dropped_files(const QDropEvent& drop)
{
    const QMimeData* data = drop.mimeData();
    if (!data || !data->hasFormat(QLatin1String(kUriListType)))
        return {};
    const QByteArray bytes = data->data(QLatin1String(kUriListType));
    return dnd::parse_uri_list(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// What the drag over the window shows: Shift asks for a move and Ctrl for a copy, as the explorer
// decides on the drop; otherwise the source's proposal.
Qt::DropAction shown_action(const QDropEvent& drag)
{
    const Qt::KeyboardModifiers held = drag.modifiers();
    Qt::DropAction wanted = drag.proposedAction();
    if (held & Qt::ControlModifier)
        wanted = Qt::CopyAction;
    else if (held & Qt::ShiftModifier)
        wanted = Qt::MoveAction;
    return drag.possibleActions() & wanted ? wanted : drag.proposedAction();
}

// The action reported to the source of a drop. The files are moved or copied here, so the source
// must never delete them afterwards (which a reported move allows): copy whenever it is offered.
Qt::DropAction reported_drop_action(const QDropEvent& drop)
{
    return drop.possibleActions() & Qt::CopyAction ? Qt::CopyAction : drop.proposedAction();
}

} // namespace

FileDragSource::FileDragSource(QWindow& window)
{
    QPointer<QWindow> source(&window);
    dnd::set_backend([source](std::span<const std::filesystem::path> paths) {
        if (!source || !platform_has_drags())
            return false;
        // The drag runs its own event loop; it starts once the current event has been handled,
        // never inside it.
        QTimer::singleShot(0, source, [source, items = std::vector(paths.begin(), paths.end())] {
            if (source)
                run_file_drag(*source, items);
        });
        return true;
    });
}

FileDragSource::~FileDragSource()
{
    dnd::set_backend({});
}

std::unique_ptr<QMimeData> file_drag_data(std::span<const std::filesystem::path> paths)
{
    auto data = std::make_unique<QMimeData>();
    const std::string uris = dnd::uri_list(paths);
    data->setData(QLatin1String(kUriListType), QByteArray(uris.data(), qsizetype(uris.size())));
    std::string text;
    for (const auto& path : paths) {
        if (!text.empty())
            text += '\n';
        text += vask_base::lossy_utf8(path);
    }
    data->setText(QString::fromStdString(text));
    return data;
}

std::optional<InputEvent> take_file_drag_event(QEvent& event, const QWindow& window)
{
    switch (event.type()) {
    case QEvent::DragLeave:
        return FileDragLeave{};
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = static_cast<QDragMoveEvent&>(event);
        auto paths = dropped_files(drag);
        if (paths.empty()) {
            drag.ignore();
            return std::nullopt;
        }
        drag.setDropAction(shown_action(drag));
        drag.accept();
        // Qt reports positions in device-independent pixels, the toolkit's logical pixels.
        return FileDragMove{{float(drag.position().x()), float(drag.position().y())},
                            to_modifiers(drag.modifiers()),
                            std::move(paths)};
    }
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(event);
        auto paths = dropped_files(drop);
        if (paths.empty()) {
            drop.ignore();
            return std::nullopt;
        }
        drop.setDropAction(reported_drop_action(drop));
        drop.accept();
        return FileDrop{{float(drop.position().x()), float(drop.position().y())},
                        to_modifiers(drop.modifiers()),
                        std::move(paths),
                        drop.source() == &window};
    }
    default:
        return std::nullopt;
    }
}

} // namespace vask_ui::qt
