/*
 * Serves nearby-transfer requests on one D-Bus object and moves each transfer through its phases
 * in timed steps. Request handlers change m_transfers at once but queue their signals through
 * later, so the signals go out only when the owner's loop calls run_due. run_due first sends those
 * queued signals, then steps every transfer whose due time has passed. A Queued transfer builds an
 * ItemCopy, Preparing and Transferring ones write chunk_bytes per step, and each such step emits
 * TransferStatus. Completed, Cancelled and non-retryable Failed transfers are dropped at the end
 * of each run_due.
 */
#include "platform/nearby-sim/nearby_service.hpp"

#include <algorithm>
#include <sys/random.h>

#include <sdbus-c++/sdbus-c++.h>
#include <spdlog/spdlog.h>

#include "platform/base/fs.hpp"
#include "platform/base/utf8.hpp"
#include "platform/bus/nearby_names.hpp"

namespace vask_nearby_sim {

namespace {

namespace names = vask_bus::nearby;
using Pairs = std::vector<sdbus::Struct<std::string, std::string>>;

// Generic D-Bus error name that guarded gives to any exception not already an sdbus::Error.
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";

// A fresh std::string each call, for the sdbus calls that take the interface name as a string.
std::string interface_name()
{
    return std::string(names::kInterface);
}

// The table follows the Phase enum order (Offered, Queued, Preparing, Transferring, Completed,
// Failed, Cancelled), so int(Phase::Transferring) is 3 and gives "transferring".
const char* phase_word(int phase)
{
    // Offered has no word: an offer is announced by its own signal.
    static constexpr const char* kWords[] = {"",          "queued", "preparing", "transferring",
                                             "completed", "failed", "cancelled"};
    return kWords[phase];
}

// Runs a request handler; whatever it throws reaches the caller as a D-Bus error, never ends the
// program.
template <typename F> auto guarded(F&& handler)
{
    try {
        return handler();
    } catch (const sdbus::Error&) {
        // An sdbus::Error keeps its own error name; any other std::exception becomes a Failed
        // error carrying its what() text.
        throw;
    } catch (const std::exception& error) {
        throw sdbus::Error(kFailed, error.what());
    }
}

} // namespace

// Loops because getrandom may fill fewer bytes than asked or return an error; a non-positive
// result adds nothing and the call is simply repeated until every byte of id is filled.
vask_base::Uuid random_uuid()
{
    vask_base::Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        const ssize_t n = ::getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (n > 0)
            filled += std::size_t(n);
    }
    // Keeps the low nibble and sets the high nibble to 4, the version field: a random 0xA7 becomes
    // 0x47.
    id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10, the variant field: 0xFF becomes
    // 0xBF.
    id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

// Only stores the connection and options; nothing is visible on the bus until publish runs.
NearbyService::NearbyService(sdbus::IConnection& connection, SimOptions options)
    : m_connection(connection), m_options(std::move(options))
{
}

NearbyService::~NearbyService()
{
    // Nothing half-written stays behind when the service stops.
    for (auto& transfer : m_transfers)
        if (transfer.copy && transfer.phase != Phase::Completed)
            transfer.copy->remove_output();
}

// Registers five request methods and nine signals on the Nearby interface, then RaiseOffer and
// FailNext on the control interface, and finishes registration. It must run before run_due or any
// handler, since every emit goes through m_object.
void NearbyService::publish()
{
    const std::string interface = interface_name();
    const std::string control(names::kSimInterface);
    m_object = sdbus::createObject(m_connection, std::string(names::kObjectPath));
    m_object->registerMethod("ListDevices")
        .onInterface(interface)
        .withInputParamNames("request_id", "application_id")
        .implementedAs([this](std::uint32_t request, const std::string&) {
            // The method reply carries no values; the real answer is the DeviceList signal the
            // handler queues. The application_id argument is ignored by every request handler.
            guarded([&] { on_list_devices(request); });
        });
    m_object->registerMethod("Send")
        .onInterface(interface)
        .withInputParamNames("request_id", "application_id", "item_path", "device_uuid")
        .implementedAs(
            [this](std::uint32_t request, const std::string&, const std::string& item,
                   const std::string& device) { guarded([&] { on_send(request, item, device); }); });
    m_object->registerMethod("Decide")
        .onInterface(interface)
        .withInputParamNames("request_id", "application_id", "transfer_uuid", "accept", "destination_id",
                             "remember")
        .implementedAs([this](std::uint32_t request, const std::string&, const std::string& transfer,
                              bool accept, const std::string& destination, bool remember) {
            guarded([&] { on_decide(request, transfer, accept, destination, remember); });
        });
    m_object->registerMethod("Retry")
        .onInterface(interface)
        .withInputParamNames("request_id", "application_id", "transfer_uuid")
        .implementedAs([this](std::uint32_t request, const std::string&, const std::string& transfer) {
            guarded([&] { on_retry(request, transfer); });
        });
    m_object->registerMethod("Cancel")
        .onInterface(interface)
        .withInputParamNames("request_id", "application_id", "transfer_uuid")
        .implementedAs([this](std::uint32_t request, const std::string&, const std::string& transfer) {
            guarded([&] { on_cancel(request, transfer); });
        });
    m_object->registerSignal("DeviceList")
        .onInterface(interface)
        .withParameters<std::uint32_t, Pairs>("request_id", "devices");
    m_object->registerSignal("SendAnswer")
        .onInterface(interface)
        .withParameters<std::uint32_t, bool, std::string>("request_id", "queued", "text");
    m_object->registerSignal("Acknowledged")
        .onInterface(interface)
        .withParameters<std::uint32_t>("request_id");
    m_object->registerSignal("TransferStatus")
        .onInterface(interface)
        .withParameters<std::string, std::string, std::uint64_t, std::uint64_t, bool, bool, std::string,
                        std::string, std::string>("transfer", "phase", "done", "total", "retryable",
                                                  "cancellable", "peer_uuid", "peer_label", "item_name");
    m_object->registerSignal("Offer")
        .onInterface(interface)
        .withParameters<std::string, std::string, std::string, std::string, std::uint64_t, Pairs>(
            "transfer", "sender_uuid", "sender_label", "item_name", "size", "destinations");
    m_object->registerSignal("Failure")
        .onInterface(interface)
        .withParameters<std::string, std::string, bool, std::string>("transfer", "device_uuid", "retryable",
                                                                     "reason");
    m_object->registerSignal("Completed").onInterface(interface).withParameters<std::string>("transfer");
    m_object->registerSignal("Cancelled").onInterface(interface).withParameters<std::string>("transfer");
    m_object->registerSignal("Unavailable").onInterface(interface).withParameters<std::string>("reason");

    m_object->registerMethod("RaiseOffer")
        .onInterface(control)
        .withInputParamNames("sender_label", "item_name", "size")
        .withOutputParamNames("transfer")
        .implementedAs([this](const std::string& sender, const std::string& item, std::uint64_t size) {
            // RaiseOffer is the one method whose reply carries a value: the new transfer's UUID
            // text.
            return guarded([&] { return on_raise_offer(sender, item, size); });
        });
    m_object->registerMethod("FailNext")
        .onInterface(control)
        .withInputParamNames("retryable")
        .implementedAs([this](bool retryable) {
            // Affects only the next Send: on_send takes this mode for its transfer and resets it
            // to None.
            m_options.fail_next = retryable ? FailMode::Retryable : FailMode::Fatal;
            spdlog::info("the next send fails {}", retryable ? "retryably" : "for good");
        });
    m_object->finishRegistration();
}

// ---- Requests ---------------------------------------------------------------------------------

void NearbyService::later(std::function<void()> emit)
{
    // Kept in call order; run_due sends the whole list before stepping any transfer.
    m_later.push_back(std::move(emit));
}

void NearbyService::on_list_devices(std::uint32_t request)
{
    spdlog::info("request {}: list devices ({})", request, m_options.devices.size());
    Pairs devices;
    for (const auto& device : m_options.devices)
        devices.emplace_back(device.id.text(), vask_base::lossy_utf8(std::string_view(device.label)));
    later([this, request, devices = std::move(devices)] {
        m_object->emitSignal("DeviceList").onInterface(interface_name()).withArguments(request, devices);
    });
}

// Refuses with SendAnswer(queued=false, reason) when the device is unknown or the path is not
// itself a regular file or folder. Otherwise it adds an outgoing Queued transfer due one interval
// from now, then answers queued=true followed by the transfer's first status.
void NearbyService::on_send(std::uint32_t request, const std::string& item_path,
                            const std::string& device_text)
{
    auto refuse = [&](std::string text) {
        spdlog::info("request {}: send of {} refused: {}", request, item_path, text);
        later([this, request, text = std::move(text)] {
            m_object->emitSignal("SendAnswer")
                .onInterface(interface_name())
                .withArguments(request, false, text);
        });
    };
    const auto id = vask_base::Uuid::parse(device_text);
    // Text that does not parse as a UUID counts as an unknown device.
    const auto device =
        id ? std::ranges::find(m_options.devices, *id, &SimDevice::id) : m_options.devices.end();
    if (device == m_options.devices.end())
        return refuse("no such device");
    std::error_code error;
    // symlink_status reports a link itself rather than its target, so a link to a file or folder
    // is refused.
    const auto status = std::filesystem::symlink_status(item_path, error);
    if (error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)))
        return refuse("the item cannot be read");

    Transfer transfer;
    transfer.id = random_uuid();
    transfer.peer = *device;
    transfer.source = item_path;
    // Trailing slashes are dropped first so "/tmp/photos/" names the item "photos" instead of
    // giving an empty filename.
    transfer.item_name = vask_base::lossy_utf8(
        std::filesystem::path(
            std::string(vask_base::without_trailing_slashes(std::filesystem::path(item_path))))
            .filename());
    // Each device gets its own folder under out, named by file_name_for: label "a/b" writes into
    // out/a_b.
    transfer.target_folder = m_options.out / file_name_for(device->label);
    // The transfer takes the pending failure mode and leaves None behind, so later sends are not
    // affected.
    transfer.fail = std::exchange(m_options.fail_next, FailMode::None);
    transfer.phase = Phase::Queued;
    transfer.due = Clock::now() + m_options.interval;
    spdlog::info("request {}: send {} to {} as transfer {}", request, item_path, device->label,
                 transfer.id.text());
    m_transfers.push_back(std::move(transfer));
    // The lambda captures the id, not a pointer, because m_transfers can reallocate before the
    // lambda runs; find looks the transfer up again.
    const auto transfer_id = m_transfers.back().id;
    later([this, request, transfer_id] {
        m_object->emitSignal("SendAnswer")
            .onInterface(interface_name())
            .withArguments(request, true, std::string());
        if (const Transfer* queued = find(transfer_id.text()))
            emit_status(*queued);
    });
}

// Always acknowledges, then acts only on a transfer still in Offered: a decline cancels it, an
// unknown destination id fails it for good, and an accepted offer is queued into that
// destination's folder.
void NearbyService::on_decide(std::uint32_t request, const std::string& transfer_text, bool accept,
                              const std::string& destination_id, bool remember)
{
    later([this, request] {
        m_object->emitSignal("Acknowledged").onInterface(interface_name()).withArguments(request);
    });
    Transfer* transfer = find(transfer_text);
    // Unknown ids and transfers already decided get only the acknowledgement.
    if (!transfer || transfer->phase != Phase::Offered) {
        spdlog::info("request {}: no offer {} to decide", request, transfer_text);
        return;
    }
    const auto id = transfer->id;
    if (!accept) {
        spdlog::info("request {}: offer {} declined", request, transfer_text);
        // A declined offer gets only the Cancelled signal, never a status; run_due's cleanup then
        // drops it.
        transfer->phase = Phase::Cancelled;
        later([this, id] {
            m_object->emitSignal("Cancelled").onInterface(interface_name()).withArguments(id.text());
        });
        return;
    }
    const auto destination = std::ranges::find(m_options.destinations, destination_id, &SimDestination::id);
    if (destination == m_options.destinations.end()) {
        spdlog::info("request {}: offer {} accepted into unknown destination {}", request, transfer_text,
                     destination_id);
        transfer->phase = Phase::Failed;
        // Not retryable, so the next run_due removes it.
        transfer->retryable = false;
        later([this, id, peer = transfer->peer.id] {
            m_object->emitSignal("Failure")
                .onInterface(interface_name())
                .withArguments(id.text(), peer.text(), false,
                               std::string("no approved destination has this id"));
        });
        return;
    }
    // A remembered choice replaces any earlier one.
    if (remember)
        m_remembered_destination = destination_id;
    spdlog::info("request {}: offer {} accepted into {}{}", request, transfer_text,
                 destination->path.string(), remember ? " (remembered)" : "");
    // Incoming items are written straight into the approved folder, not into an out/<label> folder
    // like sends.
    transfer->target_folder = destination->path;
    transfer->phase = Phase::Queued;
    transfer->due = Clock::now() + m_options.interval;
    later([this, id] {
        if (const Transfer* queued = find(id.text()))
            emit_status(*queued);
    });
}

void NearbyService::on_retry(std::uint32_t request, const std::string& transfer_text)
{
    later([this, request] {
        m_object->emitSignal("Acknowledged").onInterface(interface_name()).withArguments(request);
    });
    Transfer* transfer = find(transfer_text);
    // Only a retryable Failed transfer can be retried; anything else just gets the
    // acknowledgement.
    if (!transfer || transfer->phase != Phase::Failed || !transfer->retryable) {
        spdlog::info("request {}: transfer {} is not waiting for a retry", request, transfer_text);
        return;
    }
    spdlog::info("request {}: retry transfer {}", request, transfer_text);
    transfer->phase = Phase::Queued;
    transfer->retryable = false;
    // The old copy is dropped so prepare builds a fresh ItemCopy and the item starts again at zero
    // bytes; its partial output was already removed before the failure.
    transfer->copy.reset();
    transfer->due = Clock::now() + m_options.interval;
    later([this, id = transfer->id] {
        if (const Transfer* queued = find(id.text()))
            emit_status(*queued);
    });
}

void NearbyService::on_cancel(std::uint32_t request, const std::string& transfer_text)
{
    later([this, request] {
        m_object->emitSignal("Acknowledged").onInterface(interface_name()).withArguments(request);
    });
    Transfer* transfer = find(transfer_text);
    // Completed, Cancelled and non-retryable Failed transfers count as not live.
    const bool live =
        transfer && (transfer->phase == Phase::Offered || transfer->phase == Phase::Queued ||
                     transfer->phase == Phase::Preparing || transfer->phase == Phase::Transferring ||
                     (transfer->phase == Phase::Failed && transfer->retryable));
    if (!live) {
        spdlog::info("request {}: transfer {} has nothing to cancel", request, transfer_text);
        return;
    }
    spdlog::info("request {}: cancel transfer {}", request, transfer_text);
    // Only Preparing, Transferring and retryable Failed transfers have a copy; Offered and Queued
    // ones have written nothing.
    if (transfer->copy)
        transfer->copy->remove_output();
    // An offer never had a status, so cancelling it sends only Cancelled; other phases get a final
    // cancelled status first.
    const bool was_offer = transfer->phase == Phase::Offered;
    transfer->phase = Phase::Cancelled;
    transfer->retryable = false;
    later([this, id = transfer->id, was_offer] {
        if (const Transfer* cancelled = find(id.text()); cancelled && !was_offer)
            emit_status(*cancelled);
        m_object->emitSignal("Cancelled").onInterface(interface_name()).withArguments(id.text());
    });
}

// Creates an incoming transfer in Offered, reusing a configured device whose label equals the
// sender's, else a device with a new random UUID. It queues an Offer signal listing every
// configured destination and returns the transfer's UUID text.
std::string NearbyService::on_raise_offer(const std::string& sender_label, const std::string& item_name,
                                          std::uint64_t size)
{
    Transfer transfer;
    transfer.id = random_uuid();
    const auto known = std::ranges::find(m_options.devices, sender_label, &SimDevice::label);
    transfer.peer = known != m_options.devices.end() ? *known : SimDevice{random_uuid(), sender_label};
    // file_name_for turns "../x" into ".._x", so the offered name stays one path component.
    transfer.item_name = file_name_for(item_name);
    transfer.incoming = true;
    transfer.offered_size = size;
    transfer.phase = Phase::Offered;
    Pairs destinations;
    for (const auto& destination : m_options.destinations)
        destinations.emplace_back(destination.id, destination.label);
    spdlog::info("{} offers {} ({} bytes) as transfer {}", sender_label, item_name, size, transfer.id.text());
    const auto id = transfer.id;
    later([this, id, peer = transfer.peer, item_name, size, destinations = std::move(destinations)] {
        m_object->emitSignal("Offer")
            .onInterface(interface_name())
            .withArguments(id.text(), peer.id.text(), peer.label, item_name, size, destinations);
    });
    // Everything the lambda needs was copied before transfer is moved into the list.
    m_transfers.push_back(std::move(transfer));
    return id.text();
}

// ---- Steps --------------------------------------------------------------------------------------

std::optional<Clock::time_point> NearbyService::next_due() const
{
    // Queued signals make run_due due at once, since min() is never later than now.
    if (!m_later.empty())
        return Clock::time_point::min();
    std::optional<Clock::time_point> due;
    // Offered and Failed transfers wait for a request, so only the three active phases add a time;
    // with none active and no queued signals the result is empty.
    for (const auto& transfer : m_transfers)
        if (transfer.phase == Phase::Queued || transfer.phase == Phase::Preparing ||
            transfer.phase == Phase::Transferring)
            due = due ? std::min(*due, transfer.due) : transfer.due;
    return due;
}

void NearbyService::run_due(Clock::time_point now)
{
    // The list is taken out and emptied before running; a failing emit is logged and the others
    // still run.
    for (auto& emit : std::exchange(m_later, {})) {
        try {
            emit();
        } catch (const std::exception& error) {
            spdlog::warn("a signal could not be sent: {}", error.what());
        }
    }
    for (auto& transfer : m_transfers) {
        // Offered transfers keep a default due, so they pass this check and reach step, which
        // leaves them unchanged.
        if (transfer.due > now)
            continue;
        try {
            // An exception from one transfer is logged and does not stop the others.
            step(transfer, now);
        } catch (const std::exception& error) {
            spdlog::warn("transfer {}: {}", transfer.id.text(), error.what());
        }
    }
    // Transfers that reached an end state are removed only after every step has run, so no
    // reference into m_transfers is held while the vector changes.
    std::erase_if(m_transfers, [](const Transfer& transfer) {
        return transfer.phase == Phase::Completed || transfer.phase == Phase::Cancelled ||
               (transfer.phase == Phase::Failed && !transfer.retryable);
    });
}

void NearbyService::step(Transfer& transfer, Clock::time_point now)
{
    // Preparing moves to Transferring and writes its first chunk in the same step, one interval
    // after prepare.
    switch (transfer.phase) {
    case Phase::Queued:
        prepare(transfer, now);
        break;
    case Phase::Preparing:
        transfer.phase = Phase::Transferring;
        advance(transfer, now);
        break;
    case Phase::Transferring:
        advance(transfer, now);
        break;
    case Phase::Offered:
    case Phase::Completed:
    case Phase::Failed:
    case Phase::Cancelled:
        break;
    }
}

void NearbyService::prepare(Transfer& transfer, Clock::time_point now)
{
    // Incoming transfers generate offered_size bytes under the offered name; outgoing ones copy
    // the source item.
    auto copy = transfer.incoming
                    ? ItemCopy::generated(transfer.item_name, transfer.offered_size, transfer.target_folder)
                    : ItemCopy::of_item(transfer.source, transfer.target_folder);
    if (!copy)
        return fail(transfer, false, "the item cannot be read: " + copy.error().text);
    transfer.copy = std::move(*copy);
    transfer.phase = Phase::Preparing;
    transfer.due = now + m_options.interval;
    spdlog::info("transfer {}: {} bytes into {}", transfer.id.text(), transfer.copy->total_bytes(),
                 transfer.copy->target().string());
    emit_status(transfer);
}

// Writes up to chunk_bytes per call. A pending failure mode is applied only after that write, so a
// forced failure comes after one chunk of progress.
void NearbyService::advance(Transfer& transfer, Clock::time_point now)
{
    // A write error is retryable; the partial output is removed before reporting it.
    if (auto stepped = transfer.copy->step(m_options.chunk_bytes); !stepped) {
        transfer.copy->remove_output();
        return fail(transfer, true, "the item could not be written: " + stepped.error().text);
    }
    // The mode is cleared as it is used, so a retried transfer is not forced to fail again.
    if (transfer.fail != FailMode::None) {
        const bool retryable = transfer.fail == FailMode::Retryable;
        transfer.fail = FailMode::None;
        transfer.copy->remove_output();
        return fail(transfer, retryable,
                    retryable ? "the connection to " + transfer.peer.label + " was lost"
                              : transfer.peer.label + " refused the item");
    }
    // The next step is one interval later whether or not this one finished.
    transfer.due = now + m_options.interval;
    if (!transfer.copy->is_finished()) {
        emit_status(transfer);
        return;
    }
    // Completed transfers are removed at the end of this same run_due.
    transfer.phase = Phase::Completed;
    spdlog::info("transfer {} completed", transfer.id.text());
    emit_status(transfer);
    m_object->emitSignal("Completed").onInterface(interface_name()).withArguments(transfer.id.text());
}

// Sends the failed status first, then the Failure signal; the reason can carry file error text, so
// it goes through lossy_utf8.
void NearbyService::fail(Transfer& transfer, bool retryable, const std::string& reason)
{
    spdlog::info("transfer {} failed{}: {}", transfer.id.text(), retryable ? " (retryable)" : "", reason);
    transfer.phase = Phase::Failed;
    transfer.retryable = retryable;
    emit_status(transfer);
    m_object->emitSignal("Failure")
        .onInterface(interface_name())
        .withArguments(transfer.id.text(), transfer.peer.id.text(), retryable,
                       vask_base::lossy_utf8(std::string_view(reason)));
}

void NearbyService::emit_status(const Transfer& transfer)
{
    // Marked cancellable only while Queued, Preparing or Transferring.
    const bool live = transfer.phase == Phase::Queued || transfer.phase == Phase::Preparing ||
                      transfer.phase == Phase::Transferring;
    // Before a copy exists, done is 0 and total is offered_size, which stays 0 for outgoing sends.
    const std::uint64_t done = transfer.copy ? transfer.copy->done_bytes() : 0;
    const std::uint64_t total = transfer.copy ? transfer.copy->total_bytes() : transfer.offered_size;
    m_object->emitSignal("TransferStatus")
        .onInterface(interface_name())
        .withArguments(transfer.id.text(), std::string(phase_word(int(transfer.phase))), done, total,
                       transfer.phase == Phase::Failed && transfer.retryable, live, transfer.peer.id.text(),
                       vask_base::lossy_utf8(std::string_view(transfer.peer.label)),
                       vask_base::lossy_utf8(std::string_view(transfer.item_name)));
}

// Returns null for text that is not a UUID or matches no transfer. The pointer points into
// m_transfers and is valid only until the vector changes.
NearbyService::Transfer* NearbyService::find(const std::string& text)
{
    const auto id = vask_base::Uuid::parse(text);
    if (!id)
        return nullptr;
    const auto it = std::ranges::find(m_transfers, *id, &Transfer::id);
    return it == m_transfers.end() ? nullptr : &*it;
}

} // namespace vask_nearby_sim
