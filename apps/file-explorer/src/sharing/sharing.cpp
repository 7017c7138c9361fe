/*
 * Lets the user share the selected synced file: menus offer people and link options, actions build
 * a request, a background worker sends it and reads back the item's share projection, and a result
 * action reports and stores that projection. apply sends each action to its handler. start makes
 * the checks all requests share (only one pending request, a single selection with a record id, an
 * endpoint from the workspace root), registers the background kind once, and launches the work.
 * The worker's outcome comes back as ApplyShareResult, which clears m_pending and updates the
 * entry. m_identities, replaced by refresh_identities, supplies names and devices to menus, sheets
 * and notices.
 */
#include "sharing/sharing.hpp"

#include <algorithm>
#include <chrono>

#include "explorer/background_inbox.hpp"
#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/menu.hpp"
#include "explorer/resource_ids.hpp"
#include "i18n/messages.hpp"
#include "model/formatting.hpp"
#include "model/sync_facets.hpp"
#include "platform/base/uuid.hpp"
#include "sharing/share_endpoint.hpp"

namespace file_explorer::sharing {

namespace {

using vask_actions::OperationType;

// The id the background kind is registered with for its failures.
constexpr const char* kFailureId = "files.share_failed";
// Caps how many people the share menu lists; people beyond this cap are left out.
constexpr std::size_t kMaxPeopleInMenu = 16;
// The bounded-use choice the link composer offers, inside the accepted range of 2 to 1000.
constexpr std::uint32_t kComposerUses = 10;

// Wall-clock milliseconds since 1970, the unit validate_share_options expects.
std::uint64_t now_ms()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// What a worker hands back when the service answered: the answer and the projection read after it.
struct Answered {
    ShareResponse response;
    // Whatever read_share returned for the path after the answer; apply_result stores it into the
    // entry as it is.
    std::optional<ShareProjection> share;
};

// A person without certified devices cannot get a grant, because a grant with an empty device list
// fails validation.
bool receives_shares(const TrustedHuman& human) { return !human.devices.empty(); }

std::string permission_text(SharePermission permission)
{
    return i18n::message(permission == SharePermission::Edit ? "files-can-edit" : "files-can-view");
}

std::string status_text(GrantStatus status)
{
    switch (status) {
    case GrantStatus::Active: return i18n::message("files-grant-active");
    case GrantStatus::Expired: return i18n::message("files-grant-expired");
    case GrantStatus::Revoked: return i18n::message("files-grant-revoked");
    case GrantStatus::Exhausted: return i18n::message("files-grant-exhausted");
    }
    // A status outside the enumerators gives empty text.
    return {};
}

std::string expiry_text(const std::optional<std::uint64_t>& expires_at_ms)
{
    if (!expires_at_ms)
        return i18n::message("files-no-expiry");
    // Clamps to the int64 maximum before the cast, so a huge expiry cannot turn negative.
    const auto ms = std::min<std::uint64_t>(*expires_at_ms, std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    return i18n::message_with_args("files-expires", {{"time", format_epoch_millis(std::int64_t(ms))}});
}

std::string uses_text(const ShareUses& uses)
{
    // Anything other than Bounded is shown as one use; the composer only offers OneUse and
    // Bounded.
    if (uses.kind == ShareUses::Kind::Bounded)
        return i18n::message_with_args("files-share-choice-bounded-uses", {{"count", double(uses.count)}});
    return i18n::message("files-share-choice-one-use");
}

} // namespace

// Holds the background kind; start creates it on first use and reuses it after that.
struct Feature::Worker {
    BackgroundInbox::Kind<Answered> kind;
};

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    return std::visit(
        [&](const auto& a) -> Applied {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::ShowSharing>) {
                return show_sheet(explorer);
            } else if constexpr (std::is_same_v<A, action::OpenShareMenu>) {
                return open_menu(a, explorer);
            } else if constexpr (std::is_same_v<A, action::ApplyShareResult>) {
                return apply_result(a, explorer);
            } else if constexpr (std::is_same_v<A, action::CopyOneTimeLink>) {
                // A one-time link is always a view link that lasts one day and allows a single
                // use; the invocation ties the result to the command that asked for it.
                return start(explorer, true, false, a.invocation,
                             [](const DirectoryEntry&, const Uuid16& record) -> std::variant<Started, std::string> {
                                 ShareOptions options{.permission = Permission::View,
                                                      .expiry = ShareExpiry::Day,
                                                      .uses = {ShareUses::Kind::OneUse, 1}};
                                 auto request = validate_share_options(options, record, now_ms());
                                 if (auto* rule = std::get_if<std::string>(&request))
                                     return *rule;
                                 return Started{std::get<ShareRequest>(std::move(request)),
                                                i18n::message("files-creating-one-use-link"), std::nullopt};
                             });
            } else if constexpr (std::is_same_v<A, action::ShareWith>) {
                // Resolves the person to the devices the directory currently lists; an unknown
                // person or one with no devices is refused before anything starts.
                const TrustedHuman* human = find_human(m_identities, a.person);
                if (!human || !receives_shares(*human)) {
                    auto text = i18n::message("files-share-recipient-unreachable");
                    explorer.set_notice(text);
                    return Applied::failed(text, false);
                }
                ShareOptions options{.person = a.person, .permission = a.permission, .expiry = a.expiry};
                for (const auto& device : human->devices)
                    options.devices.push_back(device.device_public_key);
                // Re-enters apply with full options, so the person menu and the link composer
                // share validation and start.
                return apply(action::ShareWithOptions{std::move(options)}, explorer);
            } else if constexpr (std::is_same_v<A, action::ShareWithOptions>) {
                // The builder captures the action by reference, which holds because start calls it
                // synchronously.
                return start(explorer, false, false, std::nullopt,
                             [&](const DirectoryEntry&, const Uuid16& record) -> std::variant<Started, std::string> {
                                 auto request = validate_share_options(a.options, record, now_ms());
                                 if (auto* rule = std::get_if<std::string>(&request))
                                     return *rule;
                                 std::string progress =
                                     a.options.person
                                         ? i18n::message_with_args(
                                               "files-share-with-progress",
                                               {{"person", display_name_for(m_identities, *a.options.person)}})
                                         : i18n::message("files-share-creating");
                                 return Started{std::get<ShareRequest>(std::move(request)), std::move(progress),
                                                a.options.person};
                             });
            } else {
                // Any new action alternative fails to compile until it gets a branch here.
                static_assert(std::is_same_v<A, action::RevokeShare>);
                return start(explorer, false, true, std::nullopt,
                             [&](const DirectoryEntry&, const Uuid16&) -> std::variant<Started, std::string> {
                                 // The grant id text must parse as a UUID; revoking ignores the
                                 // selected record id but still needs a selection with a record
                                 // and an endpoint.
                                 auto grant = vask_base::Uuid::parse(a.grant);
                                 if (!grant)
                                     return std::string("files-share-invalid-options");
                                 return Started{RevokeGrant{grant->bytes}, i18n::message("files-revoking-access"),
                                                std::nullopt};
                             });
            }
        },
        action);
}

Applied Feature::start(ExplorerContext& explorer, bool one_time_link, bool revoke, std::optional<InvocationId> invocation,
                       const std::function<std::variant<Started, std::string>(const DirectoryEntry&, const Uuid16&)>& build)
{
    // Every refusal leaves a notice and reports the attempt as failed.
    auto refuse = [&](std::string text) {
        explorer.set_notice(text);
        return Applied::failed(std::move(text), false);
    };
    // Only one request may be in flight across all share actions; m_pending is set only after a
    // launch succeeds and is cleared in apply_result.
    if (m_pending)
        return refuse(i18n::message(one_time_link ? "files-share-link-pending" : "files-share-change-pending"));
    const DirectoryEntry* entry = explorer.single_selected_entry();
    if (!entry)
        return refuse(i18n::message(revoke ? "files-select-shared-file" : "files-select-collaborative-file"));
    const auto& record = entry->sync().record_id;
    const auto path = entry->path();
    // A file without a record id gets no endpoint, so a missing record and a missing endpoint give
    // the same notice.
    auto endpoint = record ? share_endpoint(path, explorer.workspace_roots()) : std::nullopt;
    if (!endpoint)
        return refuse(i18n::message("files-sharing-unavailable"));
    // The builder runs only after the selection and endpoint checks; a rule id it returns is
    // looked up in the message catalogue.
    auto built = build(*entry, *record);
    if (auto* rule = std::get_if<std::string>(&built))
        return refuse(i18n::message(*rule));
    auto& started = std::get<Started>(built);

    auto& background = explorer.background();
    // The converter maps a failed outcome to ApplyShareResult.failure and a successful one to its
    // response and share.
    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        m_worker->kind = background.add_kind<Answered>(
            BackgroundKindOptions{std::string(kFailureId)}, [](vask_base::Result<Answered> outcome) -> ExplorerAction {
                if (!outcome)
                    return action::ApplyShareResult{.failure = outcome.error().text};
                return action::ApplyShareResult{.response = std::move(outcome->response),
                                                .share = std::move(outcome->share)};
            });
    }
    // The work owns copies of the address, request and path so it can run after this call returns,
    // without touching the explorer.
    auto work = [address = std::move(*endpoint), request = std::move(started.request),
                 path]() -> vask_base::Result<Answered> {
        // The deadline is taken when the work runs, not when it is queued.
        auto response =
            run_share_request(address, request, std::chrono::steady_clock::now() + kShareRequestTimeout);
        if (!response)
            return vask_base::failure(response.error().text);
        // The service publishes the item's grants before it answers; read them as they are now.
        return Answered{std::move(*response), read_share(path.c_str())};
    };
    // If the launch fails, m_pending stays empty, so the user can try again.
    if (auto launched = background.start<Answered>(m_worker->kind, std::move(work), explorer.load_generation(), invocation);
        !launched)
        return refuse(launched.error().text);
    // Keeping the path lets the result update this entry even if the selection has changed in the
    // meantime.
    m_pending = path;
    explorer.set_notice(std::move(started.progress));
    return Applied::started();
}

Applied Feature::apply_result(const action::ApplyShareResult& a, ExplorerContext& explorer)
{
    // Cleared first, so a failed answer also frees the pending slot.
    auto path = std::exchange(m_pending, std::nullopt);
    if (a.failure || !a.response) {
        // A result with neither a failure nor a response falls back to the wrong-response notice.
        explorer.set_notice(a.failure.value_or(i18n::message("files-share-wrong-response")));
        return Applied::done();
    }
    // Refused needs no branch, because run_share_request has already turned it into a failure.
    std::visit(
        [&](const auto& response) {
            using R = std::decay_t<decltype(response)>;
            if constexpr (std::is_same_v<R, LinkCreated>) {
                explorer.copy_text(response.link);
                explorer.set_notice(i18n::message("files-link-copied"));
            } else if constexpr (std::is_same_v<R, GrantCreated>) {
                explorer.set_notice(i18n::message_with_args(
                    response.delivered ? "files-share-created-delivered" : "files-share-created-pending",
                    {{"person", display_name_for(m_identities, response.recipient)}}));
            } else if constexpr (std::is_same_v<R, RevokeResult>) {
                explorer.set_notice(i18n::message(response.revoked ? "files-access-revoked" : "files-share-inactive"));
            }
        },
        *a.response);
    // Replaces the entry's share with what the worker read, including an empty one.
    if (path)
        explorer.edit_entry(*path, [&](DirectoryEntry& entry) { entry.edit_sync().share = a.share; });
    return Applied::done();
}

// One line per grant; for a person grant, one detail line follows for each device the directory
// currently lists for that person, not the devices in the grant.
std::vector<std::string> Feature::sheet_lines(const ShareProjection& share) const
{
    std::vector<std::string> lines;
    for (const auto& grant : share.grants) {
        const auto* person = std::get_if<PersonSubject>(&grant.subject.value);
        std::string subject =
            person ? grant_subject_text(m_identities, person->person) : i18n::message("files-anyone-link");
        lines.push_back(i18n::message_with_args("files-share-grant-line", {{"subject", std::move(subject)},
                                                                           {"permission", permission_text(grant.permission)},
                                                                           {"status", status_text(grant.status)},
                                                                           {"expiry", expiry_text(grant.expires_at_ms)}}));
        if (!person)
            continue;
        if (const TrustedHuman* human = find_human(m_identities, person->person))
            for (const auto& device : human->devices)
                lines.push_back(device_detail_line(device));
    }
    // An item with no grants gets a single "not shared" line.
    if (share.grants.empty())
        lines.push_back(i18n::message("files-not-shared"));
    return lines;
}

Applied Feature::show_sheet(ExplorerContext& explorer)
{
    const DirectoryEntry* entry = explorer.single_selected_entry();
    // Without a share projection there is nothing to show, and the state is left unchanged.
    if (!entry || !entry->sync().share)
        return Applied::unchanged();
    const auto& share = *entry->sync().share;
    Sheet sheet;
    sheet.title = i18n::message_with_args("files-sharing-title", {{"name", entry->name}});
    // The summary counts only active grants; for example, three grants with one revoked give 2.
    const auto active = std::ranges::count_if(share.grants, [](const auto& g) { return g.status == GrantStatus::Active; });
    sheet.summary = i18n::message_with_args("files-sharing-summary", {{"count", double(active)}});
    sheet.lines = sheet_lines(share);
    explorer.open_sheet(std::move(sheet));
    return Applied::done();
}

Applied Feature::open_menu(const action::OpenShareMenu& a, ExplorerContext& explorer)
{
    constexpr Permission kPermissions[] = {Permission::View, Permission::Edit};
    Menu menu;
    // For a person, there are 2 permissions × 4 expiries, giving 8 entries including Never; links
    // get 2 × 3 × 2 = 12 entries with no Never, because links need an expiry.
    if (a.person) {
        const auto name = display_name_for(m_identities, *a.person);
        for (auto permission : kPermissions)
            for (auto expiry : {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month, ShareExpiry::Never})
                menu.push_back(MenuEntry{i18n::message_with_args("files-share-composer-named",
                                                                 {{"person", name},
                                                                  {"permission", i18n::message(permission_choice_id(permission))},
                                                                  {"expiry", i18n::message(expiry_choice_id(expiry))}}),
                                         action::ShareWith{*a.person, permission, expiry}});
    } else {
        for (auto permission : kPermissions)
            for (auto expiry : {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month})
                for (ShareUses uses : {ShareUses{ShareUses::Kind::OneUse, 1}, ShareUses{ShareUses::Kind::Bounded, kComposerUses}})
                    menu.push_back(MenuEntry{
                        i18n::message_with_args("files-share-composer-link",
                                                {{"permission", i18n::message(permission_choice_id(permission))},
                                                 {"expiry", i18n::message(expiry_choice_id(expiry))},
                                                 {"uses", uses_text(uses)}}),
                        action::ShareWithOptions{ShareOptions{.permission = permission, .expiry = expiry, .uses = uses}}});
    }
    explorer.open_menu_at_pointer(std::move(menu));
    return Applied::done();
}

std::vector<MenuEntry> Feature::share_menu_items(const DirectoryEntry& entry) const
{
    std::vector<MenuEntry> items;
    std::size_t people = 0;
    for (const auto& human : m_identities) {
        // People without devices are skipped and do not count; once 16 have been added, the rest
        // are skipped, in directory order.
        if (!receives_shares(human) || people == kMaxPeopleInMenu)
            continue;
        ++people;
        items.push_back(MenuEntry{i18n::message_with_args("files-share-with", {{"person", human.display_name}}),
                                  action::OpenShareMenu{human.root_public_key}});
    }
    // Both link entries always appear; the access entry appears only when the item has a share
    // projection.
    items.push_back(menu_item("files-copy-one-time-link", action::CopyOneTimeLink{}));
    items.push_back(menu_item("files-share-link-menu", action::OpenShareMenu{}));
    if (entry.sync().share)
        items.push_back(menu_item("files-sharing-access", action::ShowSharing{}));
    return items;
}

std::vector<MenuEntry> Feature::revoke_menu_items(const DirectoryEntry& entry) const
{
    std::vector<MenuEntry> items;
    if (!entry.sync().share)
        return items;
    for (const auto& grant : entry.sync().share->grants) {
        // Only active grants whose id parses get a revoke entry, so RevokeShare can parse the id
        // it is given.
        if (grant.status != GrantStatus::Active || !vask_base::Uuid::parse(grant.grant_id))
            continue;
        const auto* person = std::get_if<PersonSubject>(&grant.subject.value);
        std::string subject =
            person ? display_name_for(m_identities, person->person) : i18n::message("files-shared-link");
        items.push_back(MenuEntry{i18n::message_with_args("files-revoke-subject", {{"subject", std::move(subject)}}),
                                  action::RevokeShare{grant.grant_id}});
    }
    return items;
}

bool Feature::refresh_identities()
{
    auto loaded = load_trusted_identities();
    // A failed load counts as an empty directory; the function returns true only when the contents
    // changed, so a failure after a successful load clears the directory and returns true.
    IdentityDirectory fresh = loaded ? std::move(*loaded) : IdentityDirectory{};
    if (fresh == m_identities)
        return false;
    m_identities = std::move(fresh);
    return true;
}

void Feature::add_commands(CommandTable& table)
{
    // The "sharing" entry word opens the access sheet.
    table.add(EntryWord{"sharing", OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::ShowSharing{}); }});
    // Handled while the link request it started is pending; otherwise the caller learns why from
    // the notice the attempt left.
    table.add(CommandRow{.id = "files.share-link",
                         .type = OperationType::Effect,
                         .read = [](const CommandCall& call) -> CommandPlan {
                             const auto& entries = call.explorer.entries();
                             // A missing resource argument is looked up as an empty string.
                             auto index = entry_index_for(entries, call.argument(0, "resource").value_or(""));
                             if (!index)
                                 return fail("file entry is no longer visible");
                             // Selecting first makes the entry the single selection that start
                             // checks; the invocation id carries the command call through to the
                             // background result.
                             return std::vector<ExplorerAction>{action::SelectEntry{entries[*index].path()},
                                                                action::CopyOneTimeLink{call.invocation.id}};
                         },
                         .when_unchanged = WhenUnchanged::Fails});
}

} // namespace file_explorer::sharing
