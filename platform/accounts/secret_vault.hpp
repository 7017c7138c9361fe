#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/accounts/config_root.hpp"
#include "platform/base/result.hpp"

namespace accounts::vault {

// The account secrets: one file per account under <config>/secrets, readable and writable by the
// user alone. Like ssh with private keys, a secret file that others can read, that is not a
// regular file or that another user owns is refused rather than used.
class SecretVault {
  public:
    static vask_base::Result<SecretVault> open();
    static vask_base::Result<SecretVault> open(const ConfigRoot& root);

    // The secret of `account_id`; none when nothing is stored.
    vask_base::Result<std::optional<std::string>> get(std::string_view account_id) const;
    // Stores (or replaces) the secret of `account_id`, atomically, with mode 0600.
    vask_base::Status set(std::string_view account_id, std::string_view secret) const;
    // Removes the secret of `account_id`; nothing stored is success.
    vask_base::Status remove(std::string_view account_id) const;

    // The file that holds (or would hold) the secret of `account_id`.
    std::filesystem::path secret_file(std::string_view account_id) const;

  private:
    explicit SecretVault(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path m_folder;
};

} // namespace accounts::vault
