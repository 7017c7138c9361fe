#include "platform/ui/qt/source_watcher.hpp"

#include <algorithm>

#include "platform/ui/qt/window_host.hpp"

namespace vask_ui::qt {

SourceWatcher::SourceWatcher(std::unique_ptr<EventSource> source, WindowHost& host)
    : m_source(std::move(source)), m_host(host)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { serve(); });
    if (int fd = m_source->descriptor(); fd >= 0) {
        m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_read.get(), &QSocketNotifier::activated, [this] { serve(); });
        m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(m_write.get(), &QSocketNotifier::activated, [this] { serve(); });
    }
    // Whatever arrived before the loop started (a call queued while the window was being built)
    // is served at the loop's first turn.
    m_timer.start(0);
}

void SourceWatcher::serve()
{
    m_source->dispatch();
    if (m_source->take_raise_request())
        m_host.raise_window();
    m_host.external_change();
    rearm();
}

void SourceWatcher::rearm()
{
    // A source that gave up its descriptor (a closed connection) is no longer watched: a hung-up
    // descriptor would read as ready for ever.
    const bool alive = m_source->descriptor() >= 0;
    if (m_read)
        m_read->setEnabled(alive);
    if (m_write)
        m_write->setEnabled(alive && m_source->wants_write());
    if (auto deadline = m_source->deadline()) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        m_timer.start(int(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 24 * 3600 * 1000)));
    } else {
        m_timer.stop();
    }
}

} // namespace vask_ui::qt
