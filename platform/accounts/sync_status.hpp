#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/config_root.hpp"
#include "platform/base/result.hpp"

namespace accounts::status {

// An account's recorded sync state, in the store's order.
enum class SyncState { NotChecked, Connecting, Ready, Offline, SignInRequired, NeedsAttention };

// The stored text of each state ("not_checked", "ready", …).
std::string_view state_name(SyncState state);

// The sync status file: <state>/status.json, one state per account id.
class AccountSyncStatusStore {
  public:
    static vask_base::Result<AccountSyncStatusStore> load();
    static vask_base::Result<AccountSyncStatusStore> load(const ConfigRoot& root);

    // The recorded state of `account_id`, or none when nothing was recorded.
    std::optional<SyncState> get(std::string_view account_id) const;

    // Records `state` for `account_id` (read, changed and written under a lock, so concurrent
    // reporters never lose each other's records).
    static vask_base::Status record(const ConfigRoot& root, std::string_view account_id, SyncState state);
    // Forgets `account_id`.
    static vask_base::Status forget(const ConfigRoot& root, std::string_view account_id);

  private:
    std::vector<std::pair<std::string, SyncState>> m_states;
};

// Reports the outcome of work on one account to the status store.
class AccountSyncReporter {
  public:
    AccountSyncReporter(std::string account_id, ConfigRoot root);

    vask_base::Status succeeded();            // → ready
    vask_base::Status offline();              // → offline
    vask_base::Status needs_authentication(); // → sign-in required
    vask_base::Status failed();               // → needs attention

  private:
    std::string m_account_id;
    ConfigRoot m_root;
};

} // namespace accounts::status
