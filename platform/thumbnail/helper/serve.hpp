#pragma once

#include <cstdint>

#include "platform/thumbnail/helper_protocol.hpp"

namespace thumbnail::helper {

struct ServeSettings {
    // The address space the helper may use while it decodes; 0: no bound.
    std::uint64_t memory_limit = 0;
};

// Installs the handlers of the signals that end the helper (SIGTERM, which the kernel also sends
// when the thread that started the helper ends, SIGINT and SIGHUP). Outside a thumbnailer's run
// they end the helper at once; during one they stop the run, and the helper exits as soon as
// everything the thumbnailer started is dead.
void install_stop_handlers();

// Carries out one request: decodes the file or runs the thumbnailer, never throwing.
Answer serve(const Request& request, const ServeSettings& settings);

} // namespace thumbnail::helper
