// Sharing in the window: the menu's entries, the requests to a share service on a real socket,
// what their answers show, the clipboard, the Sharing sheet, and the published share command.
#include <gtest/gtest.h>

#include <latch>
#include <sys/xattr.h>
#include <thread>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "explorer/resource_ids.hpp"
#include "model/sync_facets.hpp"
#include "platform/actions/invocation.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/wire/testing/one_shot_service.hpp"
#include "platform/wire/wire.hpp"
#include "sharing/share_endpoint.hpp"
#include "support/identity_fixture.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;
using testing::ExplorerWindow;
using vask_wire::testing::Bytes;
using vask_wire::testing::OneShotService;

using test_support::json_byte_array;
using test_support::kAnaKey;
using test_support::kBenKey;
using test_support::public_key;

constexpr const char* kGrantToAna = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";

// Builds one grant object as JSON text. Only the identifier, the subject and the status vary, and
// every grant made here is Edit with no expiry, unrevoked and unredeemed. `subject` is spliced in
// raw, so callers pass JSON object text, not a quoted string.
std::string grant(const std::string& id, const std::string& subject, const char* status)
{
    return R"({"grant_id":")" + id + R"(","subject":)" + subject +
           R"(,"permission":"Edit","expires_at_ms":null,"revoked":false,"expired":false,"used":false,)"
           R"("exhausted":false,"status":")" + status + R"(","redemptions":0,"max_redemptions":null})";
}

std::string projection(std::vector<std::string> grants)
{
    // Wraps the grants in a schema-1 projection. The record id and observed time are fixed
    // placeholders that the tests never compare.
    std::string out = R"({"schema_version":1,"record_id":"r","observed_at_ms":1,"grants":[)";
    for (std::size_t i = 0; i < grants.size(); ++i)
        out += (i ? "," : "") + grants[i];
    return out + "]}";
}

// Ana is named by her public key as a JSON byte array, which lets the window match her with the
// identities file and label her "Ana". Her grant id parses as a UUID, so the menu can offer to
// revoke it.
const std::string kAnaGrant = grant(kGrantToAna, R"({"kind":"person","person":)" + json_byte_array(kAnaKey) + "}", "active");
// This identifier does not parse as a UUID, so the menu offers no revoke entry for the link
// (checked in the first test).
const std::string kLinkGrant = grant("not-a-uuid", R"({"kind":"bearer_link"})", "active");

void set_attribute(const fs::path& path, const char* name, const std::string& value)
{
    // lsetxattr acts on the path itself without following a symlink, and flags 0 create or replace
    // the value. An ASSERT inside a void helper only returns from the helper; the test records the
    // failure and goes on.
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path << " " << name;
}

Bytes link_answer(std::string_view text)
{
    // The answer begins with 2 then 1, the same two leading values the link request is checked to
    // start with. The link text follows, and the whole is framed as the one-shot service sends it.
    vask_wire::Writer w;
    w.varint(2);
    w.varint(1);
    w.text(text);
    return OneShotService::framed(w.take());
}

struct Sharing : ExplorerWindow {
    // Written as the root's share control attribute in SetUp, and OneShotService listens at this
    // path. An absolute path is needed, since a relative one disables sharing (see
    // RefusalsBeforeAnyRequest).
    std::string socket = (dir / "share.sock").string();
    fs::path file;
    // As a member, this variable is set before SetUp and start() run. It points at a two-person
    // identities file, from which Ana has a device and Ben none, and it is restored when the
    // fixture is destroyed.
    test_support::ScopedEnv trusted{"VASK_TRUSTED_IDENTITIES", dir.write("identities.json", test_support::two_people_identities()).string()};

    void SetUp() override
    {
        // report.txt gets a 16-byte record identifier and a projection with Ana's grant and one
        // link. Both attributes are needed for sharing to be offered for it.
        file = dir.write("root/report.txt", "numbers");
        const std::string record(16, '\x11');
        set_attribute(file, kRecordIdAttribute, record);
        set_attribute(file, kShareAttribute, projection({kAnaGrant, kLinkGrant}));
        // The share service address is set on the root, not on the file, so it applies to
        // everything under root.
        set_attribute(root, sharing::kShareControlAttribute, socket);
        // Has no record attribute, so sharing is unavailable for it.
        dir.write("root/plain.txt", "x");
    }
    void select_file()
    {
        // The explorer exists only after start(). Identities are then refreshed so Ana and Ben
        // resolve to names before the menu or sheet is built.
        start();
        explorer->feature<sharing::Feature>().refresh_identities();
        explorer->select_path(file);
        paint();
    }
    // Paints until the running share request has been applied.
    void wait_for_share()
    {
        // Polls at most 5000 times with 2 ms sleeps, roughly ten seconds, and leaves as soon as no
        // request is pending. Each paint gives the window the chance to apply the service's
        // answer.
        for (int i = 0; i < 5000 && explorer->feature<sharing::Feature>().pending_path(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            paint();
        }
        // EXPECT, not ASSERT, so a timeout is reported while the test still checks what the window
        // shows.
        EXPECT_FALSE(explorer->feature<sharing::Feature>().pending_path());
    }
    // Having no notice yields an empty string, so it can be compared with a message directly.
    std::string notice() const { return explorer->notice().value_or(""); }
};

TEST_F(Sharing, TheMenuOffersPeopleWhoCanReceiveLinksAndRevokes)
{
    select_file();
    // The menu is built for the selected report.txt. Its labels are read only after a paint.
    explorer->open_context_menu({300, 300});
    paint();
    auto labels = menu_labels();
    auto has = [&](const std::string& label) { return std::ranges::find(labels, label) != labels.end(); };
    EXPECT_TRUE(has(i18n::message_with_args("files-share-with", {{"person", std::string("Ana")}})));
    // Ben's identity has no device to receive a share, so no entry for him is offered.
    EXPECT_FALSE(has(i18n::message_with_args("files-share-with", {{"person", std::string("Ben")}}))); // no device
    EXPECT_TRUE(has(i18n::message("files-copy-one-time-link")));
    EXPECT_TRUE(has(i18n::message("files-sharing-access")));
    // Only the grant whose identifier is a UUID can be revoked.
    EXPECT_TRUE(has(i18n::message_with_args("files-revoke-subject", {{"subject", std::string("Ana")}})));
    EXPECT_FALSE(has(i18n::message_with_args("files-revoke-subject", {{"subject", i18n::message("files-shared-link")}})));

    // Ana's choices: each permission with each expiry.
    explorer->apply(action::OpenShareMenu{public_key(kAnaKey)});
    paint();
    EXPECT_EQ(menu_labels().size(), 8u);
    EXPECT_EQ(menu_labels().front(), i18n::message_with_args("files-share-composer-named",
                                                             {{"person", std::string("Ana")},
                                                              {"permission", i18n::message("files-share-choice-view")},
                                                              {"expiry", i18n::message("files-share-choice-day")}}));
    // With no recipient the menu is the link composer, which has 12 entries.
    explorer->apply(action::OpenShareMenu{});
    paint();
    EXPECT_EQ(menu_labels().size(), 12u);

    // The Sharing sheet: Ana's grant with her device, then the link.
    explorer->apply(action::ShowSharing{});
    ASSERT_TRUE(explorer->sheet());
    const auto& lines = explorer->sheet()->lines;
    // There are three lines: Ana's grant, a line for her device, and the link grant.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Ana · certified devices: Ana's laptop")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Ana's laptop · key ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(i18n::message("files-anyone-link"))) << lines[2];
    // The count is 2, one per grant in the projection. It is passed as a number so the message can
    // choose its plural form.
    EXPECT_EQ(explorer->sheet()->summary, i18n::message_with_args("files-sharing-summary", {{"count", 2.0}}));
}

TEST_F(Sharing, ALinkReachesTheClipboardAndTheNewGrantsShowWithoutReloading)
{
    select_file();
    // A prior value lets the final check show that the clipboard was overwritten by the service's
    // answer.
    vask_ui::clipboard::set_text("before");
    // Adds a third grant, a second link, that the service writes to the file before it answers.
    // The entry's count of 3 at the end shows the window reread the projection without a reload.
    const std::string published = projection({kAnaGrant, kLinkGrant, grant("4d5e6f7a-8b9c-4d0e-9f1a-2b3c4d5e6f7a", R"({"kind":"bearer_link"})", "active")});
    Bytes request;
    // The handler runs on the service's thread, and the latch lets the test wait until the answer
    // has been sent.
    std::latch answered(1);
    {
        // The service is scoped to this block, so it is gone before the results are checked.
        // `request` is captured by reference and stays valid after that.
        OneShotService service(socket, [&](int fd, const Bytes& seen) {
            request = seen;
            // The service publishes the grants first, then answers.
            set_attribute(file, kShareAttribute, published);
            OneShotService::send_all(fd, link_answer("https://share.example/l/abc"));
            answered.count_down();
        });
        // An empty error means the service was listening before the request was made.
        ASSERT_EQ(service.error(), "");
        explorer->apply(action::CopyOneTimeLink{});
        // The request runs in the background: right after apply, the file is recorded as pending
        // and the progress notice shows.
        EXPECT_EQ(explorer->feature<sharing::Feature>().pending_path(), file);
        EXPECT_EQ(notice(), i18n::message("files-creating-one-use-link"));
        // A second request while the first runs is refused with its own text.
        explorer->apply(action::CopyOneTimeLink{});
        EXPECT_EQ(notice(), i18n::message("files-share-link-pending"));
        // A revoke during the running request is refused too, with the change-pending text rather
        // than the link-pending one.
        explorer->apply(action::RevokeShare{kGrantToAna});
        EXPECT_EQ(notice(), i18n::message("files-share-change-pending"));
        // Waiting on the latch first ensures the answer has been sent before painting until the
        // window has applied it.
        answered.wait();
        wait_for_share();
    }
    EXPECT_EQ(vask_ui::clipboard::text(), "https://share.example/l/abc");
    EXPECT_EQ(notice(), i18n::message("files-link-copied"));
    // Version 2, variant 1 (a link), the record, View, then the expiry and one use.
    ASSERT_GT(request.size(), 20u);
    // Starts with 2 and 1, then 16, the length of the record identifier written in SetUp.
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 3), (Bytes{2, 1, 16}));
    EXPECT_EQ(Bytes(request.end() - 2, request.end()), (Bytes{1, 1}));
    // index_of returns a signed index, which is cast to index the entries vector.
    const auto& entry = explorer->entries()[std::size_t(index_of("report.txt"))];
    ASSERT_TRUE(entry.sync().share);
    EXPECT_EQ(entry.sync().share->grants.size(), 3u);
}

TEST_F(Sharing, RefusalsBeforeAnyRequest)
{
    select_file();
    // Ben has no device, so the share is refused before any connection. No service listens in this
    // test.
    explorer->apply(action::ShareWith{public_key(kBenKey), sharing::Permission::View, sharing::ShareExpiry::Never});
    EXPECT_EQ(notice(), i18n::message("files-share-recipient-unreachable"));
    // A one-use link that never expires is refused with its own text.
    explorer->apply(action::ShareWithOptions{sharing::ShareOptions{.expiry = sharing::ShareExpiry::Never,
                                                                  .uses = {sharing::ShareUses::Kind::OneUse, 1}}});
    EXPECT_EQ(notice(), i18n::message("files-share-link-needs-expiry"));

    explorer->select_path(root / "plain.txt"); // no collaborative record
    explorer->apply(action::CopyOneTimeLink{});
    EXPECT_EQ(notice(), i18n::message("files-sharing-unavailable"));
    // With nothing selected, revoke asks for a shared file instead of trying to reach the service.
    explorer->selection().clear();
    explorer->apply(action::RevokeShare{kGrantToAna});
    EXPECT_EQ(notice(), i18n::message("files-select-shared-file"));

    // A relative address on the root disables sharing for everything under it.
    set_attribute(root, sharing::kShareControlAttribute, "share.sock");
    explorer->select_path(file);
    explorer->apply(action::CopyOneTimeLink{});
    EXPECT_EQ(notice(), i18n::message("files-sharing-unavailable"));
    // Nothing is left pending, which confirms that the refusals happen before any request is made.
    EXPECT_FALSE(explorer->feature<sharing::Feature>().pending_path());
}

TEST_F(Sharing, ThePublishedCommandWaitsForTheLinkOrFailsWithTheNotice)
{
    select_file();
    // The command names the file by its resource id, passed as its one argument.
    const auto resource = entry_resource_id(file);
    std::latch answered(1);
    vask_actions::Invocation invocation{vask_actions::OperationType::Effect, "files.share-link", nlohmann::json::array({resource})};
    // The first byte of the id tells this invocation apart from the later one. take_completion
    // looks completions up by this id.
    invocation.id[0] = 7;
    {
        OneShotService service(socket, [&](int fd, const Bytes&) {
            OneShotService::send_all(fd, OneShotService::framed({2, 3, 3})); // refused: LimitReached
            answered.count_down();
        });
        auto outcome = explorer->invoke(invocation);
        // The command returns Pending at once, and its result arrives later as a completion.
        EXPECT_EQ(outcome.status, vask_actions::InvocationStatus::Pending);
        answered.wait();
        wait_for_share();
    }
    // The completion's text and the window's notice both carry the refusal code name.
    auto done = explorer->take_completion(invocation.id);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->succeeded);
    const auto refused = i18n::message_with_args("files-share-refused", {{"code", std::string("LimitReached")}});
    EXPECT_EQ(done->text, refused);
    EXPECT_EQ(notice(), refused);

    // Without a service address the command fails at once with the notice it left.
    ASSERT_EQ(::lremovexattr(root.c_str(), sharing::kShareControlAttribute), 0);
    // A new id keeps this invocation apart from the completed one.
    invocation.id[0] = 8;
    auto outcome = explorer->invoke(invocation);
    // This time there is no Pending phase: the outcome is Failed right away, and its text is the
    // notice the window shows.
    EXPECT_EQ(outcome.status, vask_actions::InvocationStatus::Failed);
    EXPECT_EQ(outcome.text, i18n::message("files-sharing-unavailable"));
}

} // namespace
} // namespace file_explorer
