#pragma once

#include <chrono>
#include <optional>

namespace vask_ui {

// Something besides the window that the event loop serves on the UI thread: a descriptor to
// watch (a bus connection, a socket) and, optionally, a time by which it must be served even
// when nothing arrives. `dispatch` handles what is ready without blocking; afterwards the host
// synchronises and repaints the window, since the source may have changed what it shows.
class EventSource {
public:
    virtual ~EventSource() = default;

    // The descriptor to watch for reading, or -1 for none.
    virtual int descriptor() const = 0;
    // Whether the source also waits to write (its descriptor is then watched for writing too).
    virtual bool wants_write() const { return false; }
    // When `dispatch` is due even without activity on the descriptor (a timeout), or none.
    virtual std::optional<std::chrono::steady_clock::time_point> deadline() const { return std::nullopt; }
    virtual void dispatch() = 0;
    // True once after the source asked for the window to be raised (a second launch handed its
    // folder over, the desktop activated the application).
    virtual bool take_raise_request() { return false; }
};

} // namespace vask_ui
