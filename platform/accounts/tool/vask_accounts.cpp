// vask-accounts: stands in for the desktop's account settings. Adds, lists and removes remote
// file accounts and stores their secrets, so that no one edits the account files by hand.
//
//   vask-accounts add --id ID --kind webdav|nextcloud --name NAME --url URL [--user USER] [--disabled]
//   vask-accounts set-secret ID        (the secret on standard input)
//   vask-accounts list
//   vask-accounts remove ID
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"
#include "platform/accounts/sync_status.hpp"
#include "platform/base/utf8.hpp"

namespace {

constexpr std::string_view kUsage = "usage: vask-accounts add --id ID --kind webdav|nextcloud --name NAME "
                                    "--url URL [--user USER] [--disabled]\n"
                                    "       vask-accounts set-secret ID   (the secret on standard input)\n"
                                    "       vask-accounts list\n"
                                    "       vask-accounts remove ID\n";

// Exit status 2 marks a malformed command line. The 1 that fail returns is for a well-formed
// request that could not be carried out.
int usage()
{
    std::cerr << kUsage;
    return 2;
}

// Prints the message after the tool's name on standard error and gives exit status 1.
int fail(std::string_view message)
{
    std::cerr << "vask-accounts: " << message << "\n";
    return 1;
}

// Accepts valid UTF-8 with no C0 control bytes and no DEL. Bytes from 0x80 up pass when they form
// valid UTF-8, so non-ASCII names are allowed.
bool is_plain_text(std::string_view text)
{
    if (!vask_base::is_valid_utf8(text))
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

int add(const std::vector<std::string_view>& args)
{
    std::optional<std::string> id, kind, name, url, user;
    bool disabled = false;
    // Every flag except --disabled takes the next argument as its value, whatever it looks like,
    // so `--name --url` sets the name to "--url". An unknown flag, a flag at the end with no
    // value, or a flag given twice ends in the usage text.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view flag = args[i];
        if (flag == "--disabled") {
            disabled = true;
            continue;
        }
        std::optional<std::string>* target = flag == "--id"     ? &id
                                             : flag == "--kind" ? &kind
                                             : flag == "--name" ? &name
                                             : flag == "--url"  ? &url
                                             : flag == "--user" ? &user
                                                                : nullptr;
        if (!target || i + 1 >= args.size() || target->has_value())
            return usage();
        *target = std::string(args[++i]);
    }
    // --user and --disabled are optional; the other four flags must all appear.
    if (!id || !kind || !name || !url)
        return usage();
    // All input is checked before the store is loaded, so a rejected command leaves the account
    // files untouched.
    if (*kind != "webdav" && *kind != "nextcloud")
        return fail("the kind must be webdav or nextcloud");
    if (id->empty() || id->size() > 128 || !is_plain_text(*id))
        return fail("the id must be 1 to 128 bytes of text without control characters");
    if (!is_plain_text(*name) || !is_plain_text(*url) || (user && !is_plain_text(*user)))
        return fail("the name, URL and user must be text without control characters");
    if (!url->starts_with("https://"))
        return fail("the server URL must begin with https://");
    // The record is added to the loaded store and only then written back with save. An add that
    // fails stops before anything is saved.
    auto store = accounts::AccountStore::load();
    if (!store)
        return fail(store.error().text);
    accounts::AccountRecord record{.id = *id, .kind = *kind, .display_name = *name, .enabled = !disabled};
    record.set_text_setting("server_url", *url);
    if (user)
        record.set_text_setting("username", *user);
    if (auto added = store->add(std::move(record)); !added)
        return fail(added.error().text);
    if (auto saved = store->save(); !saved)
        return fail(saved.error().text);
    return 0;
}

int set_secret(std::string_view id)
{
    // Standard input is read to its end, so the secret may hold inner line breaks. Only one
    // trailing line end is dropped, "\n" and then "\r": "abc\r\n" becomes "abc", while "abc\n\n"
    // keeps one newline.
    std::string secret((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // `echo secret | vask-accounts set-secret ID` stores the secret without the line end.
    if (secret.ends_with("\n"))
        secret.pop_back();
    if (secret.ends_with("\r"))
        secret.pop_back();
    if (secret.empty())
        return fail("no secret on standard input");
    auto store = accounts::AccountStore::load();
    if (!store)
        return fail(store.error().text);
    // The account must exist in the store before the vault is opened, so no secret is stored for
    // an unknown id.
    if (!store->get(id))
        return fail(fmt::format("no account with the id {}", id));
    auto vault = accounts::vault::SecretVault::open();
    if (!vault)
        return fail(vault.error().text);
    if (auto stored = vault->set(id, secret); !stored)
        return fail(stored.error().text);
    return 0;
}

// Prints one tab-separated line per account: id, kind, name, server URL, user, enabled state,
// secret state and sync state.
int list()
{
    auto root = accounts::config_root();
    if (!root)
        return fail(root.error().text);
    auto store = accounts::AccountStore::load(*root);
    if (!store)
        return fail(store.error().text);
    // A vault or status store that fails to open does not stop the listing. Every line then shows
    // "no secret" or "not_checked" in its place.
    auto vault = accounts::vault::SecretVault::open(*root);
    auto status = accounts::status::AccountSyncStatusStore::load(*root);
    for (const auto& record : store->accounts()) {
        // A setting that is missing or is not a JSON string shows as "-".
        auto text = [&](std::string_view key) -> std::string {
            const auto* value = record.setting(key);
            return value && value->kind == vask_base::json::Value::Kind::String ? value->text : "-";
        };
        std::string secret = "no secret";
        if (vault) {
            auto stored = vault->get(record.id);
            // A failed read shows as unreadable; a read that succeeds but finds nothing shows no
            // secret.
            secret = !stored ? "secret unreadable" : *stored ? "secret stored" : "no secret";
        }
        std::string state = "not_checked";
        if (status)
            if (auto recorded = status->get(record.id))
                state = accounts::status::state_name(*recorded);
        std::cout << fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", record.id, record.kind,
                                 record.display_name, text("server_url"), text("username"),
                                 record.enabled ? "enabled" : "disabled", secret, state);
    }
    return 0;
}

// The account is removed and the store saved before the secret is touched. A vault that will not
// open is passed over, and a failed secret removal returns 1 after the account is already gone
// from disk. The result of forgetting the sync status is ignored.
int remove(std::string_view id)
{
    auto root = accounts::config_root();
    if (!root)
        return fail(root.error().text);
    auto store = accounts::AccountStore::load(*root);
    if (!store)
        return fail(store.error().text);
    if (!store->remove(id))
        return fail(fmt::format("no account with the id {}", id));
    if (auto saved = store->save(); !saved)
        return fail(saved.error().text);
    if (auto vault = accounts::vault::SecretVault::open(*root); vault)
        if (auto removed = vault->remove(id); !removed)
            return fail(removed.error().text);
    (void)accounts::status::AccountSyncStatusStore::forget(*root, id);
    return 0;
}

} // namespace

// The first argument picks the command and is dropped. add parses the rest itself, set-secret and
// remove need exactly one id, list takes none, and anything else prints the usage.
int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    std::string_view command = args.front();
    args.erase(args.begin());
    if (command == "add")
        return add(args);
    if (command == "set-secret" && args.size() == 1)
        return set_secret(args[0]);
    if (command == "list" && args.empty())
        return list();
    if (command == "remove" && args.size() == 1)
        return remove(args[0]);
    return usage();
}
