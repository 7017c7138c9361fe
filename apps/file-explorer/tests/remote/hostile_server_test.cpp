// The client against a scripted hostile HTTPS server (tests/support/hostile_dav_server.py): what a
// well-behaved WebDAV server never sends. A witness server on another port shows that redirects
// are never followed, so credentials and requests never cross origins.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"
#include "platform/accounts/sync_status.hpp"
#include "platform/net/http_client.hpp"
#include "remote/multistatus.hpp"
#include "remote/remote_job.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using vask_base::testing::printable;

using namespace file_explorer;
using namespace std::chrono_literals;
using accounts::status::SyncState;
namespace fs = std::filesystem;

// The suite's server, certificates and account root, shared by its tests.
struct HostileServer {
    // Scratch directory holding the generated certificates, both server logs and the account
    // config and state folders; each path below lives inside it.
    test_support::TempDir dir;
    // Holds SSL_CERT_FILE pointed at the test CA for as long as the suite state exists, so the
    // client accepts the server's certificate.
    std::optional<test_support::ScopedEnv> cert_file;
    std::optional<test_support::ChildProcess> process;
    // Ports read from the server's ready line; a port of 0 means the server never became ready.
    int port = 0;
    int witness_port = 0;
    fs::path witness_log;
    // Config and state folders for accounts, set only once the server has started.
    accounts::ConfigRoot root;
    std::string skip_reason;    // a tool the tests need is missing
    std::string failure_reason; // the server did not start
};

class HostileServerTest : public ::testing::Test {
  protected:
    // Runs once for the suite and stops at the first problem, recording why in skip_reason or
    // failure_reason rather than failing here, so that SetUp can report it in every test.
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<HostileServer>();
        auto& s = *s_server;
        if (!fs::exists(FILES_PYTHON3) || !fs::exists(FILES_OPENSSL)) {
            s.skip_reason = "python3 or openssl is not installed";
            return;
        }
        auto certificates = test_support::make_test_certificates(FILES_OPENSSL, s.dir.path());
        if (!certificates) {
            s.failure_reason = "the openssl command could not make test certificates";
            return;
        }
        // Must be set before any request, because the client's certificate check reads it.
        s.cert_file.emplace("SSL_CERT_FILE", certificates->ca.string());
        s.witness_log = s.dir / "witness.log";
        // The server also receives the exact PROPFIND body the client sends, so its echo scenario
        // can report whether the body it received matched.
        s.process = test_support::ChildProcess::start(
            {FILES_PYTHON3, FILES_HOSTILE_DAV_SERVER, "--cert", certificates->certificate.string(), "--key",
             certificates->key.string(), "--witness-log", s.witness_log.string(), "--propfind-body",
             std::string(multistatus::kPropfindDocument)},
            s.dir / "server.log");
        // The server announces itself with a line such as "ready 40123 40124", which gives port
        // 40123 and witness_port 40124; if no such line arrives within 20 seconds, the suite
        // counts as not started.
        auto ready = s.process ? s.process->wait_for_line("ready ", 20s) : std::nullopt;
        if (!ready || std::sscanf(ready->c_str(), "ready %d %d", &s.port, &s.witness_port) != 2) {
            s.failure_reason =
                "the Python test server did not start: " + (s.process ? s.process->output() : "");
            return;
        }
        s.root = {s.dir / "config", s.dir / "state"};
    }

    // The ports are copied before the reset destroys the struct that holds them. After the reset,
    // neither port may still accept connections. A port of 0 skips the check, because nothing was
    // started.
    static void TearDownTestSuite()
    {
        int port = s_server->port, witness = s_server->witness_port;
        s_server.reset();
        if (port) {
            EXPECT_FALSE(test_support::is_listening(port)) << "the test server is still listening";
            EXPECT_FALSE(test_support::is_listening(witness)) << "the witness is still listening";
        }
    }

    // A missing tool skips each test, and a server that failed to start fails each test, so a
    // broken setup is never reported as a pass.
    void SetUp() override
    {
        if (!s_server->skip_reason.empty())
            GTEST_SKIP() << s_server->skip_reason;
        if (!s_server->failure_reason.empty())
            FAIL() << s_server->failure_reason;
    }

    // An account whose base URL is the scenario's folder on the test server.
    static std::string account(const std::string& scenario)
    {
        // The record and its secret are added only when absent, so every call for a scenario after
        // the first reuses them. The scenario name serves as the account id, the username is "ada"
        // and "pw" goes into the vault.
        auto store = accounts::AccountStore::load(s_server->root);
        if (!store->get(scenario)) {
            accounts::AccountRecord record{.id = scenario, .kind = "webdav", .display_name = scenario};
            record.set_text_setting("server_url", base(scenario));
            record.set_text_setting("username", "ada");
            EXPECT_TRUE(store->add(record));
            EXPECT_TRUE(store->save());
            EXPECT_TRUE(accounts::vault::SecretVault::open(s_server->root)->set(scenario, "pw"));
        }
        return scenario;
    }

    static std::string base(const std::string& scenario)
    {
        return "https://127.0.0.1:" + std::to_string(s_server->port) + "/" + scenario + "/";
    }

    // The operation name must come first and arguments must not be empty. The account id is
    // inserted right after it, e.g. {"rename", item, "Other.pdf"} for "files" becomes {"rename",
    // "files", item, "Other.pdf"}.
    RemoteResult run(const std::string& scenario, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin() + 1, account(scenario));
        return run_remote_job(
            {.account_id = scenario, .arguments = arguments, .local_folder = m_folder.path()},
            s_server->root);
    }

    static std::optional<SyncState> recorded(const std::string& scenario)
    {
        // Gives nullopt both when the status store cannot load and when it has no entry, which the
        // tests read as "nothing was reported".
        auto store = accounts::status::AccountSyncStatusStore::load(s_server->root);
        return store ? store->get(scenario) : std::nullopt;
    }

    static std::string witness_log()
    {
        // An absent log opens as a failed stream and yields an empty string, the same as a witness
        // that was never contacted.
        std::ifstream in(s_server->witness_log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // One server for the whole suite; held by pointer so TearDownTestSuite can destroy it before
    // checking the ports.
    static inline std::unique_ptr<HostileServer> s_server;
    // A fresh local folder per test, where downloads land; failure tests check it stays empty.
    test_support::TempDir m_folder;
};

// Gives an empty vector for any result that is not a listing, so callers assert the alternative
// first.
std::vector<std::string> names(const RemoteResult& result)
{
    std::vector<std::string> out;
    if (auto listing = std::get_if<RemoteListing>(&result))
        for (const auto& entry : listing->entries)
            out.push_back(entry.name);
    return out;
}

// Used only in assertion messages; a failure is printed as its enum's integer value, and the one
// remaining alternative is a download.
std::string describe(const RemoteResult& result)
{
    if (auto failure = std::get_if<RemoteFailure>(&result))
        return "failure " + std::to_string(int(*failure));
    if (std::holds_alternative<RemoteListing>(result))
        return "listing of " + std::to_string(std::get<RemoteListing>(result).entries.size());
    if (auto done = std::get_if<RemoteDone>(&result))
        return "done: " + done->message;
    return "downloaded";
}

// --- listings ---

struct ListingCase {
    const char* scenario;
    // When present, a listing with exactly these names in order is expected; only when absent is
    // failure compared.
    std::optional<std::vector<std::string>> names; // none: the failure below
    RemoteFailure failure;
    // The sync state the run should record, or nullopt when nothing may be recorded.
    std::optional<SyncState> report;
};

// Lets the test framework print a case by its scenario instead of its raw bytes.
void PrintTo(const ListingCase& c, std::ostream* out)
{
    *out << c.scenario;
}

class HostileListing : public HostileServerTest, public ::testing::WithParamInterface<ListingCase> {};

// Browses the scenario and checks either the names or the failure kind, then the sync state the
// run left behind.
TEST_P(HostileListing, Table)
{
    const auto& c = GetParam();
    auto result = run(c.scenario, {"browse"});
    if (c.names) {
        ASSERT_TRUE(std::holds_alternative<RemoteListing>(result)) << c.scenario << ": " << describe(result);
        EXPECT_EQ(names(result), *c.names) << c.scenario;
    } else {
        ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << c.scenario << ": " << describe(result);
        EXPECT_EQ(std::get<RemoteFailure>(result), c.failure) << c.scenario;
    }
    EXPECT_EQ(recorded(c.scenario), c.report) << c.scenario;
}

// The expected listing for the size-limit scenarios that fit.
const std::vector<std::string> kBig{"big.txt"};

// For browsing, only 401 and 403 record a state; other status failures record nothing. A body at
// the size limit passes whether or not its length is declared, one past it is TooLarge, and
// nesting of 32 passes while 33 fails. The echo scenario's entry names describe the request the
// server received, so that case checks the method, depth, headers and body.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileListing,
    ::testing::Values(
        ListingCase{"echo",
                    std::vector<std::string>{"method=PROPFIND depth=1",
                                             "agent=Vask-Files/0.2 type=application/xml; charset=utf-8",
                                             "auth=Basic YWRhOnB3 body=ok"},
                    {},
                    SyncState::Ready},
        ListingCase{"status401", std::nullopt, RemoteFailure::SignInRequired, SyncState::SignInRequired},
        ListingCase{"status403", std::nullopt, RemoteFailure::SignInRequired, SyncState::SignInRequired},
        ListingCase{"status405", std::nullopt, RemoteFailure::Failed, std::nullopt},
        ListingCase{"status412", std::nullopt, RemoteFailure::Failed, std::nullopt},
        ListingCase{"status500", std::nullopt, RemoteFailure::Failed, std::nullopt},
        ListingCase{"exact", kBig, {}, SyncState::Ready},
        ListingCase{"exactundeclared", kBig, {}, SyncState::Ready},
        ListingCase{"over", std::nullopt, RemoteFailure::TooLarge, std::nullopt},
        ListingCase{"overundeclared", std::nullopt, RemoteFailure::TooLarge, std::nullopt},
        ListingCase{"declaredhuge", std::nullopt, RemoteFailure::TooLarge, std::nullopt},
        ListingCase{"nest32", std::vector<std::string>{"f"}, {}, SyncState::Ready},
        ListingCase{"nest33", std::nullopt, RemoteFailure::InvalidResponse, std::nullopt},
        ListingCase{"dtd", std::nullopt, RemoteFailure::InvalidResponse, std::nullopt},
        ListingCase{"hrefs", std::vector<std::string>{"kept.txt", "a%20b"}, {}, SyncState::Ready},
        ListingCase{"controlname", std::nullopt, RemoteFailure::InvalidResponse, std::nullopt},
        ListingCase{"propstat404", std::vector<std::string>{"plain.txt"}, {}, SyncState::Ready},
        ListingCase{"badutf8", std::nullopt, RemoteFailure::InvalidResponse, std::nullopt}),
    [](const auto& info) { return std::string(info.param.scenario); });

// An oversized listing is cut to its first 512 responses, in server order, rather than failing.
TEST_F(HostileServerTest, SixHundredResponsesGiveTheFirst512)
{
    auto result = run("many600", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteListing>(result)) << describe(result);
    auto listed = names(result);
    ASSERT_EQ(listed.size(), 512u);
    EXPECT_EQ(listed.front(), "f0");
    EXPECT_EQ(listed.back(), "f511");
}

// Size 5 comes from the successful propstat; the resourcetype inside the 404 propstat would make
// it a folder and is ignored.
TEST_F(HostileServerTest, PropstatNotFoundContributesNothing)
{
    auto result = run("propstat404", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteListing>(result));
    const auto& entry = std::get<RemoteListing>(result).entries.at(0);
    EXPECT_FALSE(entry.is_folder) << "the 404 propstat's resourcetype is not used";
    EXPECT_EQ(entry.size, 5u);
}

// Entries carry absolute URLs under the scenario folder, and a folder keeps its escape and gains a
// trailing slash; an href pointing at the witness port is dropped, never requested.
TEST_F(HostileServerTest, ListedUrlsAreAbsoluteOnTheSameOrigin)
{
    auto result = run("hrefs", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteListing>(result));
    const auto& entries = std::get<RemoteListing>(result).entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].url, base("hrefs") + "kept.txt");
    EXPECT_EQ(entries[0].size, 12u);
    EXPECT_EQ(entries[1].url, base("hrefs") + "a%20b/");
    EXPECT_TRUE(entries[1].is_folder);
    EXPECT_EQ(witness_log(), "") << "a listed link to another port is never fetched";
}

// --- redirects ---

TEST_F(HostileServerTest, RedirectsToAnotherOriginAreRefusedAndNeverFollowed)
{
    // Each redirect code is tried with every operation, including writes and a download, and each
    // must fail with RedirectRefused.
    for (std::string scenario : {"redirect301", "redirect302", "redirect307"}) {
        const std::string item = base(scenario) + "file.txt";
        const std::vector<std::vector<std::string>> operations = {{"browse"},
                                                                  {"create-folder", "new"},
                                                                  {"download", item},
                                                                  {"rename", item, "other.txt"},
                                                                  {"delete", item}};
        for (const auto& operation : operations) {
            auto result = run(scenario, operation);
            ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << scenario << " " << operation[0];
            EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::RedirectRefused)
                << scenario << " " << operation[0];
        }
        EXPECT_EQ(recorded(scenario), std::nullopt) << "a redirect is not reported";
    }
    EXPECT_EQ(witness_log(), "") << "the redirect target was contacted";
    // The download attempts must not have written any file.
    EXPECT_TRUE(fs::is_empty(m_folder.path()));
}

// --- status-only requests ---

struct StatusCase {
    const char* scenario;
    // The placeholder is needed because the item URL contains the port, which is known only at run
    // time.
    std::vector<std::string> operation; // "ITEM" stands for an item URL in the scenario's folder
    RemoteFailure failure;
    std::optional<SyncState> report;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.scenario << " " << c.operation[0];
}

class HostileStatus : public HostileServerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HostileStatus, Table)
{
    const auto& c = GetParam();
    // Copied because the parameter is const; the copy gets the placeholder replaced.
    auto operation = c.operation;
    for (auto& argument : operation)
        if (argument == "ITEM")
            argument = base(c.scenario) + "file.txt";
    auto result = run(c.scenario, operation);
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << describe(result);
    EXPECT_EQ(std::get<RemoteFailure>(result), c.failure);
    EXPECT_EQ(recorded(c.scenario), c.report);
    EXPECT_TRUE(fs::is_empty(m_folder.path())) << "a failed operation changes nothing locally";
}

// The same status behaves differently by operation: 405 and 500 record NeedsAttention here but
// nothing when browsing, and 412 on rename is Changed rather than Failed.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileStatus,
    ::testing::Values(
        StatusCase{
            "status401", {"create-folder", "x"}, RemoteFailure::SignInRequired, SyncState::SignInRequired},
        StatusCase{"status403", {"delete", "ITEM"}, RemoteFailure::SignInRequired, SyncState::SignInRequired},
        StatusCase{"status405", {"create-folder", "x"}, RemoteFailure::Failed, SyncState::NeedsAttention},
        StatusCase{"status412", {"rename", "ITEM", "b.txt"}, RemoteFailure::Changed, std::nullopt},
        StatusCase{"status500", {"delete", "ITEM"}, RemoteFailure::Failed, SyncState::NeedsAttention},
        StatusCase{
            "status401", {"download", "ITEM"}, RemoteFailure::SignInRequired, SyncState::SignInRequired},
        StatusCase{"status404", {"download", "ITEM"}, RemoteFailure::Failed, std::nullopt},
        StatusCase{"declaredhuge", {"download", "ITEM"}, RemoteFailure::TooLarge, std::nullopt}),
    [](const auto& info) {
        // A scenario repeats with different operations, so the name adds the operation's first six
        // characters and the index, e.g. "status401_create_0" and "status401_downlo_5".
        return std::string(info.param.scenario) + "_" + info.param.operation[0].substr(0, 6) + "_" +
               std::to_string(info.index);
    });

TEST_F(HostileServerTest, SuccessfulOperationsReportAndAnswer)
{
    // All four operations run in order against one scenario; each result is taken with std::get,
    // which throws if the run returned anything other than the expected alternative.
    const std::string item = base("files") + "Report.pdf";
    auto created = run("files", {"create-folder", "New Folder"});
    EXPECT_EQ(std::get<RemoteDone>(created).message, "Created remote folder");
    EXPECT_EQ(std::get<RemoteDone>(run("files", {"rename", item, "Other.pdf"})).message,
              "Renamed remote file");
    EXPECT_EQ(std::get<RemoteDone>(run("files", {"delete", item})).message, "Deleted remote file");
    auto downloaded = run("files", {"download", item});
    ASSERT_TRUE(std::holds_alternative<RemoteDownloaded>(downloaded)) << describe(downloaded);
    // The file is saved under the last segment of its URL inside the test's local folder.
    EXPECT_EQ(std::get<RemoteDownloaded>(downloaded).path, m_folder / "Report.pdf");
    EXPECT_EQ(recorded("files"), SyncState::Ready);
    // The same download again: fetched, nothing written, Changed.
    auto again = run("files", {"download", item});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(again));
    EXPECT_EQ(std::get<RemoteFailure>(again), RemoteFailure::Changed);
}

// --- servers that never answer (a short timeout, injected for these tests only) ---

class ShortTimeout {
  public:
    ShortTimeout() { vask_net::http::testing::set_timeout_override(1500ms); }
    ~ShortTimeout() { vask_net::http::testing::set_timeout_override(std::nullopt); }
};

TEST_F(HostileServerTest, AServerThatNeverAnswersIsOffline)
{
    ShortTimeout timeout;
    auto started = std::chrono::steady_clock::now();
    auto result = run("silent", {"browse"});
    // The 10-second bound shows the shortened timeout was applied rather than the default.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << describe(result);
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::Offline);
    EXPECT_EQ(recorded("silent"), SyncState::Offline);
}

// A stalled body ends as Offline like a silent server, but unlike that case it leaves no recorded
// state.
TEST_F(HostileServerTest, ABodyThatStopsIsOfflineWithoutAReport)
{
    ShortTimeout timeout;
    auto result = run("stall", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << describe(result);
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::Offline);
    EXPECT_EQ(recorded("stall"), std::nullopt);
}

TEST_F(HostileServerTest, ADeclaredLengthAboveTheCapIsRefusedBeforeReading)
{
    // The server sends a few bytes and then waits forever: only refusing on the header ends this
    // quickly, well before the 20-second timeout.
    auto started = std::chrono::steady_clock::now();
    auto result = run("declaredhuge", {"browse"});
    // 5 seconds is far below the time the stalled body would otherwise hold the client.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::TooLarge);
}

TEST_F(HostileServerTest, AnUntrustedCertificateIsOffline)
{
    // For this test's scope, SSL_CERT_FILE no longer points at the suite's CA, so the server's
    // certificate is not trusted; that failure is classified as Offline.
    test_support::ScopedEnv no_test_ca("SSL_CERT_FILE", std::nullopt);
    auto result = run("echo", {"browse"});
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result)) << describe(result);
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::Offline);
}

} // namespace
