#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "platform/ui/event_source.hpp"

namespace vask_ui::qt {

class WindowHost;

// Serves one event source from Qt's event loop: its descriptor through socket notifiers, its
// deadline through a single-shot timer. After each dispatch the window synchronises with what
// the source changed.
class SourceWatcher {
public:
    SourceWatcher(std::unique_ptr<EventSource> source, WindowHost& host);

private:
    void serve();
    void rearm();

    std::unique_ptr<EventSource> m_source;
    WindowHost& m_host;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_timer;
};

} // namespace vask_ui::qt
