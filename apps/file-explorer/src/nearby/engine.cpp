/*
 * Keeps the client side of nearby transfers: commands check the local records, then issue a
 * request with a fresh id into an outbox that the caller drains with take_requests and hands to a
 * Channel. Events come back through on_event, which matches each answer to its pending request by
 * id and kind before dispatching to the on() overload for that event type. Handlers update the
 * device list, the transfer records, the queue of incoming offers and the status text, and return
 * a Reaction telling the UI which sheets to open or close and which sends finished. The front of
 * the offer queue is the offer whose sheet is open.
 */
#include "nearby/engine.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::nearby {

namespace {

using vask_base::failure;
using vask_base::Result;

// Ids run from 1 to max - 1 and wrap back to 1, so 0 and the maximum are never issued.
constexpr RequestId kLastRequestId = std::numeric_limits<RequestId>::max() - 1;
// Hashed as these 38 bytes, without a terminator.
constexpr std::string_view kLocatorLabel = "so.vask.files.nearby-action-locator.v1";

constexpr const char* kDeviceGone = "nearby device is no longer available";
constexpr const char* kTransferGone = "nearby transfer is no longer available";
constexpr const char* kNotAwaiting = "nearby transfer no longer awaits a receiver decision";
constexpr const char* kDestinationGone = "nearby destination is no longer available";
constexpr const char* kNotRetryable = "nearby transfer is not retryable";
constexpr const char* kNotCancellable = "nearby transfer is not cancellable";
constexpr const char* kUnexpectedAnswer = "Nearby Send returned an unexpected response";

// Texts from the carrier may be any bytes; they are shown, so they become valid UTF-8.
std::string shown(std::string_view bytes)
{
    return vask_base::lossy_utf8(bytes);
}

// floor(done * 100 / total), with done capped at total; 0 when nothing is known of the size.
unsigned percent(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // The 128-bit product keeps done * 100 from overflowing near 2^64; done 512 of 1024 gives 50,
    // and done 300 of 200 is capped to 100.
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<unsigned>(Wide{std::min(done, total)} * 100 / total);
}

// Whether `answer` is the kind of answer a request of `kind` expects.
bool answers(const Event& answer, RequestKind kind)
{
    // Decision, retry and cancellation requests all expect a bare acknowledgement.
    switch (kind) {
    case RequestKind::DeviceListing:
        return std::holds_alternative<DeviceList>(answer);
    case RequestKind::Send:
        return std::holds_alternative<SendAnswer>(answer);
    case RequestKind::Decision:
    case RequestKind::Retry:
    case RequestKind::Cancellation:
        return std::holds_alternative<Acknowledged>(answer);
    }
    return false;
}

} // namespace

bool Reaction::is_empty() const
{
    return !device_picker && !close_offer && !open_offer && !open_failure && send_completions.empty() &&
           !status_changed;
}

// Example: destinations A and B with nothing remembered give A, A with the flag, B, B with the
// flag; once a destination is remembered they give only A and B.
std::vector<DestinationEntry> destination_menu(const Offer& offer,
                                               const std::optional<std::string>& remembered)
{
    std::vector<DestinationEntry> entries;
    for (const Destination& destination : offer.destinations) {
        entries.push_back({destination.id, destination.label, false});
        if (!remembered)
            entries.push_back({destination.id, destination.label, true});
    }
    return entries;
}

// The transfer key text is the transfer's UUID in its lower-case hyphenated form: the service
// names transfers by UUID only, and this form is the one every side writes the same way.
std::string transfer_locator(const Uuid& transfer)
{
    // The locator hashes the label, the UUID text, a zero byte, then the UUID's raw bytes, and
    // keeps the first 16 digest bytes, which are 32 hex characters.
    vask_base::Sha256 hasher;
    hasher.update(kLocatorLabel);
    hasher.update(transfer.text());
    // The zero byte separates the text from the raw bytes that follow it.
    hasher.update(std::string_view("\0", 1));
    hasher.update(std::span<const std::uint8_t>(transfer.bytes));
    const vask_base::Sha256Digest digest = hasher.finish();
    return vask_base::to_hex(std::span(digest).first<16>());
}

std::string transfer_resource_id(const Uuid& transfer)
{
    return "nearby-transfer:" + transfer_locator(transfer);
}

// ---- Commands -------------------------------------------------------------------------------

Engine::Engine(RequestId first_request_id)
    : m_next_request(first_request_id == 0 || first_request_id > kLastRequestId ? 1 : first_request_id)
{
}

RequestId Engine::issue(RequestBody body)
{
    // Skipping ids still pending keeps answers unambiguous even after a full wrap.
    while (m_pending.contains(m_next_request))
        m_next_request = m_next_request == kLastRequestId ? 1 : m_next_request + 1;
    // The loop above has moved past every id still pending, so this one cannot answer an older
    // request.
    const RequestId id = m_next_request;
    m_next_request = id == kLastRequestId ? 1 : id + 1;
    // The kind is the body's variant index, which relies on RequestBody's alternatives being in
    // the same order as RequestKind's enumerators.
    m_pending[id] = static_cast<RequestKind>(body.index());
    m_outbox.push_back(Request{id, std::string(kApplicationId), std::move(body)});
    return id;
}

Result<RequestId> Engine::list_devices()
{
    return issue(DeviceListing{});
}

Result<RequestId> Engine::send(std::string item_path, const Uuid& device)
{
    // Only a device from the last listing may be sent to; otherwise nothing is issued.
    if (std::ranges::find(m_devices, device, &Device::id) == m_devices.end())
        return failure(kDeviceGone, vask_base::ErrorKind::NotFound);
    return issue(Send{std::move(item_path), device});
}

Result<Transfer*> Engine::decidable(const Uuid& transfer)
{
    Transfer* record = find(transfer);
    if (!record)
        return failure(kTransferGone, vask_base::ErrorKind::NotFound);
    if (!record->awaits_decision)
        return failure(kNotAwaiting, vask_base::ErrorKind::InvalidInput);
    return record;
}

Result<RequestId> Engine::accept(const Uuid& transfer, std::string_view destination_id, Remember remember)
{
    Result<Transfer*> record = decidable(transfer);
    if (!record)
        return std::unexpected(record.error());
    // The offer must still be queued and the destination one it listed.
    const auto offer = std::ranges::find(m_offers, transfer, &Offer::transfer);
    if (offer == m_offers.end() ||
        std::ranges::find(offer->destinations, destination_id, &Destination::id) == offer->destinations.end())
        return failure(kDestinationGone, vask_base::ErrorKind::NotFound);

    const bool keep = remember == Remember::Yes;
    if (keep)
        m_remembered = std::string(destination_id);
    (*record)->awaits_decision = false;
    drop_offer(transfer, nullptr);
    return issue(Decision{transfer, Acceptance{std::string(destination_id), keep}});
}

Result<RequestId> Engine::decline(const Uuid& transfer)
{
    Result<Transfer*> record = decidable(transfer);
    if (!record)
        return std::unexpected(record.error());
    drop_offer(transfer, nullptr);
    // Declining forgets the record as well as the offer.
    std::erase_if(m_transfers, [&](const Transfer& t) { return t.id == transfer; });
    return issue(Decision{transfer, std::nullopt});
}

Result<RequestId> Engine::retry(const Uuid& transfer)
{
    const Transfer* record = find(transfer);
    if (!record)
        return failure(kTransferGone, vask_base::ErrorKind::NotFound);
    // The flag comes from the last status or from a retryable failure.
    if (!record->retryable)
        return failure(kNotRetryable, vask_base::ErrorKind::InvalidInput);
    return issue(Retry{transfer});
}

Result<RequestId> Engine::cancel(const Uuid& transfer)
{
    const Transfer* record = find(transfer);
    if (!record)
        return failure(kTransferGone, vask_base::ErrorKind::NotFound);
    if (!record->cancellable)
        return failure(kNotCancellable, vask_base::ErrorKind::InvalidInput);
    return issue(Cancellation{transfer});
}

std::vector<Request> Engine::take_requests()
{
    // Hands over the queued requests and leaves the outbox empty.
    return std::exchange(m_outbox, {});
}

// ---- Queries --------------------------------------------------------------------------------

Transfer* Engine::find(const Uuid& id)
{
    const auto it = std::ranges::find(m_transfers, id, &Transfer::id);
    return it == m_transfers.end() ? nullptr : &*it;
}

const Transfer* Engine::transfer(const Uuid& id) const
{
    // Reuses find; the pointer, like those from find and find_by_locator, points into a vector and
    // is valid only until records are added or removed.
    return const_cast<Engine*>(this)->find(id);
}

const Transfer* Engine::find_by_locator(std::string_view locator) const
{
    const auto it = std::ranges::find_if(
        m_transfers, [&](const Transfer& t) { return transfer_locator(t.id) == locator; });
    return it == m_transfers.end() ? nullptr : &*it;
}

const Offer* Engine::current_offer() const
{
    return m_offers.empty() ? nullptr : &m_offers.front();
}

const Offer* Engine::offer(const Uuid& transfer) const
{
    const auto it = std::ranges::find(m_offers, transfer, &Offer::transfer);
    return it == m_offers.end() ? nullptr : &*it;
}

std::vector<DestinationEntry> Engine::destination_menu() const
{
    const Offer* offer = current_offer();
    return offer ? nearby::destination_menu(*offer, m_remembered) : std::vector<DestinationEntry>{};
}

std::optional<RequestKind> Engine::pending(RequestId id) const
{
    const auto it = m_pending.find(id);
    return it == m_pending.end() ? std::nullopt : std::optional(it->second);
}

// ---- Events ---------------------------------------------------------------------------------

Reaction Engine::on_event(const Event& event)
{
    // Any event other than Unavailable clears the stored unavailability.
    if (!std::holds_alternative<Unavailable>(event))
        m_unavailable.reset(); // the service is heard from again
    // An answer of the wrong kind for a pending request is handled here once for every kind.
    const RequestId* answered = std::visit(
        [](const auto& e) -> const RequestId* {
            // Events with a `request` member are answers; the rest arrive unasked and skip the
            // pending check.
            if constexpr (requires { e.request; })
                return &e.request;
            else
                return nullptr;
        },
        event);
    if (answered) {
        const auto pending = m_pending.find(*answered);
        if (pending == m_pending.end())
            return {}; // answers nothing we asked, or was answered already
        if (!answers(event, pending->second))
            return unexpected_answer(pending);
        // The pending entry goes before dispatch, so a second answer with this id is ignored.
        m_pending.erase(pending);
    }
    return std::visit([this](const auto& e) { return on(e); }, event);
}

Reaction Engine::unexpected_answer(std::map<RequestId, RequestKind>::iterator pending)
{
    Reaction reaction;
    // Only a send gets a failed completion; other kinds just change the status.
    if (pending->second == RequestKind::Send)
        reaction.send_completions.push_back({pending->first, failure(kUnexpectedAnswer)});
    m_pending.erase(pending);
    set_status(kUnexpectedAnswer, reaction);
    return reaction;
}

Reaction Engine::on(const DeviceList& list)
{
    m_devices.clear();
    // At most kMaxListed devices are kept, with labels made valid UTF-8, and the picker gets a
    // copy of that list.
    const std::size_t kept = std::min(list.devices.size(), kMaxListed);
    for (const Device& device : std::span(list.devices).first(kept))
        m_devices.push_back({device.id, shown(device.label)});
    return Reaction{.device_picker = m_devices};
}

Reaction Engine::on(const TransferStatus& status)
{
    Transfer* record = find(status.transfer);
    if (!record) {
        // Only a transfer still under way starts a record; its first status (no offer came
        // first) is one of this device's sends.
        if (status.phase == Phase::Completed || status.phase == Phase::Failed ||
            status.phase == Phase::Cancelled)
            return {};
        m_transfers.push_back(Transfer{.id = status.transfer, .direction = Direction::Outgoing});
        record = &m_transfers.back();
    }
    // The peer is refreshed on every status; an empty label falls back through label_of.
    record->peer = Peer{status.peer.id, label_of(status.peer.id, shown(status.peer.label), record)};
    // An empty item name keeps the one already known.
    if (!status.item_name.empty())
        record->item_name = shown(status.item_name);
    record->phase = status.phase;
    record->done_bytes = status.done_bytes;
    record->total_bytes = status.total_bytes;
    record->retryable = status.retryable;
    record->cancellable = status.cancellable;

    switch (status.phase) {
    case Phase::Completed:
        return end_transfer(status.transfer, "Nearby Send completed: " + record->item_name);
    case Phase::Cancelled:
        return end_transfer(status.transfer, "Nearby Send cancelled: " + record->item_name);
    case Phase::Failed:
        return {}; // the failure event that follows carries the reason
    case Phase::Queued:
    case Phase::Preparing:
    case Phase::Transferring:
        break;
    }
    // Queued, Preparing and Transferring only refresh the progress text.
    Reaction reaction;
    show_progress(*record, reaction);
    return reaction;
}

Reaction Engine::on(const Offer& offer)
{
    if (find(offer.transfer))
        return {}; // offered again, or not new: the record already follows it
    Offer kept{.transfer = offer.transfer,
               .sender = {offer.sender.id, label_of(offer.sender.id, shown(offer.sender.label), nullptr)},
               .item_name = shown(offer.item_name),
               .size_bytes = offer.size_bytes,
               .destinations = {}};
    const std::size_t count = std::min(offer.destinations.size(), kMaxListed);
    for (const Destination& destination : std::span(offer.destinations).first(count))
        kept.destinations.push_back({destination.id, shown(destination.label)});

    // An incoming record starts awaiting a decision, with its total taken from the offered size.
    m_transfers.push_back(Transfer{.id = offer.transfer,
                                   .direction = Direction::Incoming,
                                   .peer = kept.sender,
                                   .item_name = kept.item_name,
                                   .total_bytes = offer.size_bytes,
                                   .awaits_decision = true});
    m_offers.push_back(std::move(kept));
    Reaction reaction;
    // Only the first queued offer opens now; later ones wait until drop_offer brings them to the
    // front.
    if (m_offers.size() == 1)
        reaction.open_offer = m_offers.front();
    return reaction;
}

Reaction Engine::on(const Failure& event)
{
    Transfer* record = find(event.transfer);
    if (!record)
        return {};
    const std::string reason = shown(event.reason);
    // A failure that cannot be retried ends the transfer and forgets its record.
    if (!event.retryable)
        return end_transfer(event.transfer, "Nearby Send failed: " + reason);

    // A retryable failure keeps the record, marked failed and retryable, for retry to find.
    record->phase = Phase::Failed;
    record->retryable = true;
    record->awaits_decision = false;
    Reaction reaction;
    // With no label given, label_of tries the record's peer, then the device listing, then the
    // device id's text.
    reaction.open_failure = FailureSheet{event.transfer, label_of(event.device, {}, record)};
    // Passing the Reaction closes the offer's sheet if it was open and opens the next waiting one.
    drop_offer(event.transfer, &reaction);
    set_status("Nearby Send failed: " + reason + " · retry available", reaction);
    return reaction;
}

Reaction Engine::on(const Completed& event)
{
    const Transfer* record = find(event.transfer);
    return record ? end_transfer(event.transfer, "Nearby Send completed: " + record->item_name) : Reaction{};
}

Reaction Engine::on(const Cancelled& event)
{
    const Transfer* record = find(event.transfer);
    return record ? end_transfer(event.transfer, "Nearby Send cancelled: " + record->item_name) : Reaction{};
}

// A service that cannot serve answers none of the requests still waiting: they are forgotten,
// and the sends among them fail with the status text, so that no command waits for ever.
Reaction Engine::on(const Unavailable& event)
{
    Reaction reaction;
    set_status("Nearby Send unavailable: " + shown(event.reason), reaction);
    // The status is the text given to each send failed below.
    m_unavailable = m_status;
    // Exchanging empties the pending map, so late answers to these ids are ignored.
    for (const auto& [id, kind] : std::exchange(m_pending, {}))
        if (kind == RequestKind::Send)
            reaction.send_completions.push_back({id, failure(m_status)});
    return reaction;
}

Reaction Engine::on(const SendAnswer& answer)
{
    Reaction reaction;
    if (answer.queued) {
        // A queued send completes with an empty success result and sets the status text.
        reaction.send_completions.push_back({answer.request, {}});
        set_status("Nearby Send queued securely", reaction);
    } else {
        // A refused send fails with the service's text, and the status text is left as it was.
        reaction.send_completions.push_back({answer.request, failure(shown(answer.text))});
    }
    return reaction;
}

Reaction Engine::on(const Acknowledged&)
{
    return {};
}

Reaction Engine::on(const Unexpected&)
{
    return {};
} // handled with the other wrong answers

// ---- Helpers --------------------------------------------------------------------------------

// Removes the offer of `transfer` from the queue. When it was the open one and `reaction` is
// given, its sheet closes and the next waiting offer opens.
void Engine::drop_offer(const Uuid& transfer, Reaction* reaction)
{
    const auto it = std::ranges::find(m_offers, transfer, &Offer::transfer);
    if (it == m_offers.end())
        return;
    // The front of the queue is the open offer.
    const bool was_open = it == m_offers.begin();
    m_offers.erase(it);
    // Without a Reaction the offer is only erased, and the UI is told nothing.
    if (was_open && reaction) {
        reaction->close_offer = transfer;
        if (!m_offers.empty())
            reaction->open_offer = m_offers.front();
    }
}

// A device's label: the one given, else the one `record` knows for that peer, else the last
// listing's, else the device id's text.
std::string Engine::label_of(const Uuid& device, std::string given, const Transfer* record) const
{
    if (!given.empty())
        return given;
    if (record && record->peer.id == device && !record->peer.label.empty())
        return record->peer.label;
    const auto listed = std::ranges::find(m_devices, device, &Device::id);
    return listed != m_devices.end() ? listed->label : device.text();
}

void Engine::set_status(std::string text, Reaction& reaction)
{
    // Once set, the flag stays true for that Reaction; setting the text it already holds does not
    // raise it.
    reaction.status_changed = reaction.status_changed || text != m_status;
    m_status = std::move(text);
}

// The progress texts get the "Nearby Send: " prefix while other transfers are live too; the
// texts that end a transfer name Nearby Send already and are never prefixed.
void Engine::show_progress(const Transfer& transfer, Reaction& reaction)
{
    // Example: Transferring 512 of 1024 bytes of "a.txt" gives "Sending a.txt · 50%", and with two
    // records live, "Nearby Send: Sending a.txt · 50%".
    std::string text = transfer.phase == Phase::Transferring
                           ? "Sending " + transfer.item_name + " · " +
                                 std::to_string(percent(transfer.done_bytes, transfer.total_bytes)) + "%"
                           : "Queued " + transfer.item_name + " for " + transfer.peer.label;
    set_status(m_transfers.size() > 1 ? "Nearby Send: " + text : std::move(text), reaction);
}

Reaction Engine::end_transfer(const Uuid& transfer, std::string text)
{
    Reaction reaction;
    // The offer is dropped first, with the Reaction, so an open sheet closes and the next offer
    // opens before the record goes.
    drop_offer(transfer, &reaction);
    std::erase_if(m_transfers, [&](const Transfer& t) { return t.id == transfer; });
    set_status(std::move(text), reaction);
    return reaction;
}

} // namespace file_explorer::nearby
