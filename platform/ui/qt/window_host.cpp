#include "platform/ui/qt/window_host.hpp"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "platform/ui/qt/drag.hpp"
#include "platform/ui/qt/qt_modifiers.hpp"
#include "platform/ui/qt/scene_player.hpp"
#include "platform/ui/wake_request.hpp"

namespace vask_ui::qt {

namespace {

MouseButton to_button(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return MouseButton::Secondary;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::BackButton: return MouseButton::Back;
    case Qt::ForwardButton: return MouseButton::Forward;
    default: return MouseButton::Primary;
    }
}

Key to_key(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Insert: return Key::Insert;
    case Qt::Key_Space: return Key::Space;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    case Qt::Key_Menu: return Key::Menu;
    case Qt::Key_Back: return Key::BrowserBack;
    case Qt::Key_Forward: return Key::BrowserForward;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return Key(int(Key::F1) + (key - Qt::Key_F1));
    return Key::Other;
}

} // namespace

WindowHost::WindowHost(std::unique_ptr<Widget> root, const Theme& theme)
    : m_root(std::move(root)), m_theme(theme), m_frame(m_text, m_theme)
{
    setFlag(Qt::WindowType::Window);
    // Single-shot and precise: a coarse timer may fire a little before a deadline, which would
    // only cost a second wake-up right after the first.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { wake(); });
    // The first paint (on expose) synchronises the tree and arms the timer.
}

Point WindowHost::logical(const QPointF& position) const
{
    // Qt already reports positions in device-independent pixels; the display scale is the
    // device pixel ratio, applied by the painter.
    return {float(position.x()), float(position.y())};
}

void WindowHost::sync_tree(Clock::time_point now)
{
    m_root->sync(SyncContext{now});
    ++m_access_generation;
    m_last_sync = now;
    m_synced = true;
}

void WindowHost::wake()
{
    sync_tree(Clock::now());
    // A sync may have found work to show (a re-listing that changed the folder), or this is an
    // animation frame. The paint re-arms the timer; arming here too covers a paint that does not
    // come (a hidden window).
    if (wants_frame())
        update();
    arm();
}

void WindowHost::external_change()
{
    m_synced = false;
    wake();
}

void WindowHost::raise_window()
{
    if (!isVisible())
        show();
    raise();
    requestActivate();
}

bool WindowHost::wants_frame() const
{
    return isExposed() &&
           (m_root->needs_redraw() || m_root->needs_animation_frame() || m_last_frame_animated);
}

void WindowHost::arm()
{
    // Frames are wanted only while they can be shown; deadlines are kept while hidden, too.
    const bool exposed = isExposed();
    const auto now = Clock::now();
    WakeRequest request{
        .animating = exposed && m_root->needs_animation_frame(),
        .redraw_pending = exposed && m_root->needs_redraw(),
        .last_frame_animated = exposed && m_last_frame_animated,
        .deadline = m_root->next_wake_deadline(),
        .last_sync = m_last_sync,
    };
    auto wake_at = next_wake(now, request);
    if (!wake_at) {
        m_timer.stop();
        return;
    }
    // Rounded up, so that the wake never comes before the deadline it is for; capped to what a
    // timer's interval can hold.
    auto delay = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now);
    const std::chrono::milliseconds longest(std::numeric_limits<int>::max());
    delay = std::clamp(delay, std::chrono::milliseconds(0), longest);
    m_timer.start(delay);
}

void WindowHost::paintEvent(QPaintEvent*)
{
    m_root->set_interaction_environment({float(devicePixelRatio()), m_text.text_scale(), false});
    if (!m_synced)
        sync_tree(Clock::now());
    // Asked before the frame's time is taken: a frame painted while this was true may show a
    // fade's last steps, and the frame after it shows where the fade ends.
    m_last_frame_animated = m_root->needs_animation_frame();
    Size size{float(width()), float(height())};
    m_frame.paint(*m_root, size, Clock::now(), m_scene);
    ++m_access_generation;
    m_synced = false;
    {
        QPainter painter(this);
        play(m_scene, painter);
    }
    arm();
    m_access.after_paint();
}

void WindowHost::resizeEvent(QResizeEvent*) { update(); }

void WindowHost::deliver(const InputEvent& event)
{
    EventContext context{m_text, Clock::now()};
    m_root->handle_event(event, context);
    ++m_access_generation;
    // The input may have left work for `sync` (a focus to move); the paint runs it first.
    m_synced = false;
    update();
    arm();
}

void WindowHost::mouseMoveEvent(QMouseEvent* e)
{
    deliver(PointerMove{logical(e->position()), to_modifiers(e->modifiers())});
}

void WindowHost::mousePressEvent(QMouseEvent* e)
{
    deliver(PointerPress{logical(e->position()), to_button(e->button()), to_modifiers(e->modifiers())});
}

void WindowHost::mouseReleaseEvent(QMouseEvent* e)
{
    deliver(PointerRelease{logical(e->position()), to_button(e->button()), to_modifiers(e->modifiers())});
}

void WindowHost::wheelEvent(QWheelEvent* e)
{
    Wheel wheel{logical(e->position()), 0, 0, WheelUnit::Lines, to_modifiers(e->modifiers())};
    if (!e->pixelDelta().isNull()) {
        wheel.unit = WheelUnit::Pixels;
        wheel.dx = -float(e->pixelDelta().x());
        wheel.dy = -float(e->pixelDelta().y());
    } else {
        // 120 units make one notch of three lines on most mice; we count notches.
        wheel.dx = -float(e->angleDelta().x()) / 120.f;
        wheel.dy = -float(e->angleDelta().y()) / 120.f;
    }
    deliver(wheel);
}

void WindowHost::keyPressEvent(QKeyEvent* e)
{
    KeyPress key{to_key(e->key()), e->text().toStdString(), to_modifiers(e->modifiers())};
    if (key.key == Key::Other && !e->text().isEmpty() && e->text().at(0).isPrint())
        key.key = Key::Character;
    // With Ctrl held Qt gives control characters as text; the key code names the letter instead.
    if (key.key == Key::Other && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        key.key = Key::Character;
        key.text = std::string(1, char('a' + (e->key() - Qt::Key_A)));
    }
    if (key.key == Key::Other && e->key() >= 0x20 && e->key() < 0x7f) {
        key.key = Key::Character;
        key.text = std::string(1, char(e->key()));
    }
    deliver(key);
}

bool WindowHost::event(QEvent* e)
{
    if (e->type() == QEvent::Leave) {
        deliver(PointerLeave{});
        return true;
    }
    if (auto drag = take_file_drag_event(*e, *this)) {
        deliver(*drag);
        return true;
    }
    if (e->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(e);
        if (!im->commitString().isEmpty())
            deliver(TextCommit{im->commitString().toStdString()});
        return true;
    }
    return QRasterWindow::event(e);
}

} // namespace vask_ui::qt
