/*
 * Turns stored account records into the remote file accounts the explorer lists. Each record is
 * filtered by kind and by the Nextcloud files switch, and its server URL is reduced to a
 * lower-case authority. Its label is cleaned and shortened, and its status comes from the recorded
 * sync state unless the account is disabled. Records that fail any step are skipped. Resource ids
 * for accounts and their entries hex-encode the id and the URL.
 */
#include "remote/remote_accounts.hpp"

#include <span>

#include "platform/base/hex.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::remote {

namespace {

constexpr std::size_t kMaxLabelChars = 120;
constexpr std::size_t kMaxAuthorityBytes = 253;

// Hex digits never include ':', so ids joined with ':' stay unambiguous whatever bytes the account
// id or URL holds.
std::string hex_of(std::string_view text)
{
    return vask_base::to_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Form feed and vertical tab also count as space here.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The first `count` characters (code points) of valid UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte that is not a continuation byte (10xxxxxx) starts a character. Example:
        // "héllo" with count 2 stops at byte 3, before the first "l", and gives "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count)
                return text.substr(0, i);
            ++chars;
        }
    }
    // Text of at most `count` characters is returned whole.
    return text;
}

// The server's authority in lower case, or none when the URL is not one the explorer accepts.
std::optional<std::string> server_of(const vask_base::json::Value* url)
{
    using Kind = vask_base::json::Value::Kind;
    if (!url || url->kind != Kind::String)
        return std::nullopt;
    std::string_view text = url->text;
    constexpr std::string_view kScheme = "https://";
    if (!text.starts_with(kScheme))
        return std::nullopt;
    const std::string_view rest = text.substr(kScheme.size());
    // An "@", "?", "#" or backslash anywhere after the scheme rejects the URL, even in the path,
    // so no user part, query or fragment reaches the authority.
    if (rest.empty() || rest.find_first_of("@?#\\") != std::string_view::npos)
        return std::nullopt;
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.empty() || authority.size() > kMaxAuthorityBytes)
        return std::nullopt;
    std::string server;
    for (char c : authority) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || is_space(c))
            return std::nullopt;
        server.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    }
    return server;
}

RemoteStatus status_from(std::optional<accounts::status::SyncState> recorded)
{
    if (!recorded)
        return RemoteStatus::NotChecked;
    // A recorded state maps to the status one place after its own number, so reordering either
    // enumeration changes this mapping.
    return RemoteStatus(1 + static_cast<int>(*recorded));
}

} // namespace

std::string_view kind_name(RemoteKind kind) { return kind == RemoteKind::Nextcloud ? "Nextcloud" : "WebDAV"; }

std::string_view status_label(RemoteStatus status)
{
    switch (status) {
    case RemoteStatus::Disabled: return "Disabled";
    case RemoteStatus::NotChecked: return "Not checked yet";
    case RemoteStatus::Connecting: return "Connecting";
    case RemoteStatus::Ready: return "Ready to mount";
    case RemoteStatus::Offline: return "Offline";
    case RemoteStatus::SignInRequired: return "Sign-in required";
    case RemoteStatus::NeedsAttention: return "Needs attention";
    }
    // Reached only for a value outside the enumerators.
    return "Needs attention";
}

std::string_view status_sentence(RemoteStatus status)
{
    switch (status) {
    case RemoteStatus::Disabled: return "This account is disabled in Settings";
    case RemoteStatus::NotChecked: return "The account has not been checked yet";
    case RemoteStatus::Connecting: return "This account is connecting";
    case RemoteStatus::Ready: return "The remote file account is ready";
    case RemoteStatus::Offline: return "This account is waiting for a network connection";
    case RemoteStatus::SignInRequired: return "Sign in again in Settings before opening files";
    case RemoteStatus::NeedsAttention: return "This account needs attention in Settings";
    }
    return "This account needs attention in Settings";
}

std::optional<RemoteAccount> remote_account_from(const accounts::AccountRecord& record,
                                                 std::optional<accounts::status::SyncState> recorded)
{
    RemoteAccount account;
    // Kinds match exactly; any other kind, including a different case, is not a remote file
    // account.
    if (record.kind == "webdav") {
        account.kind = RemoteKind::WebDav;
    } else if (record.kind == "nextcloud") {
        account.kind = RemoteKind::Nextcloud;
        // Only an explicit false turns files off; a missing or odd value leaves them on.
        const auto* use_files = record.setting("use_files");
        if (use_files && use_files->kind == vask_base::json::Value::Kind::Bool && !use_files->boolean)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    auto server = server_of(record.setting("server_url"));
    if (!server)
        return std::nullopt;
    account.id = record.id;
    account.server = std::move(*server);
    // The display name is made valid UTF-8 before trimming so that first_chars can count its
    // characters.
    std::string label = trimmed(vask_base::lossy_utf8(std::string_view(record.display_name)));
    if (label.empty())
        label = std::string(kind_name(account.kind));
    account.label = first_chars(label, kMaxLabelChars);
    // A disabled account shows Disabled whatever its recorded state.
    account.status = record.enabled ? status_from(recorded) : RemoteStatus::Disabled;
    return account;
}

std::vector<RemoteAccount> load_remote_accounts(const accounts::ConfigRoot& root)
{
    std::vector<RemoteAccount> out;
    auto store = accounts::AccountStore::load(root);
    // A store that fails to load gives no accounts rather than an error. A missing status store
    // only leaves each enabled account NotChecked.
    if (!store)
        return out;
    auto statuses = accounts::status::AccountSyncStatusStore::load(root);
    for (const auto& record : store->accounts()) {
        std::optional<accounts::status::SyncState> recorded;
        // Statuses are looked up only for enabled accounts, since a disabled account's status
        // ignores them.
        if (record.enabled && statuses)
            recorded = statuses->get(record.id);
        if (auto account = remote_account_from(record, recorded))
            out.push_back(std::move(*account));
    }
    return out;
}

std::vector<RemoteAccount> load_remote_accounts()
{
    auto root = accounts::config_root();
    // Without a configuration root, the list is empty.
    return root ? load_remote_accounts(*root) : std::vector<RemoteAccount>{};
}

std::string account_resource_id(std::string_view account_id) { return "files.remote-account:" + hex_of(account_id); }

std::string entry_resource_id(std::string_view account_id, std::string_view url)
{
    // An entry id extends its account's id, so every entry id of an account begins with that
    // account's resource id and a colon.
    return account_resource_id(account_id) + ":" + hex_of(url);
}

} // namespace file_explorer::remote
