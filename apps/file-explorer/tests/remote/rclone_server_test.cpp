// The client against a real WebDAV server: rclone serve webdav over HTTPS with basic
// authentication, on a temporary folder, with a certificate from a CA the test makes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"
#include "platform/accounts/sync_status.hpp"
#include "remote/remote_job.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace file_explorer;
using namespace std::chrono_literals;
using accounts::status::SyncState;
namespace fs = std::filesystem;

// Runs the remote client end to end against two rclone WebDAV servers that share one served
// folder; the second serves it under kNextcloudBase, so a Nextcloud account for user demo finds
// its files path there. SetUpTestSuite starts both servers once for the whole suite. It keeps
// them, the shared config root and any reason to skip or fail in one static Servers. SetUp turns
// those reasons into a skip or a failure before each test body runs. Each test adds its account
// through account(), runs one job through run(), and checks the result variant, the served folder
// on disk and the recorded sync status.
constexpr const char* kNextcloudBase = "/remote.php/dav/files/demo";

// Suite-wide state, owned through s_servers. Members are destroyed in reverse order, so both
// rclone processes and the SSL_CERT_FILE setting go before the temporary folder that holds the
// certificates, logs and served files.
struct Servers {
    test_support::TempDir dir;
    std::optional<test_support::ScopedEnv> cert_file;
    std::optional<test_support::ChildProcess> webdav;
    std::optional<test_support::ChildProcess> nextcloud;
    // Stays zero until a server is started; TearDownTestSuite reads a zero webdav port as "never
    // started".
    int webdav_port = 0;
    int nextcloud_port = 0;
    fs::path served;
    accounts::ConfigRoot root;
    // Set when rclone or openssl is absent; SetUp skips every test with it.
    std::string skip_reason;
    // Set when certificates or a server could not be made; SetUp fails every test with it, and the
    // last reason written wins.
    std::string failure_reason;
};

std::string read_file(const fs::path& file)
{
    // A file that can't be opened yields an empty string, which the comparisons then report as a
    // mismatch.
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RcloneServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Made before any check, so SetUp and TearDownTestSuite can dereference it even when setup
        // stops early.
        s_servers = std::make_unique<Servers>();
        auto& s = *s_servers;
        // A missing tool skips rather than fails, so the suite passes on machines without them.
        if (!fs::exists(FILES_RCLONE) || !fs::exists(FILES_OPENSSL)) {
            s.skip_reason = "rclone or openssl is not installed (scripts/install-deps installs them)";
            return;
        }
        auto certificates = test_support::make_test_certificates(FILES_OPENSSL, s.dir.path());
        if (!certificates) {
            s.failure_reason = "the openssl command could not make test certificates";
            return;
        }
        // Points SSL_CERT_FILE at the test CA for the whole suite, before any server or job
        // starts, so the client's HTTPS checks accept rclone's certificate.
        s.cert_file.emplace("SSL_CERT_FILE", certificates->ca.string());
        s.served = s.dir.mkdir("served");
        // "report bytes" is 12 bytes, the size ListsTheAccountsRootFolder expects.
        s.dir.write("served/Report.pdf", "report bytes");
        s.dir.write("served/notes.txt", "notes");
        s.dir.write("served/taken.txt", "already here");
        s.dir.write("served/old.txt", "to be deleted");
        // A name with a space: URLs must escape it as %20 while the listed name keeps it.
        s.dir.write("served/a b.txt", "spaced");
        s.dir.mkdir("served/Photos");
        // An empty rclone config file, passed with --config, so both servers run from the flags
        // given here alone.
        s.dir.write("rclone.conf", "");
        // Every test's accounts, secrets and sync statuses live under this root and persist across
        // the tests of the suite.
        s.root = {s.dir / "config", s.dir / "state"};

        auto start = [&](int& port, const std::string& log, std::vector<std::string> extra) {
            port = test_support::free_loopback_port();
            // Basic authentication is user demo with password secret, so an account whose secret
            // is "secret" signs in and any other secret is refused; --dir-cache-time 0s makes each
            // listing show files changed by earlier requests.
            std::vector<std::string> argv = {FILES_RCLONE,
                                             "serve",
                                             "webdav",
                                             s.served.string(),
                                             "--addr",
                                             "127.0.0.1:" + std::to_string(port),
                                             "--user",
                                             "demo",
                                             "--pass",
                                             "secret",
                                             "--cert",
                                             certificates->certificate.string(),
                                             "--key",
                                             certificates->key.string(),
                                             "--config",
                                             (s.dir / "rclone.conf").string(),
                                             "--dir-cache-time",
                                             "0s"};
            // Extra flags go last; the Nextcloud server adds --baseurl here.
            argv.insert(argv.end(), extra.begin(), extra.end());
            // rclone's output goes to the named log in the temporary folder; an empty optional
            // means the process could not be started.
            auto process = test_support::ChildProcess::start(argv, s.dir / log);
            // A process that started but opens no port within 20 seconds is still returned, but it
            // marks the suite failed, with rclone's output in the reason.
            if (process && !test_support::wait_for_port(port, 20s))
                s.failure_reason = "rclone serve webdav did not start: " + process->output();
            return process;
        };
        s.webdav = start(s.webdav_port, "webdav.log", {});
        // The same folder served under kNextcloudBase, the path a nextcloud account for user demo
        // appends to its server URL.
        s.nextcloud = start(s.nextcloud_port, "nextcloud.log", {"--baseurl", kNextcloudBase});
        if (!s.webdav || !s.nextcloud)
            s.failure_reason = "rclone could not be started";
    }

    static void TearDownTestSuite()
    {
        // The ports are read before the reset destroys Servers, then checked afterwards to see
        // that both servers stopped; a zero port means setup ended before starting them, so
        // nothing is checked.
        int webdav = s_servers->webdav_port, nextcloud = s_servers->nextcloud_port;
        s_servers.reset();
        if (webdav) {
            EXPECT_FALSE(test_support::is_listening(webdav)) << "rclone is still listening";
            EXPECT_FALSE(test_support::is_listening(nextcloud)) << "rclone is still listening";
        }
    }

    void SetUp() override
    {
        // With both reasons empty, both servers are up and the test body runs.
        if (!s_servers->skip_reason.empty())
            GTEST_SKIP() << s_servers->skip_reason;
        if (!s_servers->failure_reason.empty())
            FAIL() << s_servers->failure_reason;
    }

    static std::string webdav_base()
    {
        // Root of the plain WebDAV server; entry URLs in listings are compared against this
        // prefix.
        return "https://127.0.0.1:" + std::to_string(s_servers->webdav_port) + "/";
    }

    // Adds an account once.
    static void account(const std::string& id, const std::string& kind, const std::string& url,
                        const std::string& secret)
    {
        // The store is reloaded from the shared root on each call, so accounts added by earlier
        // tests are seen.
        auto store = accounts::AccountStore::load(s_servers->root);
        ASSERT_TRUE(store);
        // An id already stored keeps its first URL and secret; later calls with other values
        // change nothing.
        if (store->get(id))
            return;
        accounts::AccountRecord record{.id = id, .kind = kind, .display_name = id};
        record.set_text_setting("server_url", url);
        record.set_text_setting("username", "demo");
        // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE(store->add(record));
        ASSERT_TRUE(store->save());
        // The secret is stored in the vault under the account id, and the job uses it as the
        // password.
        ASSERT_TRUE(accounts::vault::SecretVault::open(s_servers->root)->set(id, secret));
    }

    RemoteResult run(const std::string& id, std::vector<std::string> arguments)
    {
        // Puts the account id after the command: {"rename", url, name} becomes {"rename",
        // "webdav", url, name}; arguments must hold at least the command.
        arguments.insert(arguments.begin() + 1, id);
        // Downloads land in this test's own m_folder, which starts empty for every test.
        return run_remote_job({.account_id = id, .arguments = arguments, .local_folder = m_folder.path()},
                              s_servers->root);
    }

    RemoteResult run_webdav(std::vector<std::string> arguments)
    {
        // Uses the right password, so these jobs sign in.
        account("webdav", "webdav", webdav_base(), "secret");
        return run("webdav", std::move(arguments));
    }

    static std::optional<SyncState> recorded(const std::string& id)
    {
        // Empty when the status store can't be loaded or has no entry for the id.
        auto store = accounts::status::AccountSyncStatusStore::load(s_servers->root);
        return store ? store->get(id) : std::nullopt;
    }

    // Path inside the served folder on disk, for checking what the server did.
    static fs::path served(const std::string& name) { return s_servers->served / name; }

    // One instance for the whole suite, made in SetUpTestSuite and released in TearDownTestSuite.
    static inline std::unique_ptr<Servers> s_servers;
    // Fresh for each test, because gtest builds a new fixture for every test.
    test_support::TempDir m_folder;
};

// Returns the first entry with exactly that name, or null; the pointer points into listing and is
// valid only while listing lives.
const RemoteEntry* find(const RemoteListing& listing, const std::string& name)
{
    for (const auto& entry : listing.entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

TEST_F(RcloneServerTest, ListsTheAccountsRootFolder)
{
    auto result = run_webdav({"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteListing>(result));
    const auto& listing = std::get<RemoteListing>(result);
    const RemoteEntry* report = find(listing, "Report.pdf");
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->is_folder);
    // 12 is the length of "report bytes".
    EXPECT_EQ(report->size, 12u);
    EXPECT_EQ(report->url, webdav_base() + "Report.pdf");
    EXPECT_TRUE(report->etag.has_value());
    const RemoteEntry* photos = find(listing, "Photos");
    ASSERT_NE(photos, nullptr);
    EXPECT_TRUE(photos->is_folder);
    // Folder URLs end in a slash.
    EXPECT_EQ(photos->url, webdav_base() + "Photos/");
    const RemoteEntry* spaced = find(listing, "a b.txt");
    ASSERT_NE(spaced, nullptr) << "the server's display name is used";
    EXPECT_EQ(spaced->url, webdav_base() + "a%20b.txt");
    for (const auto& entry : listing.entries)
        EXPECT_NE(entry.url, webdav_base()) << "the listed folder itself is no entry";
    // A successful browse records the account as Ready.
    EXPECT_EQ(recorded("webdav"), SyncState::Ready);
}

TEST_F(RcloneServerTest, CreatesAFolder)
{
    auto result = run_webdav({"create-folder", "New Folder"});
    ASSERT_TRUE(std::holds_alternative<RemoteDone>(result));
    EXPECT_EQ(std::get<RemoteDone>(result).message, "Created remote folder");
    EXPECT_TRUE(fs::is_directory(served("New Folder")));
    // A nested path under the folder just made is accepted as well.
    auto nested = run_webdav({"create-folder", "New Folder/Inner"});
    ASSERT_TRUE(std::holds_alternative<RemoteDone>(nested));
    EXPECT_TRUE(fs::is_directory(served("New Folder/Inner")));
    EXPECT_EQ(recorded("webdav"), SyncState::Ready);
}

TEST_F(RcloneServerTest, DownloadsIntoTheLocalFolder)
{
    // The download URL is one under the account's base URL.
    auto result = run_webdav({"download", webdav_base() + "Report.pdf"});
    ASSERT_TRUE(std::holds_alternative<RemoteDownloaded>(result));
    EXPECT_EQ(std::get<RemoteDownloaded>(result).path, m_folder / "Report.pdf");
    EXPECT_EQ(read_file(m_folder / "Report.pdf"), "report bytes");
    // A second download meets the first: fetched, nothing written.
    auto again = run_webdav({"download", webdav_base() + "Report.pdf"});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(again));
    EXPECT_EQ(std::get<RemoteFailure>(again), RemoteFailure::Changed);
    // The folder holds only Report.pdf, so the refused second save left no staging file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()), 1)
        << "no staging is left behind";
}

TEST_F(RcloneServerTest, RenamesAndRefusesToOverwrite)
{
    auto renamed = run_webdav({"rename", webdav_base() + "notes.txt", "renamed notes.txt"});
    ASSERT_TRUE(std::holds_alternative<RemoteDone>(renamed));
    EXPECT_EQ(std::get<RemoteDone>(renamed).message, "Renamed remote file");
    EXPECT_FALSE(fs::exists(served("notes.txt")));
    EXPECT_EQ(read_file(served("renamed notes.txt")), "notes");

    // The source URL must escape the space that the new name held unescaped.
    auto refused = run_webdav({"rename", webdav_base() + "renamed%20notes.txt", "taken.txt"});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(refused));
    EXPECT_EQ(std::get<RemoteFailure>(refused), RemoteFailure::Changed) << "412 from an existing destination";
    EXPECT_EQ(read_file(served("taken.txt")), "already here");
    EXPECT_EQ(read_file(served("renamed notes.txt")), "notes");
}

TEST_F(RcloneServerTest, Deletes)
{
    auto result = run_webdav({"delete", webdav_base() + "old.txt"});
    ASSERT_TRUE(std::holds_alternative<RemoteDone>(result));
    EXPECT_EQ(std::get<RemoteDone>(result).message, "Deleted remote file");
    EXPECT_FALSE(fs::exists(served("old.txt")));
}

TEST_F(RcloneServerTest, AWrongPasswordNeedsSigningInAgain)
{
    // Same server, but with a secret rclone rejects.
    account("wrong", "webdav", webdav_base(), "not the password");
    auto result = run("wrong", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result));
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::SignInRequired);
    EXPECT_EQ(recorded("wrong"), SyncState::SignInRequired);
    // The same account is refused for a write too, and nothing is created on disk.
    auto folder = run("wrong", {"create-folder", "x"});
    EXPECT_EQ(std::get<RemoteFailure>(folder), RemoteFailure::SignInRequired);
    EXPECT_FALSE(fs::exists(served("x")));
}

TEST_F(RcloneServerTest, NextcloudListsTheUsersFilesFolder)
{
    // A server URL without a path; the client itself adds kNextcloudBase for user demo.
    const std::string server = "https://127.0.0.1:" + std::to_string(s_servers->nextcloud_port);
    account("cloud", "nextcloud", server, "secret");
    auto result = run("cloud", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteListing>(result));
    const RemoteEntry* report = find(std::get<RemoteListing>(result), "Report.pdf");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->url, server + kNextcloudBase + "/Report.pdf");
    // The URL from the listing is fed back as the download target.
    auto downloaded = run("cloud", {"download", report->url});
    ASSERT_TRUE(std::holds_alternative<RemoteDownloaded>(downloaded));
    EXPECT_EQ(read_file(m_folder / "Report.pdf"), "report bytes");
}

} // namespace
