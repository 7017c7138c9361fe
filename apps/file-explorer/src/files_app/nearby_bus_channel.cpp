/*
 * Adapts the nearby engine's Channel interface to the session-bus client. submit turns each engine
 * request into one client call that carries the request id and application id. take_events drains
 * whatever the client has queued and rewrites each bus event as the engine's matching event type.
 * The two sides keep parallel types for phases, devices and events, converted field by field, so a
 * new variant or field on either side needs a matching change here.
 */
#include "files_app/nearby_bus_channel.hpp"

#include "platform/bus/nearby_client.hpp"

namespace file_explorer {

namespace bus = vask_bus::nearby;
namespace engine = nearby;

namespace {

// Maps a bus phase to the engine phase of the same name; a value outside the listed enumerators,
// such as one cast from an out-of-range integer, falls through to Queued.
engine::Phase phase_of(bus::Phase phase)
{
    switch (phase) {
    case bus::Phase::Queued: return engine::Phase::Queued;
    case bus::Phase::Preparing: return engine::Phase::Preparing;
    case bus::Phase::Transferring: return engine::Phase::Transferring;
    case bus::Phase::Completed: return engine::Phase::Completed;
    case bus::Phase::Failed: return engine::Phase::Failed;
    case bus::Phase::Cancelled: return engine::Phase::Cancelled;
    }
    return engine::Phase::Queued;
}

std::vector<engine::Device> devices_of(const std::vector<bus::Device>& devices)
{
    std::vector<engine::Device> out;
    out.reserve(devices.size());
    for (const auto& d : devices)
        out.push_back({d.id, d.label});
    return out;
}

// Visitor with one overload per bus event alternative, so std::visit stops compiling if the bus
// event variant gains an alternative with no overload here.
struct ToEngine {
    engine::Event operator()(const bus::DeviceList& e) const { return engine::DeviceList{e.request, devices_of(e.devices)}; }
    engine::Event operator()(const bus::TransferStatus& e) const
    {
        return engine::TransferStatus{e.transfer,    phase_of(e.phase), e.done_bytes,
                                      e.total_bytes, e.retryable,       e.cancellable,
                                      {e.peer.id, e.peer.label},        e.item_name};
    }
    engine::Event operator()(const bus::Offer& e) const
    {
        std::vector<engine::Destination> destinations;
        for (const auto& d : e.destinations)
            destinations.push_back({d.id, d.label});
        return engine::Offer{e.transfer, {e.sender.id, e.sender.label}, e.item_name, e.size_bytes, std::move(destinations)};
    }
    engine::Event operator()(const bus::Failure& e) const { return engine::Failure{e.transfer, e.device, e.retryable, e.reason}; }
    engine::Event operator()(const bus::Completed& e) const { return engine::Completed{e.transfer}; }
    engine::Event operator()(const bus::Cancelled& e) const { return engine::Cancelled{e.transfer}; }
    engine::Event operator()(const bus::Unavailable& e) const { return engine::Unavailable{e.reason}; }
    engine::Event operator()(const bus::SendAnswer& e) const { return engine::SendAnswer{e.request, e.queued, e.text}; }
    engine::Event operator()(const bus::Acknowledged& e) const { return engine::Acknowledged{e.request}; }
    engine::Event operator()(const bus::Unexpected& e) const { return engine::Unexpected{e.request}; }
};

} // namespace

NearbyBusChannel::NearbyBusChannel(std::shared_ptr<bus::NearbyClient> client) : m_client(std::move(client)) {}

// Chooses the client call from the body's alternative at compile time; the last branch takes every
// alternative not named above and treats it as a cancel of body.transfer.
void NearbyBusChannel::submit(const engine::Request& request)
{
    std::visit(
        [&](const auto& body) {
            using B = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<B, engine::DeviceListing>)
                m_client->list_devices(request.id, request.application_id);
            else if constexpr (std::is_same_v<B, engine::Send>)
                m_client->send(request.id, request.application_id, body.item_path, body.device);
            else if constexpr (std::is_same_v<B, engine::Decision>)
                m_client->decide(request.id, request.application_id, body.transfer,
                                 body.acceptance ? std::optional(body.acceptance->destination) : std::nullopt,
                                 body.acceptance && body.acceptance->remember ? bus::Remember::Yes : bus::Remember::No);
            else if constexpr (std::is_same_v<B, engine::Retry>)
                m_client->retry(request.id, request.application_id, body.transfer);
            else
                m_client->cancel(request.id, request.application_id, body.transfer);
        },
        request.body);
}

std::vector<engine::Event> NearbyBusChannel::take_events()
{
    std::vector<engine::Event> events;
    // Each drained bus event becomes exactly one engine event, in the order the client returned
    // them.
    for (auto& event : m_client->take_events())
        events.push_back(std::visit(ToEngine{}, event));
    return events;
}

} // namespace file_explorer
