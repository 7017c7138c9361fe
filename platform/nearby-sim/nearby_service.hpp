#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/nearby-sim/item_copy.hpp"
#include "platform/nearby-sim/sim_options.hpp"

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace vask_nearby_sim {

using Clock = std::chrono::steady_clock;

// The nearby-transfer service as the stand-in plays it: so.vask.Nearby1 and the control
// interface so.vask.NearbySim1 on one object. Requests are answered at once; transfers move on
// in steps the owner's loop runs when due (run_due), each step emitting the transfer's status.
class NearbyService {
  public:
    NearbyService(sdbus::IConnection& connection, SimOptions options);
    ~NearbyService();
    NearbyService(const NearbyService&) = delete;
    NearbyService& operator=(const NearbyService&) = delete;

    // Registers the object on the connection.
    void publish();

    // When run_due has something to do next, if anything.
    std::optional<Clock::time_point> next_due() const;
    // Sends the answers queued by requests, then runs every transfer step due by `now`.
    void run_due(Clock::time_point now);

  private:
    enum class Phase : std::uint8_t {
        Offered,
        Queued,
        Preparing,
        Transferring,
        Completed,
        Failed,
        Cancelled
    };
    struct Transfer {
        vask_base::Uuid id;
        SimDevice peer;
        std::string item_name;
        bool incoming = false;
        std::filesystem::path source;        // outgoing: the item sent
        std::filesystem::path target_folder; // where it is written
        std::uint64_t offered_size = 0;      // incoming
        Phase phase = Phase::Queued;
        FailMode fail = FailMode::None;
        bool retryable = false;
        std::optional<ItemCopy> copy;
        Clock::time_point due;
    };

    void on_list_devices(std::uint32_t request);
    void on_send(std::uint32_t request, const std::string& item_path, const std::string& device);
    void on_decide(std::uint32_t request, const std::string& transfer, bool accept,
                   const std::string& destination, bool remember);
    void on_retry(std::uint32_t request, const std::string& transfer);
    void on_cancel(std::uint32_t request, const std::string& transfer);
    std::string on_raise_offer(const std::string& sender_label, const std::string& item_name,
                               std::uint64_t size);

    void step(Transfer& transfer, Clock::time_point now);
    void prepare(Transfer& transfer, Clock::time_point now);
    void advance(Transfer& transfer, Clock::time_point now);
    void fail(Transfer& transfer, bool retryable, const std::string& reason);
    void emit_status(const Transfer& transfer);
    Transfer* find(const std::string& text);
    // Queues `emit` to run after the current request's reply has gone out.
    void later(std::function<void()> emit);

    sdbus::IConnection& m_connection;
    SimOptions m_options;
    std::unique_ptr<sdbus::IObject> m_object;
    std::vector<Transfer> m_transfers;
    std::vector<std::function<void()>> m_later;
    std::optional<std::string> m_remembered_destination;
};

// A fresh random (version 4) UUID.
vask_base::Uuid random_uuid();

} // namespace vask_nearby_sim
