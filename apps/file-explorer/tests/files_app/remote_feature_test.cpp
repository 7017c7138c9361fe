/*
 * Drives the window's remote-account feature end to end with no server: the fixture points the
 * config and state homes at the test directory, writes a WebDAV account into the account store,
 * starts the window and replaces the feature's runner with `answer`, which each test reassigns to
 * script the results of the jobs it expects. Operations are "files.remote-dav" invocations that
 * come back Pending while the runner works on another thread (a blocked runner does not block
 * `invoke`), and `dav` polls `take_completion` for the outcome. Later tests reach the same
 * operations through the sidebar, sheet lines and their menus by keys and pointer, and check the
 * job arguments the runner saw, the notices, the sheets and the sidebar's status.
 */
#include <functional>

#include <gtest/gtest.h>

#include <future>

#include "files_app/explorer_fixture.hpp"
#include "platform/accounts/account_store.hpp"
#include "platform/accounts/sync_status.hpp"
#include "remote/remote_feature.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_actions::Invocation;
using vask_actions::InvocationStatus;
using vask_actions::OperationType;

// Wraps text in a json value of kind String, the form account settings are stored in.
vask_base::json::Value text_value(std::string s)
{
    vask_base::json::Value v;
    v.kind = vask_base::json::Value::Kind::String;
    v.text = std::move(s);
    return v;
}

struct RemoteAccounts : ExplorerWindow {
    // The config and state homes point inside the test directory, so the account store and the
    // status store the feature reads are the ones this fixture writes.
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test_support::ScopedEnv state{"XDG_STATE_HOME", (dir / "state").string()};
    std::vector<RemoteJob> jobs;
    // The default answer reports a finished delete; tests assign their own before the operation
    // they check, and the runner installed in SetUp calls through this member, so a new assignment
    // applies to the next job.
    std::function<RemoteResult(const RemoteJob&)> answer = [](const RemoteJob&) { return RemoteResult(RemoteDone{"Deleted remote file"}); };
    // Each invocation gets its own first id byte, so completions of earlier invocations are not
    // taken for later ones.
    std::uint8_t next_id = 1;

    void add_account(std::string id, std::string name, bool enabled = true)
    {
        // The store is loaded from the config root, the record appended and the store saved; an
        // ASSERT failing in this void helper ends only the helper, and the test goes on.
        auto root = accounts::config_root();
        ASSERT_TRUE(root);
        auto store = accounts::AccountStore::load(*root);
        ASSERT_TRUE(store) << store.error().text;
        accounts::AccountRecord record;
        record.id = std::move(id);
        record.kind = "webdav";
        record.display_name = std::move(name);
        record.enabled = enabled;
        record.settings.push_back({"server_url", text_value("https://dav.example.org/files/")});
        ASSERT_TRUE(store->add(std::move(record)));
        ASSERT_TRUE(store->save());
    }

    void SetUp() override
    {
        // The account is written before `start`, so the window starts with it.
        add_account("work", "Work");
        start();
        explorer->feature<remote::Feature>().use_runner([this](const RemoteJob& job) {
            return answer(job);
        });
    }

    // Invokes "files.remote-dav" and, when it is pending, waits for its completion.
    std::pair<InvocationStatus, std::string> dav(nlohmann::json payload, bool wait = true)
    {
        Invocation invocation{OperationType::Effect, "files.remote-dav", std::move(payload)};
        invocation.id[0] = next_id++;
        auto outcome = explorer->invoke(invocation);
        // An outcome that is not Pending, or a call told not to wait, is returned as is.
        if (outcome.status != InvocationStatus::Pending || !wait)
            return {outcome.status, outcome.text};
        // Up to 5000 polls 2 ms apart, about ten seconds, before the test gives up.
        for (int i = 0; i < 5000; ++i) {
            if (auto done = explorer->take_completion(invocation.id)) {
                paint();
                // A finished operation is mapped to Handled or Failed, so callers compare it the
                // same way as an outcome that came back at once; the paint before it applies the
                // result to the notice and sheet.
                return {done->succeeded ? InvocationStatus::Handled : InvocationStatus::Failed, done->text};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the remote operation never completed";
        return {outcome.status, outcome.text};
    }

    // Labels of all resources of one kind, in the order the explorer lists them.
    std::vector<std::string> kinds_of(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const auto& r : explorer->resources())
            if (r.kind == kind)
                out.push_back(r.label);
        return out;
    }
};

RemoteResult listing_of(std::vector<std::string> names)
{
    RemoteListing listing;
    for (auto& name : names)
        listing.entries.push_back(RemoteEntry{name, 3, std::nullopt, std::nullopt,
                                              "https://dav.example.org/files/" + name, name.ends_with("/")});
    return listing;
}

// A browse job lists into a sheet titled with the account name and publishes one entry resource
// per item; only a URL from the current listing may be acted on, and a delete drops the listing
// until the next browse.
TEST_F(RemoteAccounts, BrowseListsIntoASheetAndEntryActionsFollowTheListing)
{
    EXPECT_EQ(kinds_of("files.remote-account"), std::vector<std::string>{"Work"});
    EXPECT_TRUE(kinds_of("files.remote-entry").empty());
    answer = [](const RemoteJob& job) {
        EXPECT_EQ(job.arguments, (std::vector<std::string>{"browse", "work"}));
        return listing_of({"a.txt", "b.txt"});
    };
    EXPECT_EQ(dav({"browse", "work"}).first, InvocationStatus::Handled);
    EXPECT_EQ(explorer->notice(), "Loaded 2 remote item(s)");
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, "Work files");
    EXPECT_EQ(explorer->sheet()->lines, (std::vector<std::string>{"File · a.txt", "File · b.txt"}));
    EXPECT_EQ(kinds_of("files.remote-entry"), (std::vector<std::string>{"a.txt", "b.txt"}));

    // Only a listed URL may be acted on; after a delete the listing is gone until the next one.
    EXPECT_EQ(dav({"download", "work", "https://dav.example.org/files/zzz"}),
              std::pair(InvocationStatus::Failed, std::string("remote file is no longer available")));
    answer = [](const RemoteJob&) { return RemoteResult(RemoteDone{"Deleted remote file"}); };
    EXPECT_EQ(dav({"delete", "work", "https://dav.example.org/files/a.txt"}).first, InvocationStatus::Handled);
    EXPECT_EQ(explorer->notice(), "Deleted remote file");
    EXPECT_TRUE(kinds_of("files.remote-entry").empty());
    // The listing was dropped by the first delete, so the same URL is refused now.
    EXPECT_EQ(dav({"delete", "work", "https://dav.example.org/files/a.txt"}).second, "remote file is no longer available");
}

// Malformed payloads are refused with texts that name what is wrong, a non-effect invocation is
// refused too, and a runner failure becomes both the outcome's text and the notice.
TEST_F(RemoteAccounts, AdmissionRefusesInOrderAndFailuresAnswerWithTheirText)
{
    const std::pair<nlohmann::json, std::string> refused[] = {
        {nlohmann::json::array(), "missing remote DAV operation"},
        {{"browse"}, "missing remote account id"},
        {{"browse", "nobody"}, "remote account is no longer available"},
        {{"browse", "work", "extra"}, "invalid remote file operation"},
        {{"format", "work"}, "invalid remote file operation"},
        {{"browse", 3}, "remote file operation payload must be an array of texts"},
    };
    for (const auto& [payload, text] : refused)
        EXPECT_EQ(dav(payload), std::pair(InvocationStatus::Failed, text)) << payload.dump();
    // Same valid payload, but as a Navigation operation, which is refused because remote
    // operations must be effects.
    EXPECT_EQ(explorer->invoke(Invocation{OperationType::Navigation, "files.remote-dav", {"browse", "work"}}).text,
              "remote file operations must be effect actions");

    answer = [](const RemoteJob&) { return RemoteResult(RemoteFailure::SignInRequired); };
    EXPECT_EQ(dav({"browse", "work"}),
              std::pair(InvocationStatus::Failed, std::string("Sign in again in Settings before opening remote files")));
    EXPECT_EQ(explorer->notice(), "Sign in again in Settings before opening remote files");
}

// While one operation runs, a second is refused; the runner blocks on a shared future so the first
// stays Pending until the test releases it.
TEST_F(RemoteAccounts, OneOperationAtATime)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    answer = [released](const RemoteJob&) {
        released.wait();
        return listing_of({});
    };
    auto first = dav({"browse", "work"}, false);
    EXPECT_EQ(first.first, InvocationStatus::Pending);
    EXPECT_EQ(explorer->notice(), "Running remote file operation…");
    EXPECT_EQ(dav({"browse", "work"}, false).second, "another file operation is still running");
    release.set_value();
    // Polls at 2 ms, up to 5000 times, until the feature stops running; painting lets the finished
    // result reach the window.
    for (int i = 0; i < 5000 && explorer->feature<remote::Feature>().running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        paint();
    }
    EXPECT_FALSE(explorer->feature<remote::Feature>().running());
    ASSERT_TRUE(explorer->sheet());
    // An empty listing shows a single line saying the folder is empty.
    EXPECT_EQ(explorer->sheet()->lines, std::vector<std::string>{"This remote folder is empty."});
}

// Account actions open sheets by account id and refuse a payload without one; a disabled account's
// browse is refused and its published browse action carries the reason "account_disabled".
TEST_F(RemoteAccounts, SheetsAndDisabledAccounts)
{
    EXPECT_EQ(explorer->invoke(Invocation{OperationType::Navigation, "files.remote-account", {"reauthenticate", "work"}}).status,
              InvocationStatus::Handled);
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, "Sign in again: Work");
    EXPECT_EQ(explorer->sheet()->lines.size(), 4u);
    EXPECT_EQ(explorer->sheet()->lines[1], "Status: Not checked yet");
    EXPECT_EQ(explorer->invoke(Invocation{OperationType::Navigation, "files.remote-account", {"details"}}).text,
              "missing remote account id");

    // The disabled account is added after start and still shows up in the resources and is known
    // to the feature.
    add_account("old", "Old", false);
    EXPECT_EQ(dav({"browse", "old"}).second, "remote account is disabled");
    for (const auto& r : explorer->resources())
        if (r.label == "Old") {
            ASSERT_TRUE(r.find_action("browse"));
            EXPECT_FALSE(r.find_action("browse")->is_available());
            EXPECT_EQ(r.find_action("browse")->contract()->unavailable->reason_code, "account_disabled");
        }
}

// Adds a wait for a running operation to the account fixture, for tests that start operations
// through keys and pointer instead of `dav`.
struct RemoteWindow : RemoteAccounts {
    // Paints until the running remote operation has been applied.
    void wait_for_remote()
    {
        // Same bound as elsewhere: about ten seconds of 2 ms waits with a paint after each.
        for (int i = 0; i < 5000 && explorer->feature<remote::Feature>().running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            paint();
        }
        EXPECT_FALSE(explorer->feature<remote::Feature>().running());
    }
};

// The sidebar lists the one account as a remote place with its status and an accessible
// description; after the sidebar gets the keys, End reaches the account's row and Enter browses it
// without changing the current folder.
TEST_F(RemoteWindow, TheSidebarOffersTheAccountsAndEnterBrowses)
{
    auto* sidebar = explorer->sidebar();
    ASSERT_TRUE(sidebar);
    ASSERT_EQ(sidebar->remote_places().size(), 1u);
    EXPECT_EQ(sidebar->remote_places()[0].label, "Work");
    EXPECT_EQ(sidebar->remote_places()[0].status, "Not checked yet");
    auto node = sidebar->accessibility();
    ASSERT_TRUE(node);
    ASSERT_FALSE(node->children.empty());
    EXPECT_EQ(node->children.back().name, "Work");
    EXPECT_EQ(node->children.back().description, "Remote account, WebDAV · dav.example.org, Not checked yet");

    std::vector<std::vector<std::string>> jobs_seen;
    answer = [&](const RemoteJob& job) {
        jobs_seen.push_back(job.arguments);
        return listing_of({"a.txt"});
    };
    // A press on the sidebar's empty part gives it the keys; the account is its last row.
    const vask_ui::Point below{sidebar->bounds().x + 40, sidebar->bounds().bottom() - 20};
    send(vask_ui::PointerPress{below, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerRelease{below, vask_ui::MouseButton::Primary});
    key(vask_ui::Key::End);
    key(vask_ui::Key::Enter);
    wait_for_remote();
    EXPECT_EQ(jobs_seen, (std::vector<std::vector<std::string>>{{"browse", "work"}}));
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, "Work files");
    EXPECT_EQ(explorer->current_path(), root);
}

// A right-click on the sidebar's last row, the account, opens a menu with the account's four
// actions.
TEST_F(RemoteWindow, AnAccountRowsMenuOffersItsActions)
{
    auto* sidebar = explorer->sidebar();
    ASSERT_TRUE(sidebar);
    // 30 px right and 10 px down from the row's top-left corner, a point inside the row.
    right_click(vask_ui::Point{sidebar->row_rect(sidebar->place_count() - 1).x + 30,
                               sidebar->row_rect(sidebar->place_count() - 1).y + 10});
    ASSERT_TRUE(explorer->main_menu().is_open());
    std::vector<std::string> labels;
    for (const auto& entry : explorer->main_menu_entries())
        if (!entry.is_separator())
            labels.push_back(entry.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Browse remote files", "Create remote folder", "Show connection details",
                                                "How to sign in again"}));
}

// Down picks the second listing line (b.txt), Enter opens its menu, and Home then Enter runs the
// first entry, which downloads that line's URL into the current folder and closes the sheet.
TEST_F(RemoteWindow, AListingLinesMenuDownloadsThatEntry)
{
    answer = [](const RemoteJob&) { return listing_of({"a.txt", "b.txt"}); };
    ASSERT_EQ(dav({"browse", "work"}).first, InvocationStatus::Handled);
    ASSERT_TRUE(explorer->sheet());
    ASSERT_EQ(explorer->sheet()->line_menus.size(), 2u);

    std::vector<std::vector<std::string>> jobs_seen;
    answer = [&](const RemoteJob& job) {
        jobs_seen.push_back(job.arguments);
        return RemoteResult(RemoteDownloaded{root / "b.txt"});
    };
    key(vask_ui::Key::Down);
    EXPECT_EQ(explorer->sheet()->picked, 1u);
    key(vask_ui::Key::Enter);
    ASSERT_TRUE(explorer->main_menu().is_open());
    EXPECT_EQ(explorer->main_menu_entries()[0].label, "Download to this folder");
    key(vask_ui::Key::Home);
    key(vask_ui::Key::Enter);
    wait_for_remote();
    EXPECT_EQ(jobs_seen, (std::vector<std::vector<std::string>>{{"download", "work", "https://dav.example.org/files/b.txt"}}));
    EXPECT_EQ(explorer->notice(), "Downloaded to " + (root / "b.txt").string());
    EXPECT_FALSE(explorer->sheet());
}

// Enter opens the only line's menu, End picks its last entry and Enter on it opens a destructive
// confirmation without starting a job; Enter again confirms and the delete runs.
TEST_F(RemoteWindow, DeletingFromTheListingAsksFirst)
{
    answer = [](const RemoteJob&) { return listing_of({"a.txt"}); };
    ASSERT_EQ(dav({"browse", "work"}).first, InvocationStatus::Handled);
    key(vask_ui::Key::Enter);
    key(vask_ui::Key::End);
    key(vask_ui::Key::Enter);
    ASSERT_TRUE(explorer->sheet());
    ASSERT_TRUE(explorer->sheet()->confirmation);
    EXPECT_TRUE(explorer->sheet()->confirmation->destructive);
    EXPECT_FALSE(explorer->feature<remote::Feature>().running());

    std::vector<std::vector<std::string>> jobs_seen;
    answer = [&](const RemoteJob& job) {
        jobs_seen.push_back(job.arguments);
        return RemoteResult(RemoteDone{"Deleted remote file"});
    };
    key(vask_ui::Key::Enter);
    wait_for_remote();
    EXPECT_EQ(jobs_seen, (std::vector<std::vector<std::string>>{{"delete", "work", "https://dav.example.org/files/a.txt"}}));
    EXPECT_EQ(explorer->notice(), "Deleted remote file");
}

// A failed sign-in reported by an operation changes the account's sidebar status from "Not checked
// yet" to "Sign-in required" once the window repaints.
TEST_F(RemoteWindow, TheSidebarShowsTheHealthAnOperationReported)
{
    // As the real client does: the request's outcome goes to the status store, then the result
    // comes back.
    answer = [](const RemoteJob& job) {
        auto root = accounts::config_root();
        EXPECT_TRUE(root && accounts::status::AccountSyncReporter(job.account_id, *root).needs_authentication());
        return RemoteResult(RemoteFailure::SignInRequired);
    };
    ASSERT_EQ(explorer->sidebar()->remote_places()[0].status, "Not checked yet");
    dav({"browse", "work"});
    // The extra paint lets the sidebar pick up the status the operation left.
    paint();
    ASSERT_TRUE(explorer->sidebar());
    EXPECT_EQ(explorer->sidebar()->remote_places()[0].status, "Sign-in required");
}

// The second entry of a line's menu opens a sheet with a focused field named "New name", filled
// with the current name; Escape closes it without a job, and a new name committed and confirmed
// runs a rename of that URL.
TEST_F(RemoteWindow, RenamingFromTheListingAsksForTheNewName)
{
    answer = [](const RemoteJob&) { return listing_of({"a.txt"}); };
    ASSERT_EQ(dav({"browse", "work"}).first, InvocationStatus::Handled);
    key(vask_ui::Key::Enter);
    ASSERT_TRUE(explorer->main_menu().is_open());
    ASSERT_EQ(explorer->main_menu_entries()[1].label, "Rename…");
    key(vask_ui::Key::Home);
    key(vask_ui::Key::Down);
    key(vask_ui::Key::Enter);
    ASSERT_TRUE(explorer->sheet());
    ASSERT_TRUE(explorer->sheet()->field);
    EXPECT_EQ(explorer->sheet_field().text(), "a.txt");
    EXPECT_TRUE(explorer->sheet_field().is_focused());
    auto tree = explorer->accessibility();
    ASSERT_TRUE(tree);
    bool labelled = false;
    // Walks the whole tree, looking for a node that is both named "New name" and focused.
    std::function<void(const vask_ui::a11y::AccessNode&)> find = [&](const vask_ui::a11y::AccessNode& n) {
        labelled |= n.name == "New name" && n.focused;
        for (const auto& c : n.children)
            find(c);
    };
    find(*tree);
    EXPECT_TRUE(labelled) << "the field is named and has the focus";

    std::vector<std::vector<std::string>> jobs_seen;
    answer = [&](const RemoteJob& job) {
        jobs_seen.push_back(job.arguments);
        // Browse and rename both run in this part, so the answer picks its result by the job's
        // first argument.
        return job.arguments[0] == "browse" ? listing_of({"a.txt"}) : RemoteResult(RemoteDone{"Renamed remote file"});
    };
    // Escape leaves without renaming; asking again starts from the current name.
    key(vask_ui::Key::Escape);
    EXPECT_FALSE(explorer->sheet());
    ASSERT_EQ(dav({"browse", "work"}).first, InvocationStatus::Handled);
    EXPECT_EQ(jobs_seen, (std::vector<std::vector<std::string>>{{"browse", "work"}})) << "Escape renamed nothing";
    jobs_seen.clear();
    key(vask_ui::Key::Enter);
    key(vask_ui::Key::Home);
    key(vask_ui::Key::Down);
    key(vask_ui::Key::Enter);
    ASSERT_TRUE(explorer->sheet() && explorer->sheet()->field);
    // The name starts selected, so typing replaces it.
    send(vask_ui::TextCommit{"notes.md"});
    key(vask_ui::Key::Enter);
    wait_for_remote();
    EXPECT_EQ(jobs_seen,
              (std::vector<std::vector<std::string>>{{"rename", "work", "https://dav.example.org/files/a.txt", "notes.md"}}));
    EXPECT_EQ(explorer->notice(), "Renamed remote file");
}

} // namespace
} // namespace file_explorer
