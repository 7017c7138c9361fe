// The explorer against a mounted stand-in of the synchronisation service. Availability: the
// explorer writes its requests through the mount, the service answers through each write (EBUSY
// for an eviction it cannot prove safe, scripted failures), and the reload shows what the service
// then publishes. Sharing: the workspace's share service announced on the mount's folder creates
// and revokes grants and publishes them on the item, and the window shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sys/xattr.h>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "model/collaboration.hpp"
#include "model/formatting.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/utf8.hpp"
#include "history/history_transport.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/workspace-sim/launch/require_mounted.hpp"
#include "platform/workspace-sim/launch/sim_mount.hpp"
#include "support/identity_fixture.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;
using vask_ui::Key;
using vask_ui::Modifier;
using vask_workspace_sim::SimMount;

using vask_workspace_sim::testing::kProgram;

constexpr std::string_view kDurable = R"({"state":"known","reachable":2,"durable":1})";
constexpr std::string_view kNotDurable = R"({"state":"known","reachable":1,"durable":0})";

// An availability projection of a fully resident, idle file.
std::string resident_file(std::string_view replicas, std::string_view policy = "automatic")
{
    return fmt::format(
        R"({{"schema_version":1,"record_id":"0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10",)"
        R"("residency":{{"state":"resident","bytes":5}},)"
        R"("transfer":{{"phase":"idle","error_truncated":false}},"policy":"{}","policy_inherited":false,)"
        R"("replicas":{},"freshness":{{}}}})",
        policy, replicas);
}

// What the service publishes about `path` now, read through the mount.
nlohmann::json published_availability(const fs::path& path)
{
    char buffer[4096];
    const ssize_t n = ::lgetxattr(path.c_str(), "user.vask.availability", buffer, sizeof buffer);
    return n < 0 ? nlohmann::json()
                 : nlohmann::json::parse(std::string_view(buffer, std::size_t(n)), nullptr, false);
}

std::string residency_of(const fs::path& path)
{
    auto a = published_availability(path);
    return a.is_object() ? a["residency"]["state"].get<std::string>() : "<no projection>";
}

std::string policy_of(const fs::path& path)
{
    auto a = published_availability(path);
    return a.is_object() ? a["policy"].get<std::string>() : "<no projection>";
}

// One painted command with its positions taken relative to `origin`, so that two rows compare.
std::string relative_command(const vask_ui::SceneCommand& command, vask_ui::Point origin)
{
    auto p = [&](vask_ui::Point q) { return fmt::format("{:.1f},{:.1f}", q.x - origin.x, q.y - origin.y); };
    auto r = [&](vask_ui::Rect q) {
        return fmt::format("{} {:.1f}x{:.1f}", p({q.x, q.y}), q.width, q.height);
    };
    auto c = [](vask_ui::Color k) { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", k.r, k.g, k.b, k.a); };
    if (const auto* f = std::get_if<vask_ui::cmd::FillRect>(&command))
        return fmt::format("fill {} r{:.1f} {}", r(f->rect), f->radius, c(f->color));
    if (const auto* s = std::get_if<vask_ui::cmd::StrokeRect>(&command))
        return fmt::format("stroke {} r{:.1f} w{:.1f} {}", r(s->rect), s->radius, s->width, c(s->color));
    if (const auto* l = std::get_if<vask_ui::cmd::Line>(&command))
        return fmt::format("line {} {} w{:.1f} {}", p(l->from), p(l->to), l->width, c(l->color));
    return fmt::format("command {}", command.index());
}

// The list item named `name` in the accessible tree under `node`, lazy children included.
std::optional<vask_ui::a11y::AccessNode> find_item(const vask_ui::a11y::AccessNode& node, std::string_view name)
{
    if (node.role == vask_ui::a11y::Role::ListItem && node.name == name)
        return node;
    for (std::size_t i = 0; i < node.child_count(); ++i)
        if (auto found = find_item(node.child(i), name))
            return found;
    return std::nullopt;
}

// An explorer whose only workspace root is a mounted stand-in of the service.
struct MountedWorkspace : testing::ExplorerWindow {
    std::optional<SimMount> sim;
    std::optional<test_support::ScopedEnv> workspace;

    // Mounts the service knowing `items` (path → attributes, as in its state file), creates each
    // of them as a small file and makes the mount the workspace root the explorer starts in.
    SimMount& mount(const std::vector<std::pair<std::string, std::string>>& items,
                    std::vector<std::string> failures = {})
    {
        std::string state;
        std::vector<std::string> files;
        for (const auto& [path, projection] : items) {
            state += fmt::format(R"({}"{}": {{"sync": "local", "availability": {}}})",
                                 state.empty() ? "" : ",", path, projection);
            files.push_back(path);
        }
        return mount_state(R"({"items": {)" + state + "}}", files, std::move(failures));
    }

    // Mounts the service with the state file `state` and further `arguments`, and creates `files`.
    SimMount& mount_state(const std::string& state, const std::vector<std::string>& files,
                          std::vector<std::string> failures = {}, std::vector<std::string> arguments = {})
    {
        SimMount& mounted = sim.emplace(
            vask_workspace_sim::MountOptions{kProgram, state, std::move(failures), std::move(arguments)});
        if (mounted.is_mounted()) {
            for (const auto& file : files)
                std::ofstream(mounted.backing() / file, std::ios::binary) << "hello";
            workspace.emplace("VASK_WORKSPACE_ROOTS", mounted.mount_point().string());
        }
        return mounted;
    }

    void TearDown() override
    {
        // The explorer goes first, so that nothing of it still looks into the mount.
        explorer.reset();
        if (sim && sim->is_mounted()) {
            auto stopped = sim->stop();
            EXPECT_TRUE(stopped) << stopped.error();
        }
    }

    // Selects `names` by clicking the first and Ctrl-clicking the others.
    void select(std::initializer_list<std::string_view> names)
    {
        bool first = true;
        for (auto name : names) {
            click(name, first ? vask_ui::Modifiers{} : vask_ui::Modifiers(Modifier::Ctrl));
            first = false;
        }
    }

    // Opens the context menu on `on` and chooses the item with the message `id`, as a pointer would.
    void choose_from_menu(std::string_view on, const char* id)
    {
        right_click(centre_of(on));
        choose(i18n::message(id));
    }

    // Chooses the item labelled `label` from the open menu, as a pointer would; unless the item
    // opens a further menu, the menu is then closed.
    void choose(const std::string& label, bool opens_menu = false)
    {
        ASSERT_TRUE(explorer->main_menu().is_open());
        const auto& items = explorer->main_menu().items();
        auto item = std::ranges::find(items, label, &vask_ui::ContextMenu::Item::label);
        ASSERT_NE(item, items.end()) << label << " is not offered";
        auto rect = explorer->main_menu().item_rect(std::size_t(item - items.begin()));
        vask_ui::Point p{rect.x + 10, rect.y + rect.height / 2};
        send(vask_ui::PointerPress{p});
        send(vask_ui::PointerRelease{p});
        ASSERT_EQ(explorer->main_menu().is_open(), opens_menu);
    }

    const DirectoryEntry& entry(std::string_view name) const
    {
        const int i = index_of(name);
        EXPECT_GE(i, 0) << name;
        return explorer->entries()[std::size_t(std::max(i, 0))];
    }

    // The paths the open sheet's confirmation would evict anyway.
    std::vector<fs::path> confirmation_paths() const
    {
        const auto& confirmation = explorer->sheet()->confirmation;
        if (!confirmation)
            return {};
        const auto* feature = std::get_if<availability::Feature::Action>(&confirmation->action);
        const auto* remove = feature ? std::get_if<action::RemoveLocalCopyAnyway>(feature) : nullptr;
        return remove ? remove->paths : std::vector<fs::path>{};
    }

    // The badge painted on `name`'s icon: what is drawn after the disc cut out for it and before
    // the item's name, positions relative to the disc. Empty when the item has no badge.
    std::vector<std::string> badge_of(std::string_view name)
    {
        const auto scene = paint();
        const auto& commands = scene.commands();
        auto label = std::ranges::find_if(commands, [&](const vask_ui::SceneCommand& c) {
            const auto* text = std::get_if<vask_ui::cmd::Text>(&c);
            return text && text->text == name;
        });
        if (label == commands.end()) {
            ADD_FAILURE() << name << " is not painted";
            return {"<not painted>"};
        }
        // The item's own commands begin after the previous item's last text.
        auto first = label;
        while (first != commands.begin() && !std::holds_alternative<vask_ui::cmd::Text>(*(first - 1)))
            --first;
        const auto window = vask_ui::Theme::light().window;
        auto disc = std::find_if(std::make_reverse_iterator(label), std::make_reverse_iterator(first),
                                 [&](const vask_ui::SceneCommand& c) {
                                     const auto* fill = std::get_if<vask_ui::cmd::FillRect>(&c);
                                     return fill && fill->color == window &&
                                            fill->rect.width == fill->rect.height &&
                                            fill->radius * 2 == fill->rect.width;
                                 });
        if (disc == std::make_reverse_iterator(first))
            return {};
        const auto& circle = std::get<vask_ui::cmd::FillRect>(*disc).rect;
        const vask_ui::Point centre{circle.x + circle.width / 2, circle.y + circle.height / 2};
        std::vector<std::string> out;
        for (auto c = disc.base(); c != label; ++c)
            out.push_back(relative_command(*c, centre));
        return out;
    }

    // What a screen reader hears about the item `name` after its name.
    std::string accessible_description(std::string_view name) const
    {
        auto tree = explorer->accessibility();
        auto item = tree ? find_item(*tree, name) : std::nullopt;
        EXPECT_TRUE(item) << name << " has no accessible item";
        return item ? item->description : std::string();
    }
};

TEST_F(MountedWorkspace, FreeLocalSpaceEvictsTheReplicatedFileAndAsksBeforeDroppingTheOnlyCopy)
{
    REQUIRE_MOUNTED(
        mount({{"replicated.txt", resident_file(kDurable)}, {"only-copy.txt", resident_file(kNotDurable)}}));
    start();
    select({"replicated.txt", "only-copy.txt"});
    choose_from_menu("only-copy.txt", "files-free-local-space");

    EXPECT_EQ(residency_of(*sim / "replicated.txt"), "not_resident");
    EXPECT_EQ(residency_of(*sim / "only-copy.txt"), "resident") << "the refused eviction changed nothing";
    EXPECT_EQ(explorer->notice(), i18n::message("files-eviction-needs-confirmation"));
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, i18n::message("files-destructive-eviction-title"));
    EXPECT_EQ(explorer->sheet()->summary,
              i18n::message_with_args("files-destructive-eviction-summary", {{"count", 1.0}}));
    ASSERT_TRUE(explorer->sheet()->confirmation);
    EXPECT_EQ(explorer->sheet()->confirmation->label_id, "files-destructive-eviction-confirm");
    EXPECT_TRUE(explorer->sheet()->confirmation->destructive);
    EXPECT_EQ(confirmation_paths(), (std::vector<fs::path>{*sim / "only-copy.txt"}));
    // The reload under the sheet already shows what the service published.
    ASSERT_TRUE(entry("replicated.txt").sync().availability);
    EXPECT_TRUE(std::holds_alternative<NotResident>(entry("replicated.txt").sync().availability->residency.value));

    key(Key::Enter); // Remove Local Copy Anyway
    EXPECT_FALSE(explorer->sheet());
    EXPECT_EQ(residency_of(*sim / "only-copy.txt"), "not_resident");
    EXPECT_EQ(explorer->notice(),
              i18n::message_with_args("files-destructive-eviction-started", {{"count", 1.0}}));
    ASSERT_TRUE(entry("only-copy.txt").sync().availability);
    EXPECT_TRUE(std::holds_alternative<NotResident>(entry("only-copy.txt").sync().availability->residency.value));
}

TEST_F(MountedWorkspace, ARefusedAndAFailedEvictionShowTheFailureAndStillOfferTheRefusedOne)
{
    REQUIRE_MOUNTED(
        mount({{"only-copy.txt", resident_file(kNotDurable)}, {"locked.txt", resident_file(kDurable)}},
              {"locked.txt:user.vask.availability-control:EACCES"}));
    start();
    select({"only-copy.txt", "locked.txt"});
    choose_from_menu("locked.txt", "files-free-local-space");

    const std::string error =
        vask_base::lossy_utf8(*sim / "locked.txt") + ": Permission denied (os error 13)";
    EXPECT_EQ(explorer->notice(),
              i18n::message_with_args("files-free-local-space-failed", {{"errors", error}}))
        << "only the failed write is an error";
    EXPECT_EQ(residency_of(*sim / "locked.txt"), "resident");
    ASSERT_TRUE(explorer->sheet()) << "the refused eviction still asks";
    EXPECT_EQ(explorer->sheet()->summary,
              i18n::message_with_args("files-destructive-eviction-summary", {{"count", 1.0}}));
    EXPECT_EQ(confirmation_paths(), (std::vector<fs::path>{*sim / "only-copy.txt"}));

    key(Key::Escape);
    EXPECT_FALSE(explorer->sheet());
    EXPECT_EQ(residency_of(*sim / "only-copy.txt"), "resident") << "declining writes nothing";
}

TEST_F(MountedWorkspace, KeepOfflinePinsThroughTheMountAndTheReloadShowsThePin)
{
    REQUIRE_MOUNTED(mount({{"draft.txt", resident_file(kDurable)},
                           {"notes.txt", resident_file(kDurable)},
                           {"kept.txt", resident_file(kDurable, "pinned")}}));
    start();
    const auto replicated_badge = badge_of("draft.txt");
    const auto pinned_badge = badge_of("kept.txt");
    ASSERT_FALSE(replicated_badge.empty());
    ASSERT_NE(replicated_badge, pinned_badge);
    const std::string file =
        i18n::message_with_args("files-a11y-file", {{"size", size_text(entry("draft.txt"))}});
    EXPECT_EQ(accessible_description("draft.txt"), file + ". " +
                                                       i18n::message("files-a11y-available-offline") + ". " +
                                                       i18n::message("files-a11y-durably-replicated"));

    select({"draft.txt"});
    choose_from_menu("draft.txt", "files-keep-offline");

    EXPECT_EQ(policy_of(*sim / "draft.txt"), "pinned");
    EXPECT_EQ(policy_of(*sim / "notes.txt"), "automatic") << "only the selected file is pinned";
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-keeping-offline", {{"count", 1.0}}));
    EXPECT_EQ(badge_of("draft.txt"), pinned_badge);
    EXPECT_EQ(badge_of("notes.txt"), replicated_badge);
    EXPECT_EQ(collaboration_labels(entry("draft.txt")),
              (std::vector<std::string>{i18n::message("files-a11y-available-offline"),
                                        i18n::message("files-a11y-kept-offline"),
                                        i18n::message("files-a11y-durably-replicated")}));
    EXPECT_EQ(accessible_description("draft.txt"), file + ". " +
                                                       i18n::message("files-a11y-available-offline") + ". " +
                                                       i18n::message("files-a11y-kept-offline") + ". " +
                                                       i18n::message("files-a11y-durably-replicated"));
}

// The whole of sharing against the workspace's share service: a grant to a person, a link on the
// clipboard, the Sharing sheet as the service publishes it, and revoking.
TEST_F(MountedWorkspace, SharingGoesThroughTheWorkspacesShareService)
{
    test_support::ScopedEnv people{"VASK_TRUSTED_IDENTITIES",
                                   dir.write("identities.json", test_support::two_people_identities()).string()};
    const auto socket = (dir / "share.sock").string();
    SimMount& sim = mount_state(
        R"({"items": {"report.txt": {"sync": "local", "record_id": "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10"}}})",
        {"report.txt"}, {}, {"--share-socket", socket});
    REQUIRE_MOUNTED(sim);
    start();
    explorer->feature<sharing::Feature>().refresh_identities();
    auto wait = [&] {
        for (int i = 0; i < 5000 && explorer->feature<sharing::Feature>().pending_path(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            paint();
        }
        ASSERT_FALSE(explorer->feature<sharing::Feature>().pending_path());
    };
    auto notice = [&] { return explorer->notice().value_or(""); };
    const std::string ana_person = i18n::message_with_args("files-share-with", {{"person", std::string("Ana")}});

    // Share with Ana, who can edit for a week.
    click("report.txt");
    right_click(centre_of("report.txt"));
    choose(ana_person, true);
    choose(i18n::message_with_args("files-share-composer-named",
                                   {{"person", std::string("Ana")},
                                    {"permission", i18n::message("files-share-choice-edit")},
                                    {"expiry", i18n::message("files-share-choice-week")}}));
    wait();
    EXPECT_EQ(notice(), i18n::message_with_args("files-share-created-delivered", {{"person", std::string("Ana")}}));
    ASSERT_TRUE(entry("report.txt").sync().share);
    ASSERT_EQ(entry("report.txt").sync().share->grants.size(), 1u);
    EXPECT_EQ(entry("report.txt").sync().share->grants[0].permission, SharePermission::Edit);

    // A one-time link goes to the clipboard.
    vask_ui::clipboard::set_text("");
    choose_from_menu("report.txt", "files-copy-one-time-link");
    wait();
    EXPECT_EQ(notice(), i18n::message("files-link-copied"));
    EXPECT_TRUE(vask_ui::clipboard::text().starts_with("https://")) << vask_ui::clipboard::text();

    // The Sharing sheet lists both grants as the service published them, Ana's with her laptop.
    choose_from_menu("report.txt", "files-sharing-access");
    ASSERT_TRUE(explorer->sheet());
    const auto lines = explorer->sheet()->lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Ana · certified devices: Ana's laptop")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Ana's laptop · key ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(i18n::message("files-anyone-link"))) << lines[2];
    explorer->close_sheet();
    paint();

    // Revoking Ana's grant; the menu then no longer offers it.
    const std::string revoke_ana = i18n::message_with_args("files-revoke-subject", {{"subject", std::string("Ana")}});
    right_click(centre_of("report.txt"));
    choose(revoke_ana);
    wait();
    EXPECT_EQ(notice(), i18n::message("files-access-revoked"));
    const auto& grants = entry("report.txt").sync().share->grants;
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_EQ(grants[0].status, GrantStatus::Revoked);
    right_click(centre_of("report.txt"));
    auto labels = menu_labels();
    EXPECT_EQ(std::ranges::count(labels, revoke_ana), 0);
}

// A key32 JSON array of `digest`.
std::string key_array(const std::array<std::uint8_t, 32>& digest)
{
    std::string out = "[";
    for (std::size_t i = 0; i < digest.size(); ++i)
        out += (i ? "," : "") + std::to_string(digest[i]);
    return out + "]";
}

// The whole of version history against the service: the menu's entries, the history view driven
// by keys alone through a restore and its undo, and a conflict merged after a safe preflight.
TEST_F(MountedWorkspace, HistoryRestoresAndResolvesThroughTheMountedService)
{
    constexpr const char* kRecord = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";
    constexpr const char* kCurrent = "c3d4e5f6-a7b8-4c9d-8e0f-2a3b4c5d6e7f";
    constexpr const char* kTheirs = "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e";
    constexpr const char* kFirst = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
    constexpr const char* kConflict = "d4e5f6a7-b8c9-4d0e-9f1a-3b4c5d6e7f80";
    const std::string current_hash = key_array(vask_base::sha256(std::string_view("hello")));
    auto version = [&](const char* id, const char* parents, const std::string& hash, int device, const char* provenance) {
        return fmt::format(R"({{"id":"{}","record_id":"{}","parents":{},"actor":{{"person":{},"device":{}}},)"
                           R"("timestamp_ms":1700000000000,"content_hash":{},"metadata_hash":{},"provenance":"{}"}})",
                           id, kRecord, parents, key_array({}), key_array({std::uint8_t(device)}), hash, key_array({}),
                           provenance);
    };
    const std::string history = fmt::format(
        R"({{"schema_version":1,"record_id":"{0}","total_versions":3,"versions_truncated":false,"heads":["{1}","{2}"],)"
        R"("versions":[{3},{4},{5}],"conflicts_truncated":false,"conflicts":[{{"id":"{6}","record_id":"{0}",)"
        R"("versions":["{1}","{2}"],"status":"Open"}}]}})",
        kRecord, kCurrent, kTheirs, version(kFirst, "[]", key_array({8}), 1, "Create"),
        version(kTheirs, fmt::format(R"(["{}"])", kFirst).c_str(), key_array({9}), 2, "Edit"),
        version(kCurrent, fmt::format(R"(["{}"])", kFirst).c_str(), current_hash, 1, "Edit"), kConflict);
    const std::string state = fmt::format(
        R"({{"items": {{"notes.txt": {{"sync": "local", "record_id": "{}", "content_hash": "{}", "history": {},)"
        R"("history_content": {{"{}": "hello", "{}": "their words", "{}": "first draft"}},)"
        R"("merge_preflight": {{"{}": {{"schema_version":1,"conflict_id":"{}","safe":true,)"
        R"("explanation":"The edits touch different lines","diff_summary":"1 line from each side"}}}}}}}}}})",
        kRecord, vask_base::to_hex(vask_base::sha256(std::string_view("hello"))), history, kCurrent, kTheirs, kFirst,
        kConflict, kConflict);
    SimMount& sim = mount_state(state, {"notes.txt"});
    REQUIRE_MOUNTED(sim);
    start();
    auto read_file = [&] {
        std::ifstream in(sim.backing() / "notes.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The menu: the history, the previous version, and the conflict's three ways out.
    right_click(centre_of("notes.txt"));
    auto labels = menu_labels();
    auto has = [&](const std::string& label) { return std::ranges::find(labels, label) != labels.end(); };
    EXPECT_TRUE(has(i18n::message("files-version-history")));
    EXPECT_TRUE(has(i18n::message("files-restore-previous")));
    EXPECT_TRUE(has(i18n::message_with_args("files-resolve-keep-current", {{"conflict", std::string("d4e5f6a7")}})));
    EXPECT_TRUE(has(i18n::message_with_args("files-resolve-use-other",
                                            {{"conflict", std::string("d4e5f6a7")}, {"device", std::string("020000000000")}})));
    EXPECT_TRUE(has(i18n::message("files-merge-review-menu")));

    // Restore Previous Version opens the view at the first draft; R then Enter restores it.
    choose(i18n::message("files-restore-previous"));
    ASSERT_TRUE(explorer->history_view());
    auto settle = [&] {
        for (int i = 0; i < 2000 && explorer->history_view() && explorer->history_view()->busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            paint();
        }
        paint();
    };
    settle();
    const auto* view = explorer->history_view();
    ASSERT_EQ(view->versions().size(), 3u);
    ASSERT_TRUE(view->selected());
    EXPECT_EQ(view->versions()[*view->selected()].id, kFirst);
    type("r");
    settle();
    key(Key::Enter);
    settle();
    EXPECT_EQ(read_file(), "first draft");
    EXPECT_EQ(view->status(), vask_ui::HistoryView::outcome_sentence({.kind = vask_collab::OutcomeKind::Applied}));
    EXPECT_EQ(view->versions().size(), 4u); // the restore is a version of its own

    // Undo puts the current words back.
    type("z", vask_ui::Modifiers(Modifier::Ctrl));
    settle();
    EXPECT_EQ(read_file(), "hello");
    for (int i = 0; i < 3 && explorer->history_view(); ++i)
        key(Key::Escape);
    EXPECT_FALSE(explorer->history_view());

    // Review merge: the service proved the merge safe; applying it resolves the conflict.
    right_click(centre_of("notes.txt"));
    choose(i18n::message("files-merge-review-menu"));
    ASSERT_TRUE(explorer->sheet());
    for (int i = 0; i < 2000 && explorer->sheet()->summary != i18n::message("files-merge-review-safe"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        paint();
    }
    ASSERT_EQ(explorer->sheet()->summary, i18n::message("files-merge-review-safe"));
    ASSERT_TRUE(explorer->sheet()->confirmation);
    explorer->apply(explorer->sheet()->confirmation->action);
    for (int i = 0; i < 2000 && explorer->feature<history::Feature>().pending_path(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        paint();
    }
    EXPECT_EQ(explorer->notice().value_or(""), i18n::message("files-conflict-resolved-signed"));
    ASSERT_TRUE(entry("notes.txt").sync().history);
    EXPECT_EQ(entry("notes.txt").sync().history->conflicts.at(0).status, ConflictStatus::Resolved);

    // The same intent asked for twice: the service says it is already applied, which is no error.
    auto transport = history::XattrHistoryTransport::open(sim.mount_point() / "notes.txt");
    ASSERT_TRUE(transport);
    auto review = (*transport)->read_review();
    ASSERT_TRUE(std::holds_alternative<vask_collab::RestoreReview>(review));
    const vask_collab::RestoreRequest again{vask_collab::random_uuid(), std::get<vask_collab::RestoreReview>(review),
                                            {vask_collab::RestoreOperation::Kind::Restore, *vask_base::Uuid::parse(kFirst)}};
    EXPECT_EQ((*transport)->request_restore(again).kind, vask_collab::OutcomeKind::Applied);
    const auto repeated = (*transport)->request_restore(again);
    EXPECT_EQ(repeated.kind, vask_collab::OutcomeKind::Unchanged);
    EXPECT_EQ(repeated.intent_id, again.intent_id);
    // A review read before that restore is stale now.
    auto stale = again;
    stale.intent_id = vask_collab::random_uuid();
    EXPECT_EQ((*transport)->request_restore(stale).kind, vask_collab::OutcomeKind::ReviewRequired);
}

} // namespace
} // namespace file_explorer
