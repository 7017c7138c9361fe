/*
 * Keeps one sync state per account id in a small JSON file under the state folder. The file is
 * read through the record parser and rewritten with nlohmann's ordered JSON. Loading takes a
 * snapshot for lookups. record and forget are static and go through update, which takes an
 * exclusive lock on a separate lock file, rereads the current file, applies the change and writes
 * the result atomically. AccountSyncReporter binds an id and a root and maps each outcome to one
 * state.
 */
#include "platform/accounts/sync_status.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/accounts/private_files.hpp"
#include "platform/base/json_record.hpp"

namespace accounts::status {

// Pairs each stored text with its state. The argument is unused and only selects the overload, and
// state_name scans this table.
constexpr auto json_names(SyncState)
{
    return std::array{std::pair{"not_checked", SyncState::NotChecked},
                      std::pair{"connecting", SyncState::Connecting},
                      std::pair{"ready", SyncState::Ready},
                      std::pair{"offline", SyncState::Offline},
                      std::pair{"sign_in_required", SyncState::SignInRequired},
                      std::pair{"needs_attention", SyncState::NeedsAttention}};
}

namespace {

// Bound on the status file; a larger file fails to read.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

// One entry of the file's accounts array.
struct StoredState {
    std::string id;
    SyncState state = SyncState::NotChecked;
    static constexpr auto json_fields()
    {
        return std::tuple{vask_base::json::field("id", &StoredState::id),
                          vask_base::json::field("state", &StoredState::state)};
    }
};

// The whole file. Its version must be 1 on read, and update always writes 1.
struct StatusFile {
    std::uint32_t version = 1;
    std::vector<StoredState> accounts;
    static constexpr auto json_fields()
    {
        return std::tuple{vask_base::json::field("version", &StatusFile::version),
                          vask_base::json::field("accounts", &StatusFile::accounts)};
    }
};

std::filesystem::path status_file(const ConfigRoot& root)
{
    return root.state / "status.json";
}

vask_base::Result<StatusFile> read_status(const ConfigRoot& root)
{
    auto text = detail::read_small_file(status_file(root), kMaxFileSize);
    if (!text) {
        // A missing file is an empty status, not an error. Any other read failure is passed on.
        if (text.error().os_error == ENOENT)
            return StatusFile{};
        return std::unexpected(text.error());
    }
    auto parsed = vask_base::json::read_record<StatusFile>(*text);
    // A parse failure and a version other than 1 are both reported as InvalidData.
    if (!parsed || parsed->version != 1)
        return vask_base::failure("invalid account status file", vask_base::ErrorKind::InvalidData);
    return std::move(*parsed);
}

// Rewrites the status file through `change`, under the store's lock. An unreadable file is
// started afresh: a status is only a hint, and a broken file must not block every report.
template <typename Change> vask_base::Status update(const ConfigRoot& root, Change change)
{
    if (auto folders = detail::create_folders(root.state, 0700); !folders)
        return folders;
    // The lock is on status.lock, not on status.json. write_atomically swaps status.json for a new
    // file by rename, and a lock held on the old file would not bind the next writer.
    auto lock = detail::FileLock::acquire(root.state / "status.lock");
    if (!lock)
        return std::unexpected(lock.error());
    auto file = read_status(root);
    // Any read failure here starts from an empty list, dropping whatever the file held.
    StatusFile status = file ? std::move(*file) : StatusFile{};
    change(status.accounts);
    // ordered_json keeps the keys in this order. The replace handler turns bytes that are not
    // valid UTF-8 into replacement characters instead of throwing.
    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : status.accounts)
        list.push_back({{"id", entry.id}, {"state", std::string(state_name(entry.state))}});
    nlohmann::ordered_json document = {{"version", 1}, {"accounts", std::move(list)}};
    return detail::write_atomically(
        status_file(root),
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n", 0600);
}

} // namespace

std::string_view state_name(SyncState state)
{
    for (const auto& [name, value] : json_names(SyncState{}))
        if (value == state)
            return name;
    // Only reached for a value outside the table.
    return "not_checked";
}

vask_base::Result<AccountSyncStatusStore> AccountSyncStatusStore::load()
{
    auto root = config_root();
    if (!root)
        return std::unexpected(root.error());
    return load(*root);
}

vask_base::Result<AccountSyncStatusStore> AccountSyncStatusStore::load(const ConfigRoot& root)
{
    auto file = read_status(root);
    // Unlike update, loading reports a broken file as an error.
    if (!file)
        return std::unexpected(file.error());
    AccountSyncStatusStore store;
    for (auto& entry : file->accounts)
        store.m_states.emplace_back(std::move(entry.id), entry.state);
    return store;
}

std::optional<SyncState> AccountSyncStatusStore::get(std::string_view account_id) const
{
    // Linear search; the first entry with the id wins.
    for (const auto& [id, state] : m_states)
        if (id == account_id)
            return state;
    return std::nullopt;
}

vask_base::Status AccountSyncStatusStore::record(const ConfigRoot& root, std::string_view account_id,
                                                 SyncState state)
{
    return update(root, [&](std::vector<StoredState>& accounts) {
        // An existing entry is changed in place, so its position stays the same; a new id is
        // appended at the end.
        for (auto& entry : accounts)
            if (entry.id == account_id) {
                entry.state = state;
                return;
            }
        accounts.push_back({std::string(account_id), state});
    });
}

vask_base::Status AccountSyncStatusStore::forget(const ConfigRoot& root, std::string_view account_id)
{
    return update(root, [&](std::vector<StoredState>& accounts) {
        // Every entry with the id is removed. An absent id still rewrites the file.
        std::erase_if(accounts, [&](const StoredState& entry) { return entry.id == account_id; });
    });
}

AccountSyncReporter::AccountSyncReporter(std::string account_id, ConfigRoot root)
    : m_account_id(std::move(account_id)), m_root(std::move(root))
{
}

// Each reporter call is a full locked read-change-write of the status file.
vask_base::Status AccountSyncReporter::succeeded()
{
    return AccountSyncStatusStore::record(m_root, m_account_id, SyncState::Ready);
}
vask_base::Status AccountSyncReporter::offline()
{
    return AccountSyncStatusStore::record(m_root, m_account_id, SyncState::Offline);
}
vask_base::Status AccountSyncReporter::needs_authentication()
{
    return AccountSyncStatusStore::record(m_root, m_account_id, SyncState::SignInRequired);
}
vask_base::Status AccountSyncReporter::failed()
{
    return AccountSyncStatusStore::record(m_root, m_account_id, SyncState::NeedsAttention);
}

} // namespace accounts::status
