/*
 * Builds the RemoteContext for one account by reading its record from the account store, checking
 * it and deriving the account's root folder URL, then reading its secret from the vault and
 * building a blocking HTTP client that never follows redirects. The checks run in a fixed order,
 * and that order decides which failure code a caller sees. Nothing is sent over the network here.
 */
#include "remote/remote_context.hpp"

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"

namespace file_explorer {

namespace {

using vask_base::json::Value;

// Yields the setting only when it is present and a JSON string; a missing key, a number or a
// boolean all come back as null, so callers treat a wrongly typed value as absent.
const std::string* text_setting(const accounts::AccountRecord& record, std::string_view key)
{
    const Value* value = record.setting(key);
    return value && value->kind == Value::Kind::String ? &value->text : nullptr;
}

// The account's root folder URL (steps: server URL, Nextcloud path, trailing "/").
RemoteOutcome<vask_net::Url> base_url(const accounts::AccountRecord& record, bool is_nextcloud)
{
    const std::string* server = text_setting(record, "server_url");
    if (!server)
        return remote_failure(RemoteFailure::NeedsAttention);
    auto url = vask_net::Url::parse(*server);
    // Accepts only https with a non-empty host, no user info, no query and no fragment; for
    // example, an http URL or one with a user and password in it gives NeedsAttention.
    if (!url || url->scheme() != "https" || !url->host() || url->host()->empty() || url->has_credentials() ||
        url->query() || url->fragment())
        return remote_failure(RemoteFailure::NeedsAttention);
    if (is_nextcloud) {
        const std::string* user = text_setting(record, "username");
        // The user name must be 1 to 256 bytes, and an opaque path cannot take appended segments.
        if (!user || user->empty() || user->size() > 256 || url->has_opaque_path())
            return remote_failure(RemoteFailure::NeedsAttention);
        // For example, a server path "/nc" with user "u" becomes "/nc/remote.php/dav/files/u".
        for (std::string_view segment : {std::string_view("remote.php"), std::string_view("dav"),
                                         std::string_view("files"), std::string_view(*user)})
            url->push_path_segment(segment);
    }
    // Pushing an empty segment adds the trailing "/", which keeps the RemoteContext rule that the
    // base path ends in "/"; for example, ".../files/u" becomes ".../files/u/".
    if (!url->path().ends_with('/'))
        url->push_path_segment("");
    return std::move(*url);
}

} // namespace

RemoteOutcome<RemoteContext> open_remote_context(std::string_view account_id,
                                                 const accounts::ConfigRoot& root)
{
    auto store = accounts::AccountStore::load(root);
    if (!store)
        return remote_failure(RemoteFailure::AccountUnavailable);
    auto record = store->get(account_id);
    if (!record)
        return remote_failure(RemoteFailure::AccountUnavailable);
    const bool is_nextcloud = record->kind == "nextcloud";
    if (record->kind != "webdav" && !is_nextcloud)
        return remote_failure(RemoteFailure::AccountUnavailable);
    if (is_nextcloud) {
        const Value* use_files = record->setting("use_files");
        // Only an explicit boolean false turns the files off; a missing or non-boolean use_files
        // counts as on.
        if (use_files && use_files->kind == Value::Kind::Bool && !use_files->boolean)
            return remote_failure(RemoteFailure::AccountUnavailable);
    }
    auto base = base_url(*record, is_nextcloud);
    if (!base)
        return std::unexpected(base.error());
    const std::string* user = text_setting(*record, "username");
    // Because base_url runs first, a disabled account whose server URL is bad reports
    // NeedsAttention rather than AccountUnavailable.
    if (!record->enabled)
        return remote_failure(RemoteFailure::AccountUnavailable);

    auto vault = accounts::vault::SecretVault::open(root);
    if (!vault)
        return remote_failure(RemoteFailure::SignInRequired);
    auto secret = vault->get(account_id);
    // A vault that cannot be read, no stored secret and an empty secret all give SignInRequired.
    if (!secret || !*secret || (*secret)->empty())
        return remote_failure(RemoteFailure::SignInRequired);

    auto origin = base->origin();
    if (!origin)
        return remote_failure(RemoteFailure::NeedsAttention);
    // The client never follows a redirect by itself.
    auto client = vask_net::http::blocking_client()
                      .timeout(kRemoteTimeout)
                      .connect_timeout(kRemoteConnectTimeout)
                      .user_agent(std::string(kRemoteUserAgent))
                      .redirects(vask_net::http::RedirectPolicy::Never)
                      .build();
    if (!client)
        return remote_failure(RemoteFailure::Failed);
    return RemoteContext{.account_id = std::string(account_id),
                         .base = std::move(*base),
                         .origin = std::move(*origin),
                         .client = std::move(*client),
                         .user = user ? *user : std::string(),
                         .secret = std::move(**secret),
                         .root = root};
}

RemoteOutcome<RemoteContext> open_remote_context(std::string_view account_id)
{
    // Without a configuration root there is no store to read, so the account counts as
    // unavailable.
    auto root = accounts::config_root();
    if (!root)
        return remote_failure(RemoteFailure::AccountUnavailable);
    return open_remote_context(account_id, *root);
}

} // namespace file_explorer
