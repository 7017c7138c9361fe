/*
 * Tests three things: the remote context built from a stored account, the job worker's refusals
 * before any request, and how downloads are saved. RemoteContextTest stores accounts in a
 * temporary config root through add(). open_remote_context then returns either the base URL,
 * origin, user, secret and HTTP client settings, or a RemoteFailure, and tables list the refusals.
 * WorkerDispatch points its account at an unreachable port, so any arguments that pass the checks
 * end as Offline. SaveDownload calls save_download directly on a temporary folder and checks both
 * the result and every name left in it.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/base/testing/printable.hpp"
#include <sys/stat.h>

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/secret_vault.hpp"
#include "remote/remote_context.hpp"
#include "remote/remote_job.hpp"
#include "support/temp_dir.hpp"

namespace {

using vask_base::testing::printable;

using namespace file_explorer;
namespace fs = std::filesystem;

class RemoteContextTest : public ::testing::Test {
  protected:
    // m_dir is declared before m_root, so it is built first and its path is ready here; swapping
    // the two fields would read an unbuilt TempDir.
    RemoteContextTest() : m_root{m_dir / "config", m_dir / "state"} {}

    // Stores one account; `settings` are (key, text) pairs, `use_files` an optional boolean.
    void add(const std::string& id, const std::string& kind, std::optional<std::string> url,
             std::optional<std::string> user, bool enabled = true,
             std::optional<bool> use_files = std::nullopt, std::optional<std::string> secret = "pw")
    {
        // Each call reloads the store and saves it again, so several add() calls in one test all
        // persist.
        auto store = accounts::AccountStore::load(m_root);
        ASSERT_TRUE(store);
        // The display name is the id, and enabled is stored as given so disabled accounts can be
        // tested.
        accounts::AccountRecord record{.id = id, .kind = kind, .display_name = id, .enabled = enabled};
        if (url)
            record.set_text_setting("server_url", *url);
        if (user)
            record.set_text_setting("username", *user);
        // use_files is stored as a JSON boolean only when given; leaving it out tests the missing
        // setting.
        if (use_files)
            record.settings.push_back(
                {"use_files",
                 vask_base::json::Value{.kind = vask_base::json::Value::Kind::Bool, .boolean = *use_files}});
        ASSERT_TRUE(store->add(record));
        ASSERT_TRUE(store->save());
        // A null secret stores nothing in the vault, which open_remote_context reports as
        // SignInRequired.
        if (secret) {
            ASSERT_TRUE(accounts::vault::SecretVault::open(m_root)->set(id, *secret));
        }
    }

    test_support::TempDir m_dir;
    accounts::ConfigRoot m_root;
};

TEST_F(RemoteContextTest, OpensAWebdavAccount)
{
    add("w", "webdav", "https://dav.example.com/files", "ada");
    auto context = open_remote_context("w", m_root);
    ASSERT_TRUE(context) << int(context.error());
    EXPECT_EQ(context->base.href(), "https://dav.example.com/files/") << "the base ends in /";
    // The origin is scheme, host and any port, with no path and no trailing slash.
    EXPECT_EQ(context->origin, "https://dav.example.com");
    EXPECT_EQ(context->user, "ada");
    EXPECT_EQ(context->secret, "pw");
    EXPECT_EQ(context->client.timeout(), std::chrono::seconds(20));
    EXPECT_EQ(context->client.connect_timeout(), std::chrono::seconds(8));
    EXPECT_EQ(context->client.user_agent(), "Vask-Files/0.2");
}

TEST_F(RemoteContextTest, WebdavUserNameIsOptional)
{
    add("w", "webdav", "https://dav.example.com:8443/", std::nullopt);
    auto context = open_remote_context("w", m_root);
    ASSERT_TRUE(context);
    // A missing username gives an empty user for WebDAV, while Nextcloud refuses it.
    EXPECT_EQ(context->user, "");
    EXPECT_EQ(context->origin, "https://dav.example.com:8443");
}

TEST_F(RemoteContextTest, NextcloudListsTheUsersFiles)
{
    add("n", "nextcloud", "https://cloud.example.com", "demo");
    auto context = open_remote_context("n", m_root);
    ASSERT_TRUE(context);
    // For Nextcloud the base is the server URL with remote.php/dav/files/ and the user name
    // appended.
    EXPECT_EQ(context->base.href(), "https://cloud.example.com/remote.php/dav/files/demo/");
}

TEST_F(RemoteContextTest, NextcloudUserNameIsOneEscapedSegment)
{
    add("n", "nextcloud", "https://cloud.example.com/nc/", "a b/c");
    auto context = open_remote_context("n", m_root);
    ASSERT_TRUE(context);
    // The server path /nc/ is kept, and the space and slash in "a b/c" are escaped so the user
    // name stays one path segment.
    EXPECT_EQ(context->base.href(), "https://cloud.example.com/nc/remote.php/dav/files/a%20b%2Fc/");
}

// One stored account that open_remote_context must refuse, and the failure it must give.
struct RefusalCase {
    const char* name;
    const char* kind;
    std::optional<std::string> url;
    std::optional<std::string> user;
    bool enabled;
    std::optional<bool> use_files;
    std::optional<std::string> secret;
    RemoteFailure failure;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << printable(c.name);
}

class ContextRefusals : public RemoteContextTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ContextRefusals, Table)
{
    const auto& c = GetParam();
    // Every case uses id a in a fresh fixture, so no case sees another's account.
    add("a", c.kind, c.url, c.user, c.enabled, c.use_files, c.secret);
    auto context = open_remote_context("a", m_root);
    ASSERT_FALSE(context) << c.name;
    EXPECT_EQ(context.error(), c.failure) << c.name;
}

const std::string kGood = "https://dav.example.com/";

// AccountUnavailable is for accounts not offered at all: another kind, Nextcloud with use_files
// false, or disabled. NeedsAttention is for bad settings, even on a disabled account, so the URL
// check comes before the enabled check. SignInRequired is for a missing or empty secret.
INSTANTIATE_TEST_SUITE_P(
    Table, ContextRefusals,
    ::testing::Values(
        RefusalCase{"other kind", "ftp", kGood, "u", true, {}, "pw", RemoteFailure::AccountUnavailable},
        RefusalCase{"nextcloud files off", "nextcloud", kGood, "u", true, false, "pw",
                    RemoteFailure::AccountUnavailable},
        RefusalCase{"disabled", "webdav", kGood, "u", false, {}, "pw", RemoteFailure::AccountUnavailable},
        RefusalCase{"disabled with a bad URL",
                    "webdav",
                    "http://x/",
                    "u",
                    false,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{
            "no server URL", "webdav", std::nullopt, "u", true, {}, "pw", RemoteFailure::NeedsAttention},
        RefusalCase{
            "http", "webdav", "http://dav.example.com/", "u", true, {}, "pw", RemoteFailure::NeedsAttention},
        RefusalCase{"user in URL",
                    "webdav",
                    "https://ada@dav.example.com/",
                    "u",
                    true,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{"query",
                    "webdav",
                    "https://dav.example.com/?x",
                    "u",
                    true,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{"fragment",
                    "webdav",
                    "https://dav.example.com/#x",
                    "u",
                    true,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{"relative", "webdav", "/dav/", "u", true, {}, "pw", RemoteFailure::NeedsAttention},
        RefusalCase{"not a URL", "webdav", "https://", "u", true, {}, "pw", RemoteFailure::NeedsAttention},
        RefusalCase{"nextcloud without user",
                    "nextcloud",
                    kGood,
                    std::nullopt,
                    true,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{
            "nextcloud empty user", "nextcloud", kGood, "", true, {}, "pw", RemoteFailure::NeedsAttention},
        RefusalCase{"nextcloud user of 257 bytes",
                    "nextcloud",
                    kGood,
                    std::string(257, 'u'),
                    true,
                    {},
                    "pw",
                    RemoteFailure::NeedsAttention},
        RefusalCase{"no secret", "webdav", kGood, "u", true, {}, std::nullopt, RemoteFailure::SignInRequired},
        RefusalCase{"empty secret", "webdav", kGood, "u", true, {}, "", RemoteFailure::SignInRequired}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in test names, so every other
        // character becomes an underscore: "no server URL" gives no_server_URL. Two names that map
        // to the same text would clash.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(RemoteContextTest, MissingAccountIsUnavailable)
{
    // An id with no stored record is AccountUnavailable, like a disabled account.
    auto context = open_remote_context("nobody", m_root);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), RemoteFailure::AccountUnavailable);
}

TEST_F(RemoteContextTest, NextcloudWithFilesMissingOrOnIsOpened)
{
    // Only an explicit false turns Nextcloud files off; true and a missing setting are both
    // opened.
    add("on", "nextcloud", kGood, "u", true, true);
    add("unset", "nextcloud", kGood, "u", true, std::nullopt);
    EXPECT_TRUE(open_remote_context("on", m_root));
    EXPECT_TRUE(open_remote_context("unset", m_root));
}

TEST_F(RemoteContextTest, ASecretOthersCanReadIsSignInRequired)
{
    add("w", "webdav", kGood, "u");
    auto vault = accounts::vault::SecretVault::open(m_root);
    // 0644 lets group and others read the secret file, and the context then refuses the secret
    // instead of using it.
    ASSERT_EQ(::chmod(vault->secret_file("w").c_str(), 0644), 0);
    auto context = open_remote_context("w", m_root);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), RemoteFailure::SignInRequired);
}

// --- the worker's dispatch, before anything is sent ---

struct DispatchCase {
    // As the worker receives them: command, account id, then the command's own arguments.
    std::vector<std::string> arguments;
    RemoteFailure failure;
};

// Prints the command and argument count, such as rename/4, or (none)/0 when there are no
// arguments.
void PrintTo(const DispatchCase& c, std::ostream* out)
{
    *out << printable(c.arguments.empty() ? std::string("(none)") : c.arguments[0]) << "/"
         << c.arguments.size();
}

class WorkerDispatch : public RemoteContextTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(WorkerDispatch, RefusesBeforeSending)
{
    // The server is unreachable: any request sent would end as Offline.
    add("w", "webdav", "https://127.0.0.1:1/dav/", "u");
    // The arguments already carry the id w, as run_remote_job receives them.
    RemoteJob job{.account_id = "w", .arguments = GetParam().arguments, .local_folder = m_dir.path()};
    auto result = run_remote_job(job, m_root);
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result));
    EXPECT_EQ(std::get<RemoteFailure>(result), GetParam().failure);
}

// NeedsAttention comes before anything is sent for each of these: no arguments, the list command,
// missing operands, absolute or .. paths, URLs outside the account's base, and rename targets with
// a slash or "..". An extra browse argument passes the checks, so that request is sent and fails
// as Offline.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkerDispatch,
    ::testing::Values(
        DispatchCase{{}, RemoteFailure::NeedsAttention},
        DispatchCase{{"list", "w"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"create-folder", "w"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"create-folder", "w", "/abs"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"create-folder", "w", "a/../b"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"download", "w"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"download", "w", "https://evil.example.com/dav/a"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"delete", "w"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"delete", "w", "https://127.0.0.1:1/other/a"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"rename", "w", "https://127.0.0.1:1/dav/a"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"rename", "w", "https://127.0.0.1:1/dav/a", "x/y"}, RemoteFailure::NeedsAttention},
        DispatchCase{{"rename", "w", "https://127.0.0.1:1/dav/a", ".."}, RemoteFailure::NeedsAttention},
        DispatchCase{{"browse", "w", "extra"}, RemoteFailure::Offline}));

TEST_F(RemoteContextTest, WorkerOpensTheContextFirst)
{
    // Both the account and the command are bad; AccountUnavailable shows that the account is
    // opened before the arguments are read.
    RemoteJob job{.account_id = "missing", .arguments = {"bogus"}, .local_folder = m_dir.path()};
    auto result = run_remote_job(job, m_root);
    ASSERT_TRUE(std::holds_alternative<RemoteFailure>(result));
    EXPECT_EQ(std::get<RemoteFailure>(result), RemoteFailure::AccountUnavailable);
}

// --- saving a download ---

class SaveDownload : public ::testing::Test {
  protected:
    // The names in the folder, staging included.
    std::vector<std::string> listed() const
    {
        // Reading the directory itself includes any staging file left behind; sorting makes the
        // comparison independent of directory order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    test_support::TempDir m_dir;
};

TEST_F(SaveDownload, WritesTheFileUnderTheUrlsLastPiece)
{
    // The file name is the URL's last path piece, still escaped.
    auto saved = save_download(m_dir.path(), "https://h/dav/a%20b.txt", "hello");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, m_dir / "a%20b.txt") << "escapes stay as written";
    EXPECT_EQ(listed(), std::vector<std::string>{"a%20b.txt"}) << "no staging is left";
    std::ifstream in(*saved);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "hello");
}

TEST_F(SaveDownload, AnExistingTargetIsChanged)
{
    // A file already at the target is never replaced: the save fails as Changed, the old bytes
    // stay and no staging file is left.
    m_dir.write("Report.pdf", "mine");
    auto saved = save_download(m_dir.path(), "https://h/dav/Report.pdf", "theirs");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), RemoteFailure::Changed);
    std::ifstream in(m_dir / "Report.pdf");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "mine");
    EXPECT_EQ(listed(), std::vector<std::string>{"Report.pdf"});
}

TEST_F(SaveDownload, ADanglingLinkIsChangedAndNotFollowed)
{
    // The link points to a path that doesn't exist, so fs::exists on it is false; the save must
    // still count it as taken.
    fs::create_symlink(m_dir / "elsewhere", m_dir / "x.txt");
    auto saved = save_download(m_dir.path(), "https://h/dav/x.txt", "data");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), RemoteFailure::Changed);
    // elsewhere was not created, so the link was not followed.
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
}

TEST_F(SaveDownload, AFolderUrlIsInvalid)
{
    // A URL ending in a slash has no last piece to name a file.
    auto saved = save_download(m_dir.path(), "https://h/dav/folder/", "data");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), RemoteFailure::InvalidResponse);
}

TEST_F(SaveDownload, DotNamesAreNeverWritten)
{
    // Both . and .. are refused as Changed instead of being written.
    for (const char* url : {"https://h/dav/.", "https://h/dav/.."}) {
        auto saved = save_download(m_dir.path(), url, "data");
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), RemoteFailure::Changed);
    }
}

TEST_F(SaveDownload, AMissingFolderFails)
{
    // A missing target folder is a plain Failed, not Changed.
    auto saved = save_download(m_dir / "gone", "https://h/dav/x", "data");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), RemoteFailure::Failed);
}

} // namespace
