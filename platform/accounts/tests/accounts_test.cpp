/*
 * Tests the account store, the secret vault, the sync status store and the companion command-line
 * program, each against a fresh temporary folder. The fixture builds a ConfigRoot inside that
 * folder, so the library's own XDG lookup is bypassed. The tool tests instead point
 * XDG_CONFIG_HOME and XDG_STATE_HOME at the folder, so the program resolves to the same root.
 * Tests check results through the public API, the file modes on disk, or the program's exit status
 * and standard output.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"
#include "platform/accounts/sync_status.hpp"

namespace {

namespace fs = std::filesystem;
using accounts::AccountRecord;
using accounts::AccountStore;
using accounts::ConfigRoot;
using accounts::status::AccountSyncReporter;
using accounts::status::AccountSyncStatusStore;
using accounts::status::SyncState;
using accounts::vault::SecretVault;

class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/vask-accounts-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The same layout config_root would give with XDG folders at m_dir/config and m_dir/state,
        // which AccountsToolTest relies on.
        m_root = {m_dir / "config" / "vask" / "accounts", m_dir / "state" / "vask" / "accounts"};
    }
    // remove_all also clears the files that tool runs create.
    void TearDown() override { fs::remove_all(m_dir); }

    void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        // Writes raw text, so tests can plant files the library itself would never produce.
        std::ofstream(file) << text;
    }

    fs::path m_dir;
    ConfigRoot m_root;
};

// A webdav record with two text settings; each test picks the id.
AccountRecord webdav(std::string id)
{
    AccountRecord record{.id = std::move(id), .kind = "webdav", .display_name = "Files at work"};
    record.set_text_setting("server_url", "https://dav.example.com/files/");
    record.set_text_setting("username", "ada");
    return record;
}

TEST_F(AccountsTest, NoFileIsAnEmptyStore)
{
    auto store = AccountStore::load(m_root);
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_FALSE(store->get("a"));
}

TEST_F(AccountsTest, SavedAccountsReadBackInOrder)
{
    auto store = AccountStore::load(m_root);
    ASSERT_TRUE(store);
    // b is added before a, so the check after reload shows that file order is kept rather than id
    // order.
    ASSERT_TRUE(store->add(webdav("b")));
    auto disabled = webdav("a");
    disabled.enabled = false;
    ASSERT_TRUE(store->add(disabled));
    // A duplicate id is refused even though the existing record differs in enabled.
    EXPECT_FALSE(store->add(webdav("a"))) << "ids are unique";
    ASSERT_TRUE(store->save());

    auto again = AccountStore::load(m_root);
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ(again->accounts().size(), 2u);
    EXPECT_EQ(again->accounts()[0].id, "b");
    auto a = again->get("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->enabled);
    ASSERT_NE(a->setting("server_url"), nullptr);
    EXPECT_EQ(a->setting("server_url")->text, "https://dav.example.com/files/");
    EXPECT_EQ(a->setting("username")->text, "ada");
    EXPECT_EQ(a->setting("use_files"), nullptr);

    struct stat st {};
    ASSERT_EQ(::stat(store->file().c_str(), &st), 0);
    // The saved file must be readable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(again->remove("b"));
    // remove reports whether a record existed: true once, then false.
    EXPECT_FALSE(again->remove("b"));
}

TEST_F(AccountsTest, KeepsOtherSettingValues)
{
    // A file holding a bool, an empty display name and a nested array, none of which
    // set_text_setting could produce.
    write(
        m_root.config / "accounts.json",
        R"({"version":1,"accounts":[{"id":"n","kind":"nextcloud","display_name":"","enabled":true,)"
        R"("settings":{"server_url":"https://c.example/","username":"demo","use_files":false,"extra":[1,{"x":null}]}}]})");
    auto store = AccountStore::load(m_root);
    ASSERT_TRUE(store) << store.error();
    auto n = store->get("n");
    ASSERT_TRUE(n);
    ASSERT_NE(n->setting("use_files"), nullptr);
    // The bool keeps its kind rather than becoming text.
    EXPECT_EQ(n->setting("use_files")->kind, vask_base::json::Value::Kind::Bool);
    ASSERT_TRUE(store->save());
    auto again = AccountStore::load(m_root);
    ASSERT_TRUE(again) << again.error();
    // After a save and a reload, the nested array still has both items.
    EXPECT_EQ(again->get("n")->setting("extra")->items.size(), 2u);
}

TEST_F(AccountsTest, RefusesInvalidFiles)
{
    // In order: not JSON, version 2, an extra top-level key, enabled given as text, an empty id, a
    // negative setting number, and a duplicate id.
    const char* kBad[] = {
        "not json",
        R"({"version":2,"accounts":[]})",
        R"({"version":1,"accounts":[],"more":1})",
        R"({"version":1,"accounts":[{"id":"a","kind":"webdav","display_name":"x","enabled":"yes","settings":{}}]})",
        R"({"version":1,"accounts":[{"id":"","kind":"webdav","display_name":"x","enabled":true,"settings":{}}]})",
        R"({"version":1,"accounts":[{"id":"a","kind":"webdav","display_name":"x","enabled":true,"settings":{"n":-1}}]})",
        R"({"version":1,"accounts":[{"id":"a","kind":"webdav","display_name":"x","enabled":true,"settings":{}},)"
        R"({"id":"a","kind":"webdav","display_name":"y","enabled":true,"settings":{}}]})",
    };
    for (const char* text : kBad) {
        write(m_root.config / "accounts.json", text);
        auto store = AccountStore::load(m_root);
        // Each text must fail as InvalidData rather than load partly.
        ASSERT_FALSE(store) << text;
        EXPECT_EQ(store.error().kind, vask_base::ErrorKind::InvalidData) << text;
    }
}

TEST_F(AccountsTest, VaultKeepsSecretsPrivate)
{
    auto vault = SecretVault::open(m_root);
    ASSERT_TRUE(vault);
    auto none = vault->get("acc");
    ASSERT_TRUE(none) << none.error();
    // No file yet is a successful empty result, not an error.
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(vault->set("acc", "s3cret"));
    auto secret = vault->get("acc");
    ASSERT_TRUE(secret && *secret);
    EXPECT_EQ(**secret, "s3cret");
    struct stat st {};
    ASSERT_EQ(::stat(vault->secret_file("acc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(vault->secret_file("acc").parent_path().c_str(), &st), 0);
    // The secrets folder is created private as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // set replaces an existing secret.
    ASSERT_TRUE(vault->set("acc", "other"));
    EXPECT_EQ(**vault->get("acc"), "other");
    ASSERT_TRUE(vault->remove("acc"));
    EXPECT_FALSE(vault->get("acc")->has_value());
    EXPECT_TRUE(vault->remove("acc")) << "removing nothing is fine";
}

TEST_F(AccountsTest, VaultRefusesASecretOthersCanRead)
{
    auto vault = SecretVault::open(m_root);
    ASSERT_TRUE(vault->set("acc", "s3cret"));
    // Each of these modes has a group or other bit set.
    for (mode_t mode : {0644, 0640, 0604, 0660, 0602}) {
        ASSERT_EQ(::chmod(vault->secret_file("acc").c_str(), mode), 0);
        auto secret = vault->get("acc");
        ASSERT_FALSE(secret) << std::oct << mode;
        EXPECT_EQ(secret.error().kind, vask_base::ErrorKind::PermissionDenied);
    }
    // 0400 has no such bit, so a read-only secret is still accepted.
    ASSERT_EQ(::chmod(vault->secret_file("acc").c_str(), 0400), 0);
    EXPECT_TRUE(vault->get("acc"));
}

TEST_F(AccountsTest, VaultRefusesALinkedSecret)
{
    auto vault = SecretVault::open(m_root);
    ASSERT_TRUE(vault->set("other", "x"));
    // The name for acc now links to the real secret of other. get must refuse it even though the
    // target passes every other check.
    fs::create_symlink(vault->secret_file("other"), vault->secret_file("acc"));
    EXPECT_FALSE(vault->get("acc"));
}

TEST_F(AccountsTest, VaultNamesAnyIdSafely)
{
    auto vault = SecretVault::open(m_root);
    // The id's slashes and dots end up hex-encoded, so the file stays inside the secrets folder.
    ASSERT_TRUE(vault->set("../../escape", "x"));
    EXPECT_EQ(vault->secret_file("../../escape").parent_path(), m_root.config / "secrets");
    EXPECT_EQ(**vault->get("../../escape"), "x");
}

TEST_F(AccountsTest, ReporterMovesTheRecordedState)
{
    auto empty = AccountSyncStatusStore::load(m_root);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(empty->get("a"));

    // Two reporters share one root, so updating a must not lose b's state.
    AccountSyncReporter a("a", m_root), b("b", m_root);
    ASSERT_TRUE(a.succeeded());
    ASSERT_TRUE(b.offline());
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("a"), SyncState::Ready);
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("b"), SyncState::Offline);
    ASSERT_TRUE(a.needs_authentication());
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("a"), SyncState::SignInRequired);
    ASSERT_TRUE(a.failed());
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("a"), SyncState::NeedsAttention);
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("b"), SyncState::Offline);
    ASSERT_TRUE(AccountSyncStatusStore::forget(m_root, "a"));
    EXPECT_FALSE(AccountSyncStatusStore::load(m_root)->get("a"));
}

TEST_F(AccountsTest, StatesKeepTheStoreOrder)
{
    // Pins the numeric values, so a reordering of the enum is caught.
    EXPECT_EQ(int(SyncState::NotChecked), 0);
    EXPECT_EQ(int(SyncState::Connecting), 1);
    EXPECT_EQ(int(SyncState::Ready), 2);
    EXPECT_EQ(int(SyncState::Offline), 3);
    EXPECT_EQ(int(SyncState::SignInRequired), 4);
    EXPECT_EQ(int(SyncState::NeedsAttention), 5);
}

TEST_F(AccountsTest, ABrokenStatusFileIsReplacedByTheNextReport)
{
    write(m_root.state / "status.json", "{broken");
    // Loading refuses the broken file, but the next report rewrites the file from scratch.
    EXPECT_FALSE(AccountSyncStatusStore::load(m_root));
    ASSERT_TRUE(AccountSyncReporter("a", m_root).succeeded());
    EXPECT_EQ(AccountSyncStatusStore::load(m_root)->get("a"), SyncState::Ready);
}

// --- the companion program ---

struct ToolRun {
    // The exit code, or -1 when the program did not exit normally.
    int status;
    std::string out;
};

class AccountsToolTest : public AccountsTest {
  protected:
    // Runs the tool through the shell, with stdin and stdout redirected to files in the test
    // folder and stderr discarded. args are pasted in unquoted, so the shell splits them, and
    // callers quote any value that has spaces.
    ToolRun run(const std::string& args, const std::string& input = "")
    {
        fs::path in = m_dir / "stdin", out = m_dir / "stdout";
        std::ofstream(in) << input;
        std::string command = "XDG_CONFIG_HOME='" + (m_dir / "config").string() + "' XDG_STATE_HOME='" +
                              (m_dir / "state").string() + "' " + VASK_ACCOUNTS_TOOL + " " + args + " <'" +
                              in.string() + "' >'" + out.string() + "' 2>/dev/null";
        int status = std::system(command.c_str());
        std::ifstream read(out);
        std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        // WEXITSTATUS only applies when WIFEXITED holds.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
};

TEST_F(AccountsToolTest, AddsListsSetsSecretsAndRemoves)
{
    EXPECT_EQ(run("add --id work --kind webdav --name 'Work files' --url https://dav.example.com/ --user ada")
                  .status,
              0);
    EXPECT_EQ(
        run("add --id nc --kind nextcloud --name Cloud --url https://cloud.example.com/ --disabled").status,
        0);
    EXPECT_EQ(run("set-secret work", "pa ss\n").status, 0);

    auto listed = run("list");
    EXPECT_EQ(listed.status, 0);
    // Columns: id, kind, name, URL, user or -, enabled, secret presence and sync state. Lines
    // follow the order in which accounts were added.
    EXPECT_EQ(listed.out,
              "work\twebdav\tWork files\thttps://dav.example.com/\tada\tenabled\tsecret stored\tnot_checked\n"
              "nc\tnextcloud\tCloud\thttps://cloud.example.com/\t-\tdisabled\tno secret\tnot_checked\n");

    auto store = AccountStore::load(m_root);
    ASSERT_TRUE(store) << store.error();
    EXPECT_FALSE(store->get("nc")->enabled);
    // The trailing newline from standard input is dropped, but the inner space is kept.
    EXPECT_EQ(**SecretVault::open(m_root)->get("work"), "pa ss") << "one line end is dropped";

    EXPECT_EQ(run("remove work").status, 0);
    EXPECT_FALSE(AccountStore::load(m_root)->get("work"));
    EXPECT_FALSE(SecretVault::open(m_root)->get("work")->has_value()) << "the secret goes with the account";
    // A second remove of the same id fails.
    EXPECT_NE(run("remove work").status, 0);
}

TEST_F(AccountsToolTest, RefusesBadInput)
{
    // The test expects exit status 2 for usage errors: no command, a missing URL, an unknown flag,
    // or an extra argument to list.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("add --id a --kind webdav --name A").status, 2) << "no URL";
    // The test expects exit status 1 for rejected values: an unknown kind, a plain http URL, a
    // missing account, a taken id, and an empty secret.
    EXPECT_EQ(run("add --id a --kind ftp --name A --url https://x/").status, 1);
    EXPECT_EQ(run("add --id a --kind webdav --name A --url http://x/").status, 1);
    EXPECT_EQ(run("add --id a --kind webdav --name A --url https://x/ --bogus 1").status, 2);
    EXPECT_EQ(run("set-secret missing", "x").status, 1);
    EXPECT_EQ(run("add --id a --kind webdav --name A --url https://x/").status, 0);
    EXPECT_EQ(run("add --id a --kind webdav --name B --url https://y/").status, 1) << "the id is taken";
    EXPECT_EQ(run("set-secret a", "").status, 1) << "an empty secret";
    EXPECT_EQ(run("list extra").status, 2);
}

} // namespace
