// The resources the explorer publishes: the current folder, its entries, the places, the
// templates and the Nearby Send transfers, each with the actions other programs may invoke.
#include <algorithm>

#include "command/menus.hpp"
#include "fileops/templates.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/actions/resource.hpp"
#include "platform/actions/resource_id.hpp"
#include "platform/base/fs.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace {

using vask_actions::ActionSpec;
using vask_actions::Contract;
using vask_actions::OperationType;
using vask_actions::Resource;

constexpr auto kEffect = OperationType::Effect;
constexpr auto kNavigation = OperationType::Navigation;

// An action with the contract of its class: navigation is low-risk, effects confirm.
ActionSpec spec(std::string id, std::string label, OperationType type, std::string command, nlohmann::json payload = nullptr)
{
    // Every action built here carries an available contract whose risk follows its operation type,
    // navigation or effect.
    ActionSpec a(std::move(id), std::move(label), type, std::move(command), std::move(payload));
    return std::move(a).with_contract(Contract::available(Contract::risk_for(type)));
}

// `a`, saying that it cannot run (and why) when `available` is false. An action that cannot run
// already keeps its first reason, so that checks chain from the most telling one.
ActionSpec unavailable_unless(ActionSpec a, bool available, const char* reason, std::string message)
{
    // An action that can run keeps its contract, and one that is already unavailable keeps its
    // first reason. So in add_send_nearby_actions, a path that is not UTF-8 reports path_not_utf8
    // even when the service is also down.
    if (available || !a.is_available())
        return a;
    // The new contract keeps the action's risk, taken from its contract or else from its operation
    // type.
    auto risk = a.contract() ? a.contract()->risk : Contract::risk_for(a.operation_type());
    return std::move(a).with_contract(Contract::unavailable_because(reason, std::move(message), risk));
}

// An action that asks the nearby-transfer service for something: it cannot run while the service
// says it cannot serve.
ActionSpec unless_nearby_unavailable(ActionSpec a, const nearby::Engine& engine)
{
    const auto& unavailable = engine.unavailable();
    // value_or is reached only when the engine reports a reason, because otherwise the action is
    // returned unchanged.
    return unavailable_unless(std::move(a), !unavailable, "service_unavailable", unavailable.value_or(""));
}

// One "send-nearby-<device>" action per device of the last listing, sending the entry at `path`.
void add_send_nearby_actions(Resource& r, const std::filesystem::path& path, const nearby::Engine& engine)
{
    // The payload carries the path as lossy UTF-8 text, so a path that is not valid UTF-8 is
    // marked unavailable instead of being sent under that text.
    const std::string text = vask_base::lossy_utf8(path);
    const bool nameable = vask_base::is_valid_utf8(path.native());
    // Each device the engine lists gets one action, with the id "send-nearby-" plus the device id
    // and a payload of the path text and the device id. With no devices, no actions are added.
    for (const auto& device : engine.devices()) {
        auto a = spec("send-nearby-" + device.id.text(),
                      i18n::message_with_args("files-action-send-nearby-device", {{"device", device.label}}),
                      kEffect, "files.nearby-send", nlohmann::json::array({text, device.id.text()}));
        a = unavailable_unless(std::move(a), nameable, "path_not_utf8",
                               "the item's path is not valid UTF-8 and cannot be sent");
        r.actions.push_back(unless_nearby_unavailable(std::move(a), engine));
    }
}

// A known transfer as a resource. Its four actions are always listed and say when they cannot
// run; an offer also lists the destination menu's entries, so that a caller can pick where to
// save and whether to keep that destination, as the window's menu lets a user.
Resource nearby_transfer_resource(const nearby::Transfer& transfer, const nearby::Engine& engine)
{
    const std::string id = transfer.id.text();
    const nearby::Offer* offer = engine.offer(transfer.id);
    // A decision is possible only while the transfer awaits one and the engine still holds its
    // offer. has_destination also needs at least one offered destination.
    const bool deciding = transfer.awaits_decision && offer;
    const bool has_destination = deciding && !offer->destinations.empty();
    // The checks run in a fixed order: the decision first, then the destination when one is
    // needed, then the service. The first of these that fails is the reason reported.
    auto decidable = [&](ActionSpec a, bool needs_destination) {
        a = unavailable_unless(std::move(a), deciding, "not_awaiting_decision",
                               "nearby transfer no longer awaits a receiver decision");
        if (needs_destination)
            a = unavailable_unless(std::move(a), has_destination, "no_destination",
                                   i18n::message("files-nearby-no-destinations"));
        return unless_nearby_unavailable(std::move(a), engine);
    };

    // Accepting without a choice saves where the user last chose to keep saving, else to the
    // first approved destination.
    std::string destination;
    // The remembered destination counts only if this offer still lists it, matched by id. With
    // nothing to decide, the destination stays empty.
    if (has_destination) {
        const auto& remembered = engine.remembered_destination();
        const bool offered =
            remembered && std::ranges::any_of(offer->destinations, [&](const nearby::Destination& d) {
                return d.id == *remembered;
            });
        destination = offered ? *remembered : offer->destinations.front().id;
    }
    Resource r{nearby::transfer_resource_id(transfer.id), "files.nearby-transfer", transfer.item_name, {}};
    // Accept's payload is the transfer id, the chosen destination and "false". The destination
    // entries below fill the same third field with "true" or "false" for remembering.
    r.actions.push_back(decidable(
        spec("accept", i18n::message_with_args("files-nearby-accept", {{"device", transfer.peer.label}}),
             kEffect, "files.nearby-decide", nlohmann::json::array({id, destination, "false"})),
        true));
    // A decision without a destination declines.
    r.actions.push_back(decidable(
        spec("decline", "Decline", kEffect, "files.nearby-decide", nlohmann::json::array({id})), false));
    // Retry needs a failed transfer that the engine marks as retryable.
    const bool retryable = transfer.phase == nearby::Phase::Failed && transfer.retryable;
    r.actions.push_back(unless_nearby_unavailable(
        unavailable_unless(spec("retry", i18n::message("files-nearby-retry"), kEffect, "files.nearby-retry",
                                nlohmann::json::array({id})),
                           retryable, "not_retryable", "nearby transfer is not retryable"),
        engine));
    r.actions.push_back(unless_nearby_unavailable(
        unavailable_unless(
            spec("cancel", "Cancel", kEffect, "files.nearby-cancel", nlohmann::json::array({id})),
            transfer.cancellable, "not_cancellable", "nearby transfer is not cancellable"),
        engine));
    // Without a decision to make, only the four fixed actions are listed.
    if (!deciding)
        return r;
    // Each destination menu entry becomes an action whose id is "save-and-remember-" or "save-to-"
    // plus the destination id, with the remember flag as text in the payload.
    for (const auto& entry : nearby::destination_menu(*offer, engine.remembered_destination())) {
        const char* label_id =
            entry.remember ? "files-nearby-save-and-remember" : "files-nearby-save-to-destination";
        r.actions.push_back(decidable(
            spec((entry.remember ? "save-and-remember-" : "save-to-") + entry.destination_id,
                 i18n::message_with_args(label_id, {{"destination", entry.label}}), kEffect,
                 "files.nearby-decide",
                 nlohmann::json::array({id, entry.destination_id, entry.remember ? "true" : "false"})),
            true));
    }
    return r;
}

ActionSpec folder_word(const char* id, std::string label, OperationType type, const char* word)
{
    // A folder command's payload is the bare word as a JSON string, not an array.
    return spec(id, std::move(label), type, "files.folder-command", word);
}

std::string display_name(const std::filesystem::path& path)
{
    // A path with a trailing separator has an empty filename, so the parent's name is used:
    // "/a/b/" gives "b", and the root gives "/".
    auto name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return name.empty() ? std::string("/") : vask_base::lossy_utf8(name);
}

} // namespace

// Builds the list in a fixed order: the current folder, its entries, the places, the templates,
// the remote accounts and the Nearby Send transfers. The whole list is rebuilt on every call.
std::vector<vask_actions::Resource> FileExplorerWidget::resources() const
{
    std::vector<Resource> out;
    // Whether the current folder still exists on disk decides refresh, the favourite toggle, new
    // folder and every template action.
    const bool is_dir = vask_base::directory_exists(m_current);
    const bool trash = is_trash();
    const nearby::Engine& nearby_engine = feature<nearby::Feature>().engine();

    // The current folder.
    Resource folder{vask_actions::resource_id("files.folder", vask_actions::local_resource_key(m_current)), "files.folder",
                    display_name(m_current), {}};
    folder.actions.push_back(unavailable_unless(spec("refresh", "Refresh folder", kEffect, "files.refresh"), is_dir,
                                                "location_missing", "The current folder no longer exists"));
    folder.actions.push_back(folder_word("up", "Parent folder", kNavigation, "up"));
    folder.actions.push_back(folder_word("back", "Back", kNavigation, "back"));
    folder.actions.push_back(folder_word("forward", "Forward", kNavigation, "forward"));
    folder.actions.push_back(folder_word("open-terminal", "Open terminal here", kEffect, "terminal"));
    folder.actions.push_back(folder_word("toggle-hidden", "Toggle hidden files", kNavigation, "hidden"));
    folder.actions.push_back(folder_word("list", "Use list view", kNavigation, "list"));
    folder.actions.push_back(folder_word("grid", "Use grid view", kNavigation, "grid"));
    folder.actions.push_back(folder_word("sort-name", "Sort by name", kNavigation, "sort-name"));
    folder.actions.push_back(folder_word("sort-size", "Sort by size", kNavigation, "sort-size"));
    folder.actions.push_back(folder_word("sort-type", "Sort by type", kNavigation, "sort-type"));
    folder.actions.push_back(folder_word("sort-modified", "Sort by modified date", kNavigation, "sort-modified"));
    folder.actions.push_back(folder_word("sort-ascending", "Sort ascending", kNavigation, "sort-ascending"));
    folder.actions.push_back(folder_word("sort-descending", "Sort descending", kNavigation, "sort-descending"));
    folder.actions.push_back(folder_word("zoom-in", "Increase item size", kNavigation, "zoom-in"));
    folder.actions.push_back(folder_word("zoom-out", "Decrease item size", kNavigation, "zoom-out"));
    folder.actions.push_back(folder_word("keyboard-shortcuts", "Keyboard shortcuts", kNavigation, "shortcuts"));
    // The favourite check uses same_path, and exactly one of add-favorite and remove-favorite is
    // listed.
    const bool favourite = std::ranges::any_of(m_favourites.items(), [&](const Favourite& f) { return same_path(f.path, m_current); });
    folder.actions.push_back(unavailable_unless(
        favourite ? folder_word("remove-favorite", "Remove from Favourites", kEffect, "remove-favorite")
                  : folder_word("add-favorite", "Add to Favourites", kEffect, "add-favorite"),
        is_dir, "location_unavailable", "The current location cannot be a favourite"));
    folder.actions.push_back(unavailable_unless(
        spec("new-folder", "New folder", kEffect, "files.new-folder").asks_for({"Folder name", "New Folder"}), is_dir,
        "location_unavailable", "The current location cannot contain a new folder"));
    folder.actions.push_back(unavailable_unless(spec("paste", "Paste", kEffect, "files.paste"), !feature<clipboard::Feature>().clipboard().is_empty(),
                                                "clipboard_empty", "Copy or cut files before pasting"));
    // Undoing a trash move appears only while an undo record exists. Emptying the trash appears
    // only inside the trash and is marked destructive.
    if (feature<trash::Feature>().undo_record())
        folder.actions.push_back(folder_word("undo-trash", i18n::message("files-undo-move-trash"), kEffect, "undo-trash"));
    if (trash)
        folder.actions.push_back(
            folder_word("empty-trash", i18n::message("files-menu-empty-trash"), kEffect, "empty-trash").destructive());
    out.push_back(std::move(folder));

    // The entries.
    for (const auto& entry : m_entries) {
        const auto path = entry.path();
        // The entry's id is derived from its path. entry_word sends [word, id] to
        // files.entry-command, and the same id goes into the entry's other payloads.
        const std::string id = entry_resource_id(path);
        Resource r{id, "files.entry", entry.name, {}};
        auto entry_word = [&](const char* action_id, const char* label_id, OperationType type, const char* word) {
            return spec(action_id, i18n::message(label_id), type, "files.entry-command", nlohmann::json::array({word, id}));
        };
        r.actions.push_back(spec("open", i18n::message("files-menu-open"), kNavigation, "files.open", nlohmann::json::array({id})));
        r.actions.push_back(spec("rename", i18n::message("files-menu-rename"), kEffect, "files.rename", nlohmann::json::array({id}))
                                .asks_for({i18n::message("files-action-rename-prompt"), entry.name}));
        // Reveal is listed only for an entry with a record id, and the record id's text is the
        // payload.
        if (entry.sync().record_id)
            r.actions.push_back(spec("reveal", i18n::message("files-action-reveal"), kNavigation, "files.reveal-record",
                                     nlohmann::json::array({record_id_text(*entry.sync().record_id)})));
        // Besides open, rename and reveal, entries in the trash get only restore and permanent
        // deletion. Elsewhere the full set is listed, including the availability actions whatever
        // the entry's sync state.
        if (trash) {
            r.actions.push_back(entry_word("restore", "files-menu-restore", kEffect, "restore"));
            r.actions.push_back(entry_word("delete-permanently", "files-menu-delete-permanently", kEffect, "purge").destructive());
        } else {
            r.actions.push_back(entry_word("copy", "files-menu-copy", kEffect, "copy"));
            r.actions.push_back(entry_word("cut", "files-menu-cut", kEffect, "cut"));
            r.actions.push_back(entry_word("trash", "files-menu-move-trash", kEffect, "trash").destructive());
            r.actions.push_back(entry_word("properties", "files-menu-properties", kNavigation, "properties"));
            r.actions.push_back(entry_word("sharing", "files-sharing-access", kNavigation, "sharing"));
            r.actions.push_back(entry_word("history", "files-version-history", kNavigation, "history"));
            r.actions.push_back(entry_word("compress", "files-archive-compress", kEffect, "compress"));
            // Extraction is listed only for files with an archive name.
            if (is_archive_entry(entry))
                r.actions.push_back(entry_word("extract", "files-archive-extract-here", kEffect, "extract"));
            r.actions.push_back(entry_word("availability", "files-availability-title-short", kNavigation, "availability"));
            r.actions.push_back(entry_word("keep-offline", "files-keep-offline", kEffect, "keep-offline"));
            r.actions.push_back(entry_word("automatic-storage", "files-use-automatic-storage", kEffect, "automatic-storage"));
            r.actions.push_back(entry_word("free-local-space", "files-free-local-space", kEffect, "free-local-space"));
            r.actions.push_back(entry_word("retry-download", "files-retry-download", kEffect, "retry-transfer"));
            r.actions.push_back(spec("share-link", "Create one-time share link", kEffect, "files.share-link",
                                     nlohmann::json::array({id})));
            r.actions.push_back(entry_word("send-nearby", "files-menu-send-nearby", kNavigation, "send-nearby"));
            // The per-device send actions follow the generic send-nearby action.
            add_send_nearby_actions(r, path, nearby_engine);
        }
        out.push_back(std::move(r));
    }

    // The places.
    std::vector<std::pair<std::filesystem::path, std::string>> places;
    // The places are the favourites followed by the system places, in the same order place_paths
    // uses.
    for (const auto& f : m_favourites.items())
        places.emplace_back(f.path, f.label);
    for (const auto& p : system_places(m_env.trash_files_dir))
        places.emplace_back(p.path, p.label);
    for (const auto& [path, label] : places) {
        std::string id = place_resource_id(path);
        out.push_back(Resource{id, "files.place", label, {spec("open", "Open", kNavigation, "files.open", nlohmann::json::array({id}))}});
    }

    // The templates.
    for (const auto& t : template_paths()) {
        std::string id = template_resource_id(t);
        // The template's label names both the resource and its create action. The action cannot
        // run when the current folder does not exist.
        out.push_back(Resource{id, "files.template", template_label(t),
                               {unavailable_unless(spec("create", template_label(t), kEffect, "files.new-from-template",
                                                        nlohmann::json::array({id})),
                                                   is_dir, "location_unavailable",
                                                   "The current location cannot contain a new file")}});
    }
    // Remote accounts and the entries of their stored listings.
    for (auto& r : feature<remote::Feature>().resources())
        out.push_back(std::move(r));
    // The Nearby Send transfers this device knows of, incoming and outgoing.
    for (const auto& transfer : nearby_engine.transfers())
        out.push_back(nearby_transfer_resource(transfer, nearby_engine));
    return out;
}

std::optional<vask_actions::Resource> FileExplorerWidget::resource(std::string_view id) const
{
    // Record resources are looked up first. Any other id is found by building the whole list and
    // taking the first match.
    if (auto record = feature<records::Feature>().resource(id))
        return record;
    for (auto& r : resources())
        if (r.id == id)
            return std::move(r);
    return std::nullopt;
}

} // namespace file_explorer
