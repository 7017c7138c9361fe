/*
 * Implements remote::Feature, which reads the usable remote accounts (a fixed list, a given
 * configuration root, or the user's stores) and turns them and any stored folder listings into
 * action resources, window menus and sheets. The "files.remote-account" and "files.remote-dav"
 * commands become actions, and apply dispatches each action to its handler. start checks a
 * StartRemoteOperation's payload against the account and the stored listings, then runs a
 * RemoteJob on a background worker. The worker's result comes back as ApplyRemoteResult, which
 * apply_result turns into notices, sheets and updated listings. m_running allows one operation at
 * a time: start sets it and apply_result clears it.
 */
#include "remote/remote_feature.hpp"

#include <algorithm>

#include "explorer/background_inbox.hpp"
#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/menu.hpp"
#include "i18n/messages.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace {

using vask_actions::ActionSpec;
using vask_actions::Contract;
using vask_actions::OperationType;
using vask_actions::Resource;

// The failure id given to the background kind that carries the workers' results.
constexpr std::string_view kFailureId = "files.remote_dav_failed";

// Returns the spec unchanged unless the account is disabled. For a disabled account the action
// stays listed but is marked unavailable, with the Disabled sentence and the risk of its own
// operation type.
ActionSpec unavailable_while_disabled(ActionSpec spec, const remote::RemoteAccount& account)
{
    if (account.status != remote::RemoteStatus::Disabled)
        return spec;
    return std::move(spec).with_contract(Contract::unavailable_because(
        "account_disabled", std::string(remote::status_sentence(remote::RemoteStatus::Disabled)),
        Contract::risk_for(spec.operation_type())));
}

// Builds the JSON array of strings that dav_arguments later reads back.
nlohmann::json texts(std::initializer_list<std::string_view> items)
{
    auto out = nlohmann::json::array();
    for (auto item : items)
        out.push_back(std::string(item));
    return out;
}

// Three lines, for example "WebDAV · host", "Status: Ready to mount" and that status's sentence.
std::vector<std::string> account_lines(const remote::RemoteAccount& account)
{
    return {std::string(remote::kind_name(account.kind)) + " · " + account.server,
            "Status: " + std::string(remote::status_label(account.status)),
            std::string(remote::status_sentence(account.status))};
}

// The arguments of "files.remote-dav": a JSON array of texts.
vask_base::Result<std::vector<std::string>> dav_arguments(const nlohmann::json& payload)
{
    // A non-array payload, or any element that is not a string, rejects the whole payload. An
    // empty array passes here and is refused by start.
    if (!payload.is_array())
        return vask_base::failure("remote file operation payload must be an array of texts");
    std::vector<std::string> out;
    for (const auto& item : payload) {
        if (!item.is_string())
            return vask_base::failure("remote file operation payload must be an array of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace

namespace remote {

// Holds the registered background kind; m_worker is created once and then reused by every later
// start.
struct Feature::Worker {
    BackgroundInbox::Kind<Finished> kind;
};

// Each call reads the stores again unless a fixed list was given, so a changed or removed account
// shows up at the next call.
std::vector<RemoteAccount> Feature::accounts() const
{
    if (m_fixed)
        return *m_fixed;
    return m_root ? load_remote_accounts(*m_root) : load_remote_accounts();
}

// Returns the first account with this id from a fresh read, so an account removed since the last
// read gives nullopt.
std::optional<RemoteAccount> Feature::find_account(std::string_view id) const
{
    for (auto& account : accounts())
        if (account.id == id)
            return account;
    return std::nullopt;
}

void Feature::on_load(ExplorerContext& explorer)
{
    // Read again with every folder load, so the search catalogue follows the account settings.
    m_published = accounts();
    // Recorded so that published_generation tells which folder load the published list belongs to.
    m_published_generation = explorer.load_generation();
}

std::vector<Resource> Feature::resources() const
{
    std::vector<Resource> out;
    // Read once, so that both loops work on the same list of accounts.
    const auto all = accounts();
    for (const auto& account : all) {
        const auto id = account_resource_id(account.id);
        Resource r{id, "files.remote-account", account.label, {}};
        r.actions.push_back(ActionSpec("open-remote-account", "Show connection details", OperationType::Navigation,
                                       "files.remote-account", texts({"details", account.id})));
        // This payload holds only the word and the id, unlike the menu's create-folder; start
        // accepts create-folder only with three texts.
        r.actions.push_back(ActionSpec("create-folder", "Create remote folder", OperationType::Effect, "files.remote-dav",
                                       texts({"create-folder", account.id}))
                                .asks_for({"Folder name", "New Folder"}));
        // Only browse and download are marked unavailable, but start refuses every operation on a
        // disabled account anyway.
        r.actions.push_back(unavailable_while_disabled(
            ActionSpec("browse", "Browse remote files", OperationType::Effect, "files.remote-dav", texts({"browse", account.id})),
            account));
        r.actions.push_back(ActionSpec("reauthenticate", "How to sign in again", OperationType::Navigation,
                                       "files.remote-account", texts({"reauthenticate", account.id})));
        out.push_back(std::move(r));
    }
    // Entry resources follow all account resources. A listing kept for an account that is no
    // longer present produces no resources.
    for (const auto& account : all) {
        auto listing = m_listings.find(account.id);
        if (listing == m_listings.end())
            continue;
        for (const auto& entry : listing->second) {
            // The id combines the account id and the entry URL, so the same URL under two accounts
            // gives two resources.
            Resource r{entry_resource_id(account.id, entry.url), "files.remote-entry", entry.name, {}};
            r.actions.push_back(unavailable_while_disabled(
                ActionSpec("download", "Download to this folder", OperationType::Effect, "files.remote-dav",
                           texts({"download", account.id, entry.url})),
                account));
            // start accepts rename only with four texts: word, account id, URL and the new name.
            r.actions.push_back(ActionSpec("rename", "Rename", OperationType::Effect, "files.remote-dav",
                                           texts({"rename", account.id, entry.url}))
                                    .asks_for({"New name", entry.name}));
            r.actions.push_back(ActionSpec("delete", "Delete remote file", OperationType::Effect, "files.remote-dav",
                                           texts({"delete", account.id, entry.url}))
                                    .destructive());
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<MenuEntry> Feature::account_menu(const RemoteAccount& account) const
{
    // Started from the window, an operation answers no invocation: the zero id stands for none.
    auto dav = [](nlohmann::json payload) { return ExplorerAction(action::StartRemoteOperation{std::move(payload), {}}); };
    // While the account is disabled, the browse entry is still shown but carries no action.
    std::optional<ExplorerAction> browse;
    if (account.status != RemoteStatus::Disabled)
        browse = dav(texts({"browse", account.id}));
    // The menu's create-folder uses the fixed name "New Folder" as its third text.
    return {MenuEntry{"Browse remote files", browse},
            MenuEntry{"Create remote folder", dav(texts({"create-folder", account.id, "New Folder"}))},
            MenuEntry::separator(),
            MenuEntry{"Show connection details", ExplorerAction(action::ShowRemoteAccount{account.id, false})},
            MenuEntry{"How to sign in again", ExplorerAction(action::ShowRemoteAccount{account.id, true})}};
}

std::vector<MenuEntry> Feature::entry_menu(const RemoteAccount& account, const RemoteEntry& entry) const
{
    // Download is offered only for a file (not a folder) and only while the account is not
    // disabled.
    std::optional<ExplorerAction> download;
    if (account.status != RemoteStatus::Disabled && !entry.is_folder)
        download = action::StartRemoteOperation{texts({"download", account.id, entry.url}), {}};
    std::optional<ExplorerAction> rename;
    if (account.status != RemoteStatus::Disabled)
        rename = action::AskRemoteRename{account.id, entry.url, entry.name};
    return {MenuEntry{"Download to this folder", download},
            MenuEntry{"Rename…", rename},
            MenuEntry::separator(),
            MenuEntry{"Delete remote file", ExplorerAction(action::AskRemoteDelete{account.id, entry.url, entry.name})}};
}

Applied Feature::ask_delete(const action::AskRemoteDelete& a, ExplorerContext& explorer)
{
    Sheet sheet;
    sheet.title = "Delete remote file";
    sheet.summary = a.name;
    sheet.lines.push_back(i18n::message("files-remote-delete-loss"));
    // Confirming starts the deletion with a zero invocation id, because no invocation waits for
    // it.
    sheet.confirmation = SheetConfirmation{"files-remote-delete-confirm", "files-remote-delete-loss", true,
                                           action::StartRemoteOperation{texts({"delete", a.account_id, a.url}), {}}};
    explorer.open_sheet(std::move(sheet));
    return Applied::done();
}

Applied Feature::ask_rename(const action::AskRemoteRename& a, ExplorerContext& explorer)
{
    Sheet sheet;
    sheet.title = "Rename remote file";
    sheet.summary = a.name;
    sheet.lines.push_back("Type the new name and press Enter. An item that already has that name is never replaced.");
    // Confirming only closes the sheet; the rename itself is started by the field's callback.
    sheet.confirmation = SheetConfirmation{"files-remote-rename-confirm", "files-remote-rename-effect", false,
                                           action::CloseSheet{}};
    // The lambda captures the account id and URL by value because it runs after this handler
    // returns. The typed name becomes the fourth text that start requires.
    sheet.field = SheetField{"New name", a.name, [account = a.account_id, url = a.url](const std::string& typed) {
                                 return ExplorerAction(action::StartRemoteOperation{texts({"rename", account, url, typed}), {}});
                             }};
    explorer.open_sheet(std::move(sheet));
    return Applied::done();
}

void Feature::add_commands(CommandTable& table)
{
    // Argument 0 is the operation and argument 1 the account id. Only "details" and
    // "reauthenticate" are accepted, and "reauthenticate" opens the sign-in sheet.
    table.add(CommandRow{.id = "files.remote-account", .type = OperationType::Navigation, .read = [](const CommandCall& call) -> CommandPlan {
                             auto operation = call.argument(0, "operation");
                             if (!operation)
                                 return fail("missing remote account operation");
                             auto account = call.argument(1, "account");
                             if (!account)
                                 return fail("missing remote account id");
                             if (*operation != "details" && *operation != "reauthenticate")
                                 return fail("invalid remote account operation");
                             return one(action::ShowRemoteAccount{*account, *operation == "reauthenticate"});
                         }});
    // The payload is passed on unchecked together with the invocation id, so start does all of the
    // checking. An invocation that is not of the Effect type fails with the wrong_type text.
    table.add(CommandRow{.id = "files.remote-dav",
                         .type = OperationType::Effect,
                         .wrong_type = vask_actions::InvocationOutcome::failed("remote file operations must be effect actions"),
                         .read = [](const CommandCall& call) -> CommandPlan {
                             return one(action::StartRemoteOperation{call.invocation.payload, call.invocation.id});
                         }});
}

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    return std::visit(
        [&](const auto& a) -> Applied {
            using A = std::decay_t<decltype(a)>;
            // Every other alternative of Action is named here, so the final else receives only
            // ApplyRemoteResult.
            if constexpr (std::is_same_v<A, action::ShowRemoteAccount>)
                return show_account(a, explorer);
            else if constexpr (std::is_same_v<A, action::StartRemoteOperation>)
                return start(a, explorer);
            else if constexpr (std::is_same_v<A, action::AskRemoteDelete>)
                return ask_delete(a, explorer);
            else if constexpr (std::is_same_v<A, action::AskRemoteRename>)
                return ask_rename(a, explorer);
            else
                return apply_result(a, explorer);
        },
        action);
}

Applied Feature::show_account(const action::ShowRemoteAccount& a, ExplorerContext& explorer)
{
    auto account = find_account(a.account_id);
    if (!account)
        return Applied::failed("remote account is no longer available", false);
    Sheet sheet;
    // For example, an account labelled "Work" gets the title "Sign in again: Work" or "Work
    // files".
    sheet.title = a.sign_in ? "Sign in again: " + account->label : account->label + " files";
    sheet.summary = "Remote account details";
    sheet.lines = account_lines(*account);
    if (a.sign_in)
        sheet.lines.push_back("Open Settings → External Accounts and choose Sign in again. Credentials stay in the "
                              "system vault and are never shown to Files.");
    explorer.open_sheet(std::move(sheet));
    return Applied::done();
}

Applied Feature::start(const action::StartRemoteOperation& a, ExplorerContext& explorer)
{
    auto& background = explorer.background();
    // Background admission is checked first, so that a refusal there wins over any problem with
    // the payload.
    if (auto admitted = background.pending().admit(); !admitted)
        return Applied::failed(admitted.error().text, false);
    auto arguments = dav_arguments(a.payload);
    if (!arguments)
        return Applied::failed(arguments.error().text, false);
    const auto& args = *arguments;
    if (args.empty())
        return Applied::failed("missing remote DAV operation", false);
    // A single text has a word but no account id; any other wrong count is caught by the wanted
    // check below.
    if (args.size() == 1)
        return Applied::failed("missing remote account id", false);
    auto account = find_account(args[1]);
    if (!account)
        return Applied::failed("remote account is no longer available", false);
    if (account->status == RemoteStatus::Disabled)
        return Applied::failed("remote account is disabled", false);
    // m_running holds one account id, so only one operation runs at a time across all accounts.
    if (m_running)
        return Applied::failed("a remote operation is already running", false);
    const std::string& word = args[0];
    if (word == "download" || word == "delete" || word == "rename") {
        auto listing = m_listings.find(account->id);
        // The entry's URL must exactly equal a stored entry's URL for this account. The size test
        // keeps args[2] in range, so a short payload is reported as no longer available.
        const bool listed = listing != m_listings.end() && args.size() >= 3 &&
                            std::ranges::any_of(listing->second, [&](const RemoteEntry& e) { return e.url == args[2]; });
        if (!listed)
            return Applied::failed("remote file is no longer available", false);
    }
    // browse needs [word, id]; create-folder, download and delete need a third text; rename needs
    // a fourth. An unknown word gives 0 and is refused. For example, ["rename", id, url] has 3
    // texts against the 4 wanted and is rejected.
    const std::size_t wanted = word == "browse"                                                  ? 2
                               : word == "create-folder" || word == "download" || word == "delete" ? 3
                               : word == "rename"                                                 ? 4
                                                                                                 : 0;
    if (wanted == 0 || args.size() != wanted)
        return Applied::failed("invalid remote file operation", false);

    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        // When the worker fails, its error text is kept, but the result becomes
        // RemoteFailure::Failed with an empty account id. apply_result then shows that text,
        // because failure_text is not empty.
        m_worker->kind = background.add_kind<Finished>(
            BackgroundKindOptions{std::string(kFailureId)}, [](vask_base::Result<Finished> outcome) -> ExplorerAction {
                if (!outcome)
                    return action::ApplyRemoteResult{{}, RemoteResult(RemoteFailure::Failed), outcome.error().text};
                return action::ApplyRemoteResult{std::move(outcome->account_id), std::move(outcome->result), {}};
            });
    }
    // The job carries the account id, all the texts and the folder the explorer shows now.
    RemoteJob job{account->id, args, explorer.current_path()};
    // Uses the injected runner if one was given; otherwise it uses run_remote_job under m_root
    // when that is set.
    Runner runner = m_runner ? m_runner : Runner([root = m_root](const RemoteJob& j) {
        return root ? run_remote_job(j, *root) : run_remote_job(j);
    });
    // A failure becomes the error of the outcome, so that the waiting invocation completes as
    // failed with the failure's text.
    auto work = [job = std::move(job), runner = std::move(runner)]() -> vask_base::Result<Finished> {
        RemoteResult result = runner(job);
        if (const auto* failure = std::get_if<RemoteFailure>(&result))
            return vask_base::failure(std::string(remote_failure_text(*failure)));
        return Finished{job.account_id, std::move(result)};
    };
    // The job is tied to the current load generation and to the waiting invocation. If the start
    // fails, m_running stays unset.
    if (auto started = background.start<Finished>(m_worker->kind, std::move(work), explorer.load_generation(), a.invocation);
        !started)
        return Applied::failed(started.error().text, false);
    // m_running is set only after the worker has started, so a failed start does not block later
    // operations.
    m_running = account->id;
    explorer.set_notice("Running remote file operation…");
    return Applied::started();
}

Applied Feature::apply_result(const action::ApplyRemoteResult& a, ExplorerContext& explorer)
{
    // Cleared first, whatever the result, so that the next operation can start.
    m_running.reset();
    // The operation reported the account's health to the status store; read the accounts again
    // so that the sidebar shows it now ("Sign-in required" after a refused password) rather
    // than at the next folder load.
    m_published = accounts();
    return std::visit(
        [&](const auto& result) -> Applied {
            using R = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<R, RemoteFailure>) {
                // The worker's text is preferred; without it, the failure code's fixed text is
                // shown.
                explorer.set_notice(a.failure_text.empty() ? std::string(remote_failure_text(result)) : a.failure_text);
            } else if constexpr (std::is_same_v<R, RemoteListing>) {
                // The new listing replaces the stored one, and its entries become the entry
                // resources and the targets that start allows.
                m_listings[a.account_id] = result.entries;
                explorer.set_notice("Loaded " + std::to_string(result.entries.size()) + " remote item(s)");
                auto account = find_account(a.account_id);
                Sheet sheet;
                sheet.title = (account ? account->label : std::string("Remote files")) + " files";
                sheet.summary = "Remote folder";
                for (const auto& entry : result.entries)
                    sheet.lines.push_back(std::string(entry.is_folder ? "Folder" : "File") + " · " + entry.name);
                // An empty folder gets a single line and no line menus. Otherwise each line has a
                // menu at the same index, but only when the account is still found.
                if (result.entries.empty())
                    sheet.lines.push_back("This remote folder is empty.");
                else if (account)
                    for (const auto& entry : result.entries)
                        sheet.line_menus.push_back(entry_menu(*account, entry));
                explorer.open_sheet(std::move(sheet));
            } else if constexpr (std::is_same_v<R, RemoteDownloaded>) {
                explorer.set_notice("Downloaded to " + vask_base::lossy_utf8(result.path));
                // The folder is reloaded so that the downloaded file appears, while the current
                // selection is kept.
                explorer.reload_keeping_selection();
            } else {
                explorer.set_notice(result.message);
                // Dropping the account's stored listing makes start refuse download, rename and
                // delete on its entries until the account is browsed again.
                m_listings.erase(a.account_id);
            }
            return Applied::done();
        },
        a.result);
}

} // namespace remote
} // namespace file_explorer
