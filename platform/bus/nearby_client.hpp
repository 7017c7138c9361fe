#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/uuid.hpp"
#include "platform/bus/nearby_names.hpp"
#include "platform/ui/event_source.hpp"

namespace sdbus {
class Message;
} // namespace sdbus

// The nearby-transfer service's requests and events as plain values: what a client sends over
// the session bus and what it reads back, checked and bounded.
namespace vask_bus::nearby {

using vask_base::Uuid;
using RequestId = std::uint32_t;

// The most devices (and offered destinations) kept from one signal; the rest are dropped.
inline constexpr std::size_t kMaxListed = 256;
// The longest text kept from a signal (labels, names, reasons), in bytes; longer ones are cut.
inline constexpr std::size_t kMaxText = 4096;

// Whether an accepted offer's destination is kept for later offers.
enum class Remember : std::uint8_t { No, Yes };

enum class Phase : std::uint8_t { Queued, Preparing, Transferring, Completed, Failed, Cancelled };

// The phase a TransferStatus names, none for an unknown word.
std::optional<Phase> phase_from_name(std::string_view name);
std::string_view phase_name(Phase phase);

struct Device {
    Uuid id;
    std::string label;
    friend bool operator==(const Device&, const Device&) = default;
};
struct Destination {
    std::string id;
    std::string label;
    friend bool operator==(const Destination&, const Destination&) = default;
};

// ---- Events, one per signal ------------------------------------------------------------------

struct DeviceList {
    RequestId request = 0;
    std::vector<Device> devices; // at most kMaxListed; entries with a malformed UUID are dropped
};
struct TransferStatus {
    Uuid transfer;
    Phase phase = Phase::Queued;
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool retryable = false;
    bool cancellable = false;
    Device peer; // nil id when the service named none
    std::string item_name;
};
struct Offer {
    Uuid transfer;
    Device sender;
    std::string item_name;
    std::uint64_t size_bytes = 0;
    std::vector<Destination> destinations; // at most kMaxListed
};
struct Failure {
    Uuid transfer;
    Uuid device;
    bool retryable = false;
    std::string reason;
};
struct Completed {
    Uuid transfer;
};
struct Cancelled {
    Uuid transfer;
};
// The service cannot serve: it said so, its name vanished from the bus, or a call could not
// reach it. `reason` is a sentence for people.
struct Unavailable {
    std::string reason;
};
struct SendAnswer {
    RequestId request = 0;
    bool queued = false;
    std::string text;
};
struct Acknowledged {
    RequestId request = 0;
};
// The service answered a request with an error rather than its signal.
struct Unexpected {
    RequestId request = 0;
};

using NearbyEvent = std::variant<DeviceList, TransferStatus, Offer, Failure, Completed, Cancelled,
                                 Unavailable, SendAnswer, Acknowledged, Unexpected>;

// The texts of an Unavailable event the client makes itself.
inline constexpr std::string_view kNotRunning = "the nearby service is not running";

// The events of one received signal: none when it is malformed (wrong argument types, a
// transfer or device id that is not a UUID, an unknown phase) or not one of the service's.
// Texts are made valid UTF-8 and cut to kMaxText; lists to kMaxListed. Never throws.
std::optional<NearbyEvent> event_from_signal(sdbus::Message& signal);

// A connection to the nearby-transfer service on the session bus. Requests are method calls
// sent without waiting for their answer; the answers and the service's signals become
// NearbyEvents queued in an inbox that take_events drains. It is served from the toolkit's
// event loop as an EventSource (as DesktopBus is): dispatch reads what the bus delivered,
// on the UI thread, without blocking.
class NearbyClient final : public vask_ui::EventSource {
  public:
    // Connects to the session bus, or to the bus at `address` (tests start their own). Fails
    // only when there is no bus; a service that is not running shows as Unavailable events.
    static vask_base::Result<std::unique_ptr<NearbyClient>> connect();
    static vask_base::Result<std::unique_ptr<NearbyClient>> connect_to(const std::string& address);

    ~NearbyClient() override;
    NearbyClient(const NearbyClient&) = delete;
    NearbyClient& operator=(const NearbyClient&) = delete;

    // Requests. Each is sent at once (one local write); its answer arrives as an event carrying
    // `request`. A call that cannot be sent or that the service answers with an error queues an
    // Unavailable (no service) or Unexpected (anything else) event for it instead.
    void list_devices(RequestId request, std::string_view application_id);
    void send(RequestId request, std::string_view application_id, std::string_view item_path,
              const Uuid& device);
    // Accepts into `destination_id` or, with none, declines the offered `transfer`.
    void decide(RequestId request, std::string_view application_id, const Uuid& transfer,
                const std::optional<std::string>& destination_id, Remember remember);
    void retry(RequestId request, std::string_view application_id, const Uuid& transfer);
    void cancel(RequestId request, std::string_view application_id, const Uuid& transfer);

    // The events received since the last call, oldest first. Safe from any thread.
    std::vector<NearbyEvent> take_events();
    // Called (on the thread that dispatches) after new events were queued, so that an owner
    // outside the toolkit loop can wake up and drain them.
    void set_on_events(std::function<void()> on_events);

    // How long a request may go unanswered before it counts as lost (the service is then
    // reported unavailable). Default 25 s.
    void set_call_timeout(std::chrono::microseconds timeout) { m_call_timeout = timeout; }

    // vask_ui::EventSource
    int descriptor() const override;
    bool wants_write() const override;
    std::optional<std::chrono::steady_clock::time_point> deadline() const override;
    void dispatch() override;

    // An EventSource for the toolkit's loop that serves `client` while the caller keeps it too.
    static std::unique_ptr<vask_ui::EventSource> shared_source(std::shared_ptr<NearbyClient> client);

  private:
    struct Bus;
    explicit NearbyClient(std::unique_ptr<Bus> bus);
    void subscribe();
    void on_signal(sdbus::Message& signal);
    void on_name_owner_changed(sdbus::Message& signal);
    // Sends `method` with the arguments `append` writes; `on_error` is the event queued when the
    // call fails for a reason other than a missing service.
    template <typename Append> void call(const char* method, Append&& append, NearbyEvent on_error);
    void on_call_failed(const std::string& name, const std::string& message, const NearbyEvent& on_error);
    void queue(NearbyEvent event);
    void break_connection(const std::string& why);

    std::unique_ptr<Bus> m_bus; // the connection, the proxy and the signal subscriptions
    std::chrono::microseconds m_call_timeout{25'000'000};
    bool m_broken = false;
    bool m_queued = false; // events were queued during this dispatch

    mutable std::mutex m_mutex; // guards m_inbox and m_on_events
    std::vector<NearbyEvent> m_inbox;
    std::function<void()> m_on_events;
};

} // namespace vask_bus::nearby
