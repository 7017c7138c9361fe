#pragma once

#include <vector>

#include "nearby/engine.hpp"

namespace file_explorer::nearby {

// Carries the engine's requests to the platform's nearby-transfer service and brings its events
// back, on the UI thread. The session bus carries them in the application; tests use their own.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void submit(const Request& request) = 0;
    // The events that arrived since the last call, oldest first.
    virtual std::vector<Event> take_events() = 0;
};

} // namespace file_explorer::nearby
