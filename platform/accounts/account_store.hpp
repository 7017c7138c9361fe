#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/config_root.hpp"
#include "platform/base/json_value.hpp"
#include "platform/base/result.hpp"

namespace accounts {

// One configured remote account as the desktop's account settings keep it.
struct AccountRecord {
    std::string id;
    std::string kind; // "webdav", "nextcloud", …
    std::string display_name;
    bool enabled = true;
    // Kind-specific settings in the order written ("server_url", "username", "use_files", …).
    std::vector<vask_base::json::Member> settings;

    // The setting named `key`, or null.
    const vask_base::json::Value* setting(std::string_view key) const;
    // Replaces or adds a text setting.
    void set_text_setting(std::string_view key, std::string value);
};

// The accounts file: <config>/accounts.json, our own format, rewritten atomically on each change.
class AccountStore {
  public:
    // Reads the store of the user's configuration root; no file is an empty store.
    static vask_base::Result<AccountStore> load();
    static vask_base::Result<AccountStore> load(const ConfigRoot& root);

    const std::vector<AccountRecord>& accounts() const { return m_accounts; }
    // The record with `id`, or none.
    std::optional<AccountRecord> get(std::string_view id) const;

    // Adds a record; fails when its id is taken. Written by save().
    vask_base::Status add(AccountRecord record);
    // Removes the record with `id`; false when there was none.
    bool remove(std::string_view id);
    vask_base::Status save() const;

    const std::filesystem::path& file() const { return m_file; }

  private:
    std::filesystem::path m_file;
    std::vector<AccountRecord> m_accounts;
};

// Parses the text of an accounts file; InvalidData when it is not one.
vask_base::Result<std::vector<AccountRecord>> parse_accounts(std::string_view text);
// The text of an accounts file holding `records`.
std::string serialize_accounts(const std::vector<AccountRecord>& records);

} // namespace accounts
