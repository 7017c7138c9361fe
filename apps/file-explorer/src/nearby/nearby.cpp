// Nearby Send: the engine's requests go to the platform's nearby-transfer service through the
// channel, and its events come back at each synchronisation as menus, sheets and the status line.
#include "nearby/nearby.hpp"

#include "explorer/background_inbox.hpp"
#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "i18n/messages.hpp"

namespace file_explorer::nearby {

namespace {
using vask_actions::OperationType;

// The id handed, with the outcome, to the background pending slot when a send started by a
// published command gets its final answer (see react).
constexpr std::string_view kSendFailedId = "files.nearby_send_failed";
// The refusal text for any action or command whose transfer text does not parse as a UUID, or
// whose locator names no live transfer.
constexpr const char* kTransferGone = "nearby transfer is no longer available";
// Shown by issued when no channel is set; the request the engine queued is then discarded.
constexpr const char* kNoService = "Nearby Send unavailable: the nearby service is not running";

// Every transfer and device argument goes through this parse; text that does not parse gives an
// empty optional, which callers turn into a refusal.
std::optional<vask_base::Uuid> uuid_of(std::string_view text) { return vask_base::Uuid::parse(text); }

// With destinations, the sheet's confirmation leads to NearbyChooseDestination, which opens the
// destination menu. Without destinations there is no confirmation, so the only way out is closing
// the sheet, which declines.
Sheet offer_sheet(const Offer& offer)
{
    Sheet sheet;
    sheet.title = i18n::message_with_args("files-nearby-offer-title", {{"device", offer.sender.label}});
    sheet.summary = i18n::message_with_args("files-nearby-offer-summary", {{"name", offer.item_name}});
    sheet.lines.push_back(
        i18n::message_with_args("files-nearby-offer-size", {{"bytes", std::to_string(offer.size_bytes)}}));
    sheet.lines.push_back(i18n::message("files-nearby-consent-detail"));
    // Both actions carry the same UUID text, so shows_offer can later recognise this sheet by its
    // dismiss action.
    const std::string transfer = offer.transfer.text();
    if (offer.destinations.empty()) {
        sheet.lines.push_back(i18n::message("files-nearby-no-destinations"));
    } else {
        sheet.lines.push_back(i18n::message_with_args("files-nearby-destination-count",
                                                      {{"count", std::to_string(offer.destinations.size())}}));
        sheet.confirmation =
            SheetConfirmation{"files-nearby-choose-destination", "files-nearby-consent-detail", false,
                              action::NearbyChooseDestination{transfer}};
    }
    // Closing the sheet without choosing declines: nothing is saved without consent.
    sheet.on_dismiss = action::NearbyDecline{transfer};
    return sheet;
}

// Whether `sheet` is the offer sheet of `transfer`: a withdrawn offer closes its own sheet, never
// one the user opened over it.
bool shows_offer(const std::optional<Sheet>& sheet, const vask_base::Uuid& transfer)
{
    // offer_sheet always sets a dismiss action, so a sheet without one is never an offer sheet.
    if (!sheet || !sheet->on_dismiss)
        return false;
    // The sheet counts as this transfer's offer sheet only if its dismiss action is a
    // NearbyDecline whose text equals transfer.text(). That is the same form offer_sheet stored.
    const auto* ours = std::get_if<Feature::Action>(&*sheet->on_dismiss);
    const auto* decline = ours ? std::get_if<action::NearbyDecline>(ours) : nullptr;
    return decline && decline->transfer == transfer.text();
}

// Its confirmation issues NearbyRetry for the transfer. It sets no dismiss action, so closing it
// issues nothing.
Sheet failure_sheet(const FailureSheet& failure)
{
    Sheet sheet;
    sheet.title = i18n::message("files-nearby-failed-title");
    sheet.lines.push_back(i18n::message_with_args("files-nearby-failed-device", {{"device", failure.device_label}}));
    sheet.lines.push_back(i18n::message("files-nearby-retry-detail"));
    sheet.confirmation =
        SheetConfirmation{"files-nearby-retry", "files-nearby-retry-detail", false,
                          action::NearbyRetry{failure.transfer.text()}};
    return sheet;
}

// A command naming a transfer by its UUID text: the action it makes, or the refusal.
template <typename A>
CommandRow transfer_command(std::string_view id)
{
    // The argument is only checked to parse as a UUID, and the action keeps the caller's text.
    // Whether the transfer can still be retried or cancelled is left to the engine when the action
    // is applied.
    return CommandRow{.id = id,
                      .type = OperationType::Effect,
                      .read = [](const CommandCall& call) -> CommandPlan {
                          auto transfer = call.argument(0, "transfer");
                          if (!transfer || !uuid_of(*transfer))
                              return fail(kTransferGone);
                          return one(A{*transfer});
                      },
                      .when_unchanged = WhenUnchanged::Fails};
}

} // namespace

// Requests are taken out of the engine even without a channel, so the outbox never keeps requests
// that nothing will carry.
void Feature::flush()
{
    // Without a channel nothing can carry them; `issued` has told the user already.
    for (const auto& request : m_engine.take_requests())
        if (m_channel)
            m_channel->submit(request);
}

// The engine's refusal is checked first, since then nothing was queued. Next comes a missing
// channel: the queued request is taken out and dropped, so a channel installed later never sends a
// request the user was already told had failed. Only then are the requests sent and the success
// notice shown.
Applied Feature::issued(vask_base::Result<RequestId> request, ExplorerContext& explorer, const char* notice_id)
{
    if (!request) {
        explorer.set_notice(request.error().text);
        return Applied::failed(request.error().text);
    }
    if (!m_channel) {
        m_engine.take_requests();
        explorer.set_notice(std::string(kNoService));
        return Applied::failed(kNoService);
    }
    flush();
    explorer.set_notice(i18n::message(notice_id));
    return Applied::done();
}

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    // Sets the notice on a bad UUID but leaves returning the failure to the caller.
    auto transfer_or_refuse = [&](const std::string& text) -> std::optional<vask_base::Uuid> {
        auto id = uuid_of(text);
        if (!id)
            explorer.set_notice(std::string(kTransferGone));
        return id;
    };
    return std::visit(
        [&](const auto& a) -> Applied {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::NearbySendStart>) {
                // Sending needs exactly one selected item. Zero or several selected refuse with
                // the same message as notice and failure.
                if (explorer.selected_count() != 1) {
                    explorer.set_notice(i18n::message("files-nearby-select-one"));
                    return Applied::failed(i18n::message("files-nearby-select-one"));
                }
                // Stored before the listing is requested, because the picker is built only when
                // the DeviceList event arrives at a later sync, and its entries send this item.
                m_item = explorer.selected_paths().front().string();
                return issued(m_engine.list_devices(), explorer, "files-nearby-loading-devices");
            } else if constexpr (std::is_same_v<A, action::NearbySendTo>) {
                auto device = uuid_of(a.device);
                if (!device) {
                    explorer.set_notice("nearby device is no longer available");
                    return Applied::failed("nearby device is no longer available");
                }
                // An empty item means the item the picker was opened for; the files.nearby-send
                // command always fills in its own path.
                auto request = m_engine.send(a.item.empty() ? m_item : a.item, *device);
                // Only a send started by a published command (with an invocation), accepted by the
                // engine and with a channel present touches the background pending slot.
                const bool invoked = a.invocation && request && m_channel;
                if (invoked) {
                    // If the slot cannot be admitted, the queued send is taken out before issued
                    // could flush it, so nothing reaches the service.
                    if (auto admitted = explorer.background().pending().admit(); !admitted) {
                        m_engine.take_requests();
                        return Applied::failed(admitted.error().text);
                    }
                }
                auto applied = issued(request, explorer, "files-nearby-queueing");
                // The pending invocation starts only after the request went out. m_invoked_send
                // records its id, say 7, and react completes the invocation when a SendCompletion
                // for 7 arrives.
                if (invoked && !applied.failure) {
                    explorer.background().pending().start(*a.invocation);
                    m_invoked_send = *request;
                    applied.pending = true;
                }
                return applied;
            } else if constexpr (std::is_same_v<A, action::NearbyChooseDestination>) {
                // The destination menu exists only for the current offer; a sheet confirmed for
                // any other transfer is refused.
                auto id = transfer_or_refuse(a.transfer);
                const Offer* offer = m_engine.current_offer();
                if (!id || !offer || offer->transfer != *id) {
                    explorer.set_notice("nearby transfer no longer awaits a receiver decision");
                    return Applied::failed("nearby transfer no longer awaits a receiver decision");
                }
                // Each engine entry becomes a menu item, and remembering entries carry remember
                // into NearbyAccept.
                Menu menu;
                for (const auto& entry : m_engine.destination_menu())
                    menu.push_back(MenuEntry{
                        i18n::message_with_args(entry.remember ? "files-nearby-save-and-remember"
                                                               : "files-nearby-save-to-destination",
                                                {{"destination", entry.label}}),
                        action::NearbyAccept{a.transfer, entry.destination_id, entry.remember}});
                explorer.open_menu_at_pointer(std::move(menu));
                return Applied::done();
            } else if constexpr (std::is_same_v<A, action::NearbyAccept>) {
                auto id = transfer_or_refuse(a.transfer);
                if (!id)
                    return Applied::failed(kTransferGone);
                auto applied = issued(m_engine.accept(*id, a.destination, a.remember ? Remember::Yes : Remember::No),
                                      explorer, "files-nearby-accepted");
                // After a decision the engine moves its offer queue forward, so the next waiting
                // offer's sheet opens here.
                if (!applied.failure)
                    next_offer(explorer);
                return applied;
            } else if constexpr (std::is_same_v<A, action::NearbyDecline>) {
                auto id = transfer_or_refuse(a.transfer);
                if (!id)
                    return Applied::failed(kTransferGone);
                auto applied = issued(m_engine.decline(*id), explorer, "files-nearby-declined");
                if (!applied.failure)
                    next_offer(explorer);
                return applied;
            } else if constexpr (std::is_same_v<A, action::NearbyRetry>) {
                auto id = transfer_or_refuse(a.transfer);
                return id ? issued(m_engine.retry(*id), explorer, "files-nearby-retrying") : Applied::failed(kTransferGone);
            } else if constexpr (std::is_same_v<A, action::NearbyCancel>) {
                auto id = transfer_or_refuse(a.transfer);
                return id ? issued(m_engine.cancel(*id), explorer, "files-nearby-cancelled") : Applied::failed(kTransferGone);
            } else {
                // The remaining alternative is NearbyShowTransfer. It opens the current offer's
                // sheet, a retryable failure's sheet, or otherwise shows the status line, in that
                // order of preference.
                const Transfer* transfer = m_engine.find_by_locator(a.locator);
                if (!transfer) {
                    explorer.set_notice(std::string(kTransferGone));
                    return Applied::failed(kTransferGone);
                }
                if (const Offer* offer = m_engine.current_offer(); offer && offer->transfer == transfer->id)
                    explorer.open_sheet(offer_sheet(*offer));
                else if (transfer->phase == Phase::Failed && transfer->retryable)
                    explorer.open_sheet(failure_sheet(FailureSheet{transfer->id, transfer->peer.label}));
                else
                    explorer.set_notice(m_engine.status_line());
                return Applied::done();
            }
        },
        action);
}

void Feature::next_offer(ExplorerContext& explorer)
{
    // Does nothing when no offer is waiting.
    if (const Offer* offer = m_engine.current_offer())
        explorer.open_sheet(offer_sheet(*offer));
}

void Feature::react(const Reaction& reaction, ExplorerContext& explorer)
{
    // An empty device list shows the no-devices notice instead of a menu.
    if (reaction.device_picker) {
        if (reaction.device_picker->empty()) {
            explorer.set_notice(i18n::message("files-nearby-no-devices"));
        } else {
            Menu menu;
            for (const auto& device : *reaction.device_picker)
                menu.push_back(MenuEntry{i18n::message_with_args("files-nearby-send-to-device", {{"device", device.label}}),
                                         action::NearbySendTo{device.id.text(), m_item, std::nullopt}});
            explorer.set_notice(i18n::message("files-nearby-choose-device"));
            explorer.open_menu_at_pointer(std::move(menu));
        }
    }
    // This comes before open_offer, so a withdrawn offer's sheet closes first and the next offer's
    // sheet is not closed right after opening. The sheet closes only if it is this transfer's
    // offer sheet; any other sheet stays open.
    if (reaction.close_offer && shows_offer(explorer.sheet(), *reaction.close_offer))
        explorer.close_sheet();
    if (reaction.open_offer)
        explorer.open_sheet(offer_sheet(*reaction.open_offer));
    if (reaction.open_failure)
        explorer.open_sheet(failure_sheet(*reaction.open_failure));
    if (reaction.status_changed)
        explorer.set_notice(m_engine.status_line());
    // Only the completion for the send a published command started finishes the pending
    // invocation. The reset makes any later completion for the same id a no-op.
    for (const auto& completion : reaction.send_completions) {
        if (m_invoked_send != completion.request)
            continue;
        explorer.background().pending().complete(completion.outcome, kSendFailedId);
        m_invoked_send.reset();
    }
}

void Feature::on_sync(ExplorerContext& explorer)
{
    if (!m_channel)
        return;
    // Events are handled in arrival order, each reaction applied before the next event, so a close
    // and a following open land in sequence.
    for (const auto& event : m_channel->take_events())
        react(m_engine.on_event(event), explorer);
    // Sends whatever requests were queued since the last flush.
    flush();
}

void Feature::add_commands(CommandTable& table)
{
    // The path is ignored: the selection at apply time decides what is sent.
    table.add(EntryWord{"send-nearby", OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::NearbySendStart{}); }});
    table.add(CommandRow{.id = "files.nearby-send",
                         .type = OperationType::Effect,
                         .read = [this](const CommandCall& call) -> CommandPlan {
                             auto item = call.argument(0, "path");
                             auto device = call.argument(1, "device");
                             if (!item)
                                 return fail("nearby item is missing");
                             // The device must be in the last listing already when the command is
                             // read, so a stale device fails before any action is made.
                             auto id = device ? uuid_of(*device) : std::nullopt;
                             const auto& known = m_engine.devices();
                             if (!id || std::ranges::none_of(known, [&](const Device& d) { return d.id == *id; }))
                                 return fail("nearby device is no longer available");
                             // The invocation id is carried so apply can tie this send to the
                             // command's pending completion.
                             return one(action::NearbySendTo{*device, *item, call.invocation.id});
                         },
                         .when_unchanged = WhenUnchanged::Fails});
    table.add(CommandRow{.id = "files.nearby-decide",
                         .type = OperationType::Effect,
                         .read = [](const CommandCall& call) -> CommandPlan {
                             auto transfer = call.argument(0, "transfer");
                             if (!transfer || !uuid_of(*transfer))
                                 return fail(kTransferGone);
                             auto destination = call.argument(1, "destination");
                             // A missing destination or the literal "decline" declines; any other
                             // value accepts into that destination. For example, ("<uuid>", "d1",
                             // "yes") accepts into d1 without remembering, since only exactly
                             // "true" sets remember.
                             if (!destination || *destination == "decline")
                                 return one(action::NearbyDecline{*transfer});
                             const bool remember = call.argument(2, "remember").value_or("") == "true";
                             return one(action::NearbyAccept{*transfer, *destination, remember});
                         },
                         .when_unchanged = WhenUnchanged::Fails});
    table.add(transfer_command<action::NearbyRetry>("files.nearby-retry"));
    table.add(transfer_command<action::NearbyCancel>("files.nearby-cancel"));
    table.add(CommandRow{.id = "files.nearby-transfer",
                         .type = OperationType::Navigation,
                         .read = [](const CommandCall& call) -> CommandPlan {
                             auto locator = call.argument(0, "locator");
                             if (!locator)
                                 return fail(kTransferGone);
                             // Both the bare locator and the resource-id form ("nearby-transfer:"
                             // plus the locator) are accepted and lead to the same transfer.
                             constexpr std::string_view kPrefix = "nearby-transfer:";
                             std::string_view text = *locator;
                             if (text.starts_with(kPrefix))
                                 text.remove_prefix(kPrefix.size());
                             return one(action::NearbyShowTransfer{std::string(text)});
                         },
                         .when_unchanged = WhenUnchanged::Fails});
}

} // namespace file_explorer::nearby
