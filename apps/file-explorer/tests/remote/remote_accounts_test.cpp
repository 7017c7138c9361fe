/*
 * Tests how an account record becomes a remote account offer through remote_account_from. The
 * tests cover which server URLs and kinds are offered, what server text is kept, and how labels
 * are made from display names. They also cover how a recorded sync state maps to a RemoteStatus.
 * The helpers build records and JSON values by hand, so each case changes one field or setting.
 */
#include <gtest/gtest.h>

#include "remote/remote_accounts.hpp"

namespace file_explorer::remote {
namespace {

using accounts::AccountRecord;
using accounts::status::SyncState;
using Value = vask_base::json::Value;

// A JSON string value, used for server_url and for a use_files setting that isn't a boolean.
Value text(std::string s)
{
    Value v;
    v.kind = Value::Kind::String;
    v.text = std::move(s);
    return v;
}

Value boolean(bool b)
{
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolean = b;
    return v;
}

// A record with id acc and server_url as its only setting; the display name defaults to Work.
AccountRecord record(std::string kind, std::string url, std::string name = "Work")
{
    AccountRecord r;
    r.id = "acc";
    r.kind = std::move(kind);
    r.display_name = std::move(name);
    r.settings.push_back({"server_url", text(std::move(url))});
    return r;
}

TEST(RemoteAccounts, OnlyPlainHttpsAccountsOfKnownKindsAreOffered)
{
    struct Case {
        const char* what;
        AccountRecord record;
        std::optional<std::string> server; // none: left out
    };
    // Adds use_files only when given, so a missing setting is tested apart from an explicit one.
    auto nextcloud = [](std::optional<Value> use_files) {
        auto r = record("nextcloud", "https://cloud.example.org/");
        if (use_files)
            r.settings.push_back({"use_files", *use_files});
        return r;
    };
    const Case cases[] = {
        {"webdav", record("webdav", "https://Dav.Example.org:8443/remote/"), "dav.example.org:8443"},
        {"no path", record("webdav", "https://dav.example.org"), "dav.example.org"},
        {"http", record("webdav", "http://dav.example.org/"), std::nullopt},
        {"user in the URL", record("webdav", "https://me@dav.example.org/"), std::nullopt},
        {"query", record("webdav", "https://dav.example.org/?x"), std::nullopt},
        {"fragment", record("webdav", "https://dav.example.org/#x"), std::nullopt},
        {"backslash", record("webdav", "https://dav.example.org\\x/"), std::nullopt},
        {"empty authority", record("webdav", "https:///x"), std::nullopt},
        {"space in authority", record("webdav", "https://dav example.org/"), std::nullopt},
        {"long authority", record("webdav", "https://" + std::string(254, 'a') + "/"), std::nullopt},
        {"unknown kind", record("ftp", "https://dav.example.org/"), std::nullopt},
        {"nextcloud with files", nextcloud(std::nullopt), "cloud.example.org"},
        {"nextcloud use_files true", nextcloud(boolean(true)), "cloud.example.org"},
        {"nextcloud use_files text", nextcloud(text("no")), "cloud.example.org"},
        {"nextcloud use_files false", nextcloud(boolean(false)), std::nullopt},
    };
    // The server text is compared only when both an account and an expected server exist; a
    // mismatch in presence is reported by the line before.
    for (const auto& c : cases) {
        // No recorded sync state is passed, so only the record decides whether an account is
        // offered.
        auto account = remote_account_from(c.record, std::nullopt);
        EXPECT_EQ(account.has_value(), c.server.has_value()) << c.what;
        if (account && c.server)
            EXPECT_EQ(account->server, *c.server) << c.what;
    }
    // Clearing the settings removes server_url altogether, and that is refused just like a bad
    // URL.
    AccountRecord no_url = record("webdav", "");
    no_url.settings.clear();
    EXPECT_FALSE(remote_account_from(no_url, std::nullopt));
}

TEST(RemoteAccounts, LabelsAndStatuses)
{
    // A blank or empty display name falls back to the kind's own name; otherwise surrounding
    // spaces are trimmed.
    EXPECT_EQ(remote_account_from(record("webdav", "https://a/", "  "), std::nullopt)->label, "WebDAV");
    EXPECT_EQ(remote_account_from(record("nextcloud", "https://a/", ""), std::nullopt)->label, "Nextcloud");
    EXPECT_EQ(remote_account_from(record("webdav", "https://a/", "  Team  "), std::nullopt)->label, "Team");
    // The label is cut to 120, which drops the accented tail and leaves only the x's.
    const std::string long_name = std::string(125, 'x') + "ééééé"; // 130 characters
    EXPECT_EQ(remote_account_from(record("webdav", "https://a/", long_name), std::nullopt)->label,
              std::string(120, 'x'));

    // No recorded state reads as NotChecked; each recorded state maps to the status of the same
    // name.
    const std::pair<std::optional<SyncState>, RemoteStatus> statuses[] = {
        {std::nullopt, RemoteStatus::NotChecked},       {SyncState::NotChecked, RemoteStatus::NotChecked},
        {SyncState::Connecting, RemoteStatus::Connecting}, {SyncState::Ready, RemoteStatus::Ready},
        {SyncState::Offline, RemoteStatus::Offline},     {SyncState::SignInRequired, RemoteStatus::SignInRequired},
        {SyncState::NeedsAttention, RemoteStatus::NeedsAttention},
    };
    for (const auto& [recorded, status] : statuses)
        EXPECT_EQ(remote_account_from(record("webdav", "https://a/"), recorded)->status, status);
    auto disabled = record("webdav", "https://a/");
    disabled.enabled = false;
    // Disabled wins over any recorded state, even Ready.
    EXPECT_EQ(remote_account_from(disabled, SyncState::Ready)->status, RemoteStatus::Disabled);
    EXPECT_EQ(status_label(RemoteStatus::SignInRequired), "Sign-in required");
    // Resource ids carry the account id, and then the entry URL, as hex bytes: "ab" becomes 6162
    // and "u" becomes 75.
    EXPECT_EQ(account_resource_id("ab"), "files.remote-account:6162");
    EXPECT_EQ(entry_resource_id("ab", "u"), "files.remote-account:6162:75");
}

} // namespace
} // namespace file_explorer::remote
