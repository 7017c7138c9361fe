#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/uuid.hpp"

// The Nearby Send engine: the requests the explorer issues to the nearby-transfer service, the
// events it gets back, and what it keeps in between. Plain values, owned by the UI thread; whoever
// carries requests and events over the runtime channel lives elsewhere.
namespace file_explorer::nearby {

using vask_base::Uuid;
using RequestId = std::uint32_t;

inline constexpr std::string_view kApplicationId = "so.vask.file-explorer";
// The most devices (and offered destinations) kept from one answer; the rest are dropped.
inline constexpr std::size_t kMaxListed = 256;

// A certified device of the same user, as the last listing named it.
struct Device {
    Uuid id;
    std::string label;
    friend bool operator==(const Device&, const Device&) = default;
};

// A folder the receiving side approved for saving an incoming item.
struct Destination {
    std::string id;
    std::string label;
    friend bool operator==(const Destination&, const Destination&) = default;
};

// ---- Requests -------------------------------------------------------------------------------

struct DeviceListing {
    friend bool operator==(const DeviceListing&, const DeviceListing&) = default;
};
struct Send {
    std::string item_path;
    Uuid device;
    friend bool operator==(const Send&, const Send&) = default;
};
struct Acceptance {
    std::string destination;
    bool remember = false;
    friend bool operator==(const Acceptance&, const Acceptance&) = default;
};
// Accepts (with a destination) or, without an acceptance, declines an offered transfer.
struct Decision {
    Uuid transfer;
    std::optional<Acceptance> acceptance;
    friend bool operator==(const Decision&, const Decision&) = default;
};
struct Retry {
    Uuid transfer;
    friend bool operator==(const Retry&, const Retry&) = default;
};
struct Cancellation {
    Uuid transfer;
    friend bool operator==(const Cancellation&, const Cancellation&) = default;
};

using RequestBody = std::variant<DeviceListing, Send, Decision, Retry, Cancellation>;
// The kind of a request, in the order of RequestBody's alternatives.
enum class RequestKind : std::uint8_t { DeviceListing, Send, Decision, Retry, Cancellation };

// One request for the service.
struct Request {
    RequestId id = 0;
    std::string application_id;
    RequestBody body;
    friend bool operator==(const Request&, const Request&) = default;
};

// ---- Transfers ------------------------------------------------------------------------------

enum class Direction : std::uint8_t { Outgoing, Incoming };
enum class Phase : std::uint8_t { Queued, Preparing, Transferring, Completed, Failed, Cancelled };

// The device on the other end of a transfer.
struct Peer {
    Uuid id;
    std::string label;
    friend bool operator==(const Peer&, const Peer&) = default;
};

// The last known state of one transfer.
struct Transfer {
    Uuid id;
    Direction direction = Direction::Outgoing;
    Peer peer;
    std::string item_name;
    std::uint64_t total_bytes = 0;
    std::uint64_t done_bytes = 0;
    Phase phase = Phase::Queued;
    bool retryable = false;
    bool cancellable = false;
    bool awaits_decision = false;
    friend bool operator==(const Transfer&, const Transfer&) = default;
};

// ---- Events ---------------------------------------------------------------------------------

// The answer to a device listing.
struct DeviceList {
    RequestId request = 0;
    std::vector<Device> devices;
};
// A transfer's progress as the service reports it. An empty label or name keeps what is known.
struct TransferStatus {
    Uuid transfer;
    Phase phase = Phase::Queued;
    std::uint64_t done_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool retryable = false;
    bool cancellable = false;
    Peer peer;
    std::string item_name;
};
// An incoming transfer awaiting this device's decision.
struct Offer {
    Uuid transfer;
    Peer sender;
    std::string item_name;
    std::uint64_t size_bytes = 0;
    std::vector<Destination> destinations;
    friend bool operator==(const Offer&, const Offer&) = default;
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
// The transfer was cancelled, by either side.
struct Cancelled {
    Uuid transfer;
};
// The service cannot serve at all.
struct Unavailable {
    std::string reason;
};
// The service's answer to a send: taken into its queue, or refused with a text.
struct SendAnswer {
    RequestId request = 0;
    bool queued = false;
    std::string text;
};
// The service's plain answer to a decision, retry or cancellation.
struct Acknowledged {
    RequestId request = 0;
};
// An answer the carrier could not read as the kind the request expects.
struct Unexpected {
    RequestId request = 0;
};

using Event = std::variant<DeviceList, TransferStatus, Offer, Failure, Completed, Cancelled, Unavailable,
                           SendAnswer, Acknowledged, Unexpected>;

// ---- What the UI does next ------------------------------------------------------------------

// The failure sheet of a retryable transfer.
struct FailureSheet {
    Uuid transfer;
    std::string device_label;
    friend bool operator==(const FailureSheet&, const FailureSheet&) = default;
};

// How the service answered a send, for the completion of the command that issued it.
struct SendCompletion {
    RequestId request = 0;
    vask_base::Status outcome;
};

// What one event asks of the UI; any number of parts may be set. When both are set, the offer
// sheet named by `close_offer` closes before `open_offer` opens.
struct Reaction {
    // Open the device picker with these devices (empty: the no-devices notice).
    std::optional<std::vector<Device>> device_picker;
    // Close the offer sheet of this transfer: it was cancelled, failed or ended.
    std::optional<Uuid> close_offer;
    // Open the offer sheet for this offer.
    std::optional<Offer> open_offer;
    std::optional<FailureSheet> open_failure;
    // Sends that will get no further answer: answered now, or lost with the service.
    std::vector<SendCompletion> send_completions;
    // The status line changed; read it from Engine::status_line().
    bool status_changed = false;

    bool is_empty() const;
};

// One entry of the destination menu: save to `destination_id`, and keep it for this session when
// `remember` is set.
struct DestinationEntry {
    std::string destination_id;
    std::string label;
    bool remember = false;
    friend bool operator==(const DestinationEntry&, const DestinationEntry&) = default;
};

// For each destination of `offer` a plain entry followed, unless a destination is remembered
// already, by a remembering one.
std::vector<DestinationEntry> destination_menu(const Offer& offer,
                                               const std::optional<std::string>& remembered);

// The stable name of a transfer as an action resource: 32 lower-case hex digits.
std::string transfer_locator(const Uuid& transfer);
// "nearby-transfer:" + the transfer's locator.
std::string transfer_resource_id(const Uuid& transfer);

enum class Remember : std::uint8_t { No, Yes };

// The engine. Commands queue requests (collected with take_requests) or are refused with a text
// and issue nothing; events update the transfers and say what the UI should do.
class Engine {
  public:
    // `first_request_id` is the id the first request gets; 0 and the largest value become 1.
    explicit Engine(RequestId first_request_id = 1);

    // Commands. Each returns the id of the request it issued.
    vask_base::Result<RequestId> list_devices();
    // Refused unless `device` is in the last listing.
    vask_base::Result<RequestId> send(std::string item_path, const Uuid& device);
    // Accepting or declining an offer that is not the current one is allowed; after the current
    // one is decided, the next queued offer (if any) becomes current_offer().
    vask_base::Result<RequestId> accept(const Uuid& transfer, std::string_view destination_id,
                                        Remember remember);
    vask_base::Result<RequestId> decline(const Uuid& transfer);
    vask_base::Result<RequestId> retry(const Uuid& transfer);
    vask_base::Result<RequestId> cancel(const Uuid& transfer);

    // The requests issued since the last call, oldest first.
    std::vector<Request> take_requests();

    Reaction on_event(const Event& event);

    const std::vector<Device>& devices() const { return m_devices; }
    // The live transfers, oldest first.
    const std::vector<Transfer>& transfers() const { return m_transfers; }
    const Transfer* transfer(const Uuid& id) const;
    const Transfer* find_by_locator(std::string_view locator) const;
    // The offer whose sheet is open, if any. Offers arriving meanwhile wait in arrival order.
    const Offer* current_offer() const;
    const std::optional<std::string>& remembered_destination() const { return m_remembered; }
    // The destination menu of the current offer (empty without one).
    std::vector<DestinationEntry> destination_menu() const;
    // The kind of a request still waiting for its answer.
    std::optional<RequestKind> pending(RequestId id) const;
    const std::string& status_line() const { return m_status; }
    // The offer of an incoming transfer still awaiting this device's decision, current or queued.
    const Offer* offer(const Uuid& transfer) const;
    // While the service's last word was that it cannot serve (or it left the bus): the status
    // text that says so. Any later event from the service clears it.
    const std::optional<std::string>& unavailable() const { return m_unavailable; }

  private:
    RequestId issue(RequestBody body);
    Transfer* find(const Uuid& id);
    vask_base::Result<Transfer*> decidable(const Uuid& transfer);
    void drop_offer(const Uuid& transfer, Reaction* reaction);
    std::string label_of(const Uuid& device, std::string given, const Transfer* record) const;
    void set_status(std::string text, Reaction& reaction);
    void show_progress(const Transfer& transfer, Reaction& reaction);
    Reaction end_transfer(const Uuid& transfer, std::string text);
    Reaction unexpected_answer(std::map<RequestId, RequestKind>::iterator pending);

    Reaction on(const DeviceList& list);
    Reaction on(const TransferStatus& status);
    Reaction on(const Offer& offer);
    Reaction on(const Failure& failure);
    Reaction on(const Completed& completed);
    Reaction on(const Cancelled& cancelled);
    Reaction on(const Unavailable& unavailable);
    Reaction on(const SendAnswer& answer);
    Reaction on(const Acknowledged& answer);
    Reaction on(const Unexpected& answer);

    RequestId m_next_request;
    std::vector<Request> m_outbox;
    std::map<RequestId, RequestKind> m_pending;
    std::vector<Device> m_devices;
    std::vector<Transfer> m_transfers;
    // Front: the offer being decided; behind it the offers that arrived while it was open.
    std::deque<Offer> m_offers;
    std::optional<std::string> m_remembered;
    std::string m_status;
    std::optional<std::string> m_unavailable;
};

} // namespace file_explorer::nearby
