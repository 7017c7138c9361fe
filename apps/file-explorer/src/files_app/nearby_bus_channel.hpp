#pragma once

#include <memory>

#include "nearby/channel.hpp"

namespace vask_bus::nearby {
class NearbyClient;
}

namespace file_explorer {

// The nearby engine's channel over the session bus: requests become the service's method calls,
// its signals the engine's events.
class NearbyBusChannel final : public nearby::Channel {
public:
    explicit NearbyBusChannel(std::shared_ptr<vask_bus::nearby::NearbyClient> client);
    void submit(const nearby::Request& request) override;
    std::vector<nearby::Event> take_events() override;

private:
    std::shared_ptr<vask_bus::nearby::NearbyClient> m_client;
};

} // namespace file_explorer
