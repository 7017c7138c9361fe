#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "explorer/applied.hpp"
#include "fileops/background_runner.hpp"
#include "platform/actions/resource.hpp"
#include "remote/remote_accounts.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_job.hpp"
#include "remote/remote_result.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;
struct MenuEntry;

namespace action {
// Opens an account's details sheet, or its sheet on signing in again.
struct ShowRemoteAccount { std::string account_id; bool sign_in = false; static constexpr Places refused_in = Places::None; };
// Starts a remote operation: its payload as invoked (a JSON array of texts: word, account id, own
// arguments) and the invocation that waits for it.
struct StartRemoteOperation { nlohmann::json payload; InvocationId invocation{}; static constexpr Places refused_in = Places::None; };
// Asks, on a sheet, whether to delete a remote entry; confirming starts the deletion.
struct AskRemoteDelete {
    std::string account_id;
    std::string url;
    std::string name;
    static constexpr Places refused_in = Places::None;
};
// Asks, on a sheet with the name to edit, for a remote entry's new name; confirming starts the
// rename.
struct AskRemoteRename {
    std::string account_id;
    std::string url;
    std::string name;
    static constexpr Places refused_in = Places::None;
};
// A finished remote operation's result; a failure also carries the text its invocation was
// answered with.
struct ApplyRemoteResult {
    std::string account_id;
    RemoteResult result;
    std::string failure_text;
    static constexpr Places refused_in = Places::None;
};
} // namespace action

namespace remote {

// What a remote worker hands back when it did not fail: the account and its result.
struct Finished {
    std::string account_id;
    RemoteResult result;
};

// Remote file accounts (WebDAV, Nextcloud): the accounts the explorer offers, their resources and
// sheets, starting operations on a worker and applying their results. Remote accounts are not
// locations: the current folder never changes because of them.
class Feature {
public:
    using Action = std::variant<action::ShowRemoteAccount, action::StartRemoteOperation, action::ApplyRemoteResult,
                                action::AskRemoteDelete, action::AskRemoteRename>;
    // How a worker runs one job; tests give their own.
    using Runner = std::function<RemoteResult(const RemoteJob&)>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
    void on_load(ExplorerContext& explorer);

    // The accounts as the stores have them now (or the fixed list given for demonstrations).
    std::vector<RemoteAccount> accounts() const;
    std::optional<RemoteAccount> find_account(std::string_view id) const;
    void use_fixed_accounts(std::vector<RemoteAccount> accounts)
    {
        m_fixed = std::move(accounts);
        m_published = *m_fixed;
    }
    void use_runner(Runner runner) { m_runner = std::move(runner); }
    void use_config_root(accounts::ConfigRoot root) { m_root = std::move(root); }

    // The window's menus: an account's (browse, create a folder, its two sheets) and a listed
    // entry's (download, delete).
    std::vector<MenuEntry> account_menu(const RemoteAccount& account) const;
    std::vector<MenuEntry> entry_menu(const RemoteAccount& account, const RemoteEntry& entry) const;

    // The account and remote-entry resources, appended to the explorer's.
    std::vector<vask_actions::Resource> resources() const;
    // The accounts as last loaded with a folder, for the search catalogue, and that load's
    // generation.
    const std::vector<RemoteAccount>& published() const { return m_published; }
    std::uint64_t published_generation() const { return m_published_generation; }

    const std::map<std::string, std::vector<RemoteEntry>, std::less<>>& stored_listings() const { return m_listings; }
    const std::optional<std::string>& running() const { return m_running; }

private:
    Applied show_account(const action::ShowRemoteAccount& a, ExplorerContext& explorer);
    Applied start(const action::StartRemoteOperation& a, ExplorerContext& explorer);
    Applied apply_result(const action::ApplyRemoteResult& a, ExplorerContext& explorer);
    Applied ask_delete(const action::AskRemoteDelete& a, ExplorerContext& explorer);
    Applied ask_rename(const action::AskRemoteRename& a, ExplorerContext& explorer);

    std::optional<std::vector<RemoteAccount>> m_fixed;
    std::optional<accounts::ConfigRoot> m_root;
    Runner m_runner;
    std::map<std::string, std::vector<RemoteEntry>, std::less<>> m_listings;
    std::optional<std::string> m_running;
    std::vector<RemoteAccount> m_published;
    std::uint64_t m_published_generation = 0;
    // The background kind the workers' results come back through, registered at the first start.
    struct Worker;
    std::shared_ptr<Worker> m_worker;
};

} // namespace remote
} // namespace file_explorer
