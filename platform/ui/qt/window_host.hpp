#pragma once

#include <QRasterWindow>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/ui/frame.hpp"
#include "platform/ui/qt/accessibility.hpp"
#include "platform/ui/qt/qt_text_renderer.hpp"
#include "platform/ui/widget.hpp"

namespace vask_ui::qt {

// The top-level window: owns the root widget, turns Qt input into toolkit events, and repaints
// when the tree asks for it. It sleeps between input events except for the animation frames and
// the deadlines the tree reports: one single-shot timer, re-armed after every event and paint.
class WindowHost final : public QRasterWindow {
public:
    WindowHost(std::unique_ptr<Widget> root, const Theme& theme);

    Widget& root() { return *m_root; }
    // Something outside the window (a bus call) may have changed the tree: synchronise it and
    // repaint when it asks for that.
    void external_change();
    // Brings the window to the front and asks for the keyboard focus.
    void raise_window();
    // Counts the changes of the tree (events delivered, syncs, paints): the accessibility
    // bridge asks the tree for its nodes again when it moved, since a snapshot's lazily made
    // rows read the widgets as they were.
    std::uint64_t access_generation() const { return m_access_generation; }
    QAccessibleInterface* accessibleRoot() const override { return m_access.root(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    // The timer fired: synchronise the tree (its deadlines, polling) and paint if that changed it
    // or an animation frame is due.
    void wake();
    void sync_tree(Clock::time_point now);
    // Whether a paint is due: the tree asks for one, something animates, or the last frame
    // animated and the final state is still to be shown. Never while the window is hidden.
    bool wants_frame() const;
    // Arms the timer for the next reason to wake, or stops it when there is none.
    void arm();
    void deliver(const InputEvent& event);
    Point logical(const QPointF& position) const;

    std::unique_ptr<Widget> m_root;
    const Theme& m_theme;
    QtTextRenderer m_text;
    Frame m_frame;
    Scene m_scene;
    QTimer m_timer;
    std::optional<Clock::time_point> m_last_sync;
    // The tree was synchronised and no input has reached it since: the next paint needs no sync.
    bool m_synced = false;
    bool m_last_frame_animated = false;
    std::uint64_t m_access_generation = 0;
    // Last: it reads the root widget and the window.
    AccessBridge m_access{*this};
};

} // namespace vask_ui::qt
