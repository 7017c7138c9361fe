// Synchronisation state in the window: what an item's projections show, and the requests the
// availability actions write.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "model/collaboration.hpp"
#include "model/sync_facets.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
namespace fs = std::filesystem;

// Builds the availability attribute's JSON value. The defaults (resident with 42 bytes, 2
// reachable and 0 durable replicas, idle transfer) are what the sheet and accessibility checks
// below expect.
std::string availability_json(const std::string& policy, bool inherited = false,
                              const std::string& residency = R"({"state":"resident","bytes":42})")
{
    return R"({"schema_version":1,"record_id":"r","residency":)" + residency +
           R"(,"transfer":{"phase":"idle","error_truncated":false},"policy":")" + policy +
           R"(","policy_inherited":)" + (inherited ? "true" : "false") +
           R"(,"replicas":{"state":"known","reachable":2,"durable":0},"freshness":{}})";
}

void set_attribute(const fs::path& path, const char* name, const std::string& value)
{
    // The l variant sets the attribute on the path itself, never on a link's target; a failure
    // stops the calling test.
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path << " " << name;
}

std::optional<std::string> attribute(const fs::path& path, const char* name)
{
    // Values longer than 256 bytes make the call fail, and like an absent attribute they read as
    // nullopt.
    char buffer[256];
    ssize_t n = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, std::size_t(n)));
}

struct Availability : ExplorerWindow {
    void SetUp() override
    {
        // Three files carry availability: automatic, pinned, and pinned through its parent
        // (inherited); plain.txt has none.
        set_attribute(dir.write("root/automatic.txt", "a"), kAvailabilityAttribute, availability_json("automatic"));
        set_attribute(dir.write("root/pinned.txt", "p"), kAvailabilityAttribute, availability_json("pinned"));
        set_attribute(dir.write("root/by-parent.txt", "b"), kAvailabilityAttribute, availability_json("pinned", true));
        dir.write("root/plain.txt", "x");
    }
    // Replaces the selection with the named entries and repaints so the window reflects it before
    // the next action.
    void select(std::initializer_list<const char*> names)
    {
        explorer->selection().clear();
        for (const char* name : names)
            explorer->selection().toggle(std::size_t(index_of(name)));
        paint();
    }
    // Opens the context menu and keeps only its availability entries in menu order, accepting each
    // label bare or in brackets, the form pinned-by-parent takes below.
    std::vector<std::string> availability_menu()
    {
        explorer->open_context_menu({300, 300});
        paint();
        std::vector<std::string> out;
        for (const auto& label : menu_labels())
            for (const char* id : {"files-keep-offline", "files-use-automatic-storage", "files-pinned-by-parent",
                                   "files-free-local-space", "files-retry-download"})
                if (label == i18n::message(id) || label == "[" + i18n::message(id) + "]")
                    out.push_back(label);
        return out;
    }
};

TEST_F(Availability, TheMenuOffersWhatAppliesAndKeepOfflineWritesOnlyWhereNeeded)
{
    start();
    // A mix of automatic and pinned items offers all three choices, while an item pinned only by
    // its parent gets just the bracketed note.
    select({"automatic.txt", "pinned.txt"});
    EXPECT_EQ(availability_menu(), (std::vector<std::string>{i18n::message("files-keep-offline"),
                                                             i18n::message("files-use-automatic-storage"),
                                                             i18n::message("files-free-local-space")}));
    select({"by-parent.txt"});
    EXPECT_EQ(availability_menu(), (std::vector<std::string>{"[" + i18n::message("files-pinned-by-parent") + "]"}));

    select({"automatic.txt", "pinned.txt"});
    explorer->apply(action::KeepOffline{});
    // Only the automatic item needed a pin, so only it gets user.vask.pin and the notice counts 1.
    EXPECT_EQ(attribute(root / "automatic.txt", "user.vask.pin"), "pinned");
    EXPECT_FALSE(attribute(root / "pinned.txt", "user.vask.pin"));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-keeping-offline", {{"count", 1.0}}));
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"automatic.txt", "pinned.txt"})) << "the reload keeps the selection";

    select({"plain.txt"});
    explorer->apply(action::UseAutomaticStorage{});
    // plain.txt has no availability record, so neither request applies and each action answers
    // with a notice instead.
    EXPECT_EQ(explorer->notice(), i18n::message("files-no-direct-pin"));
    explorer->apply(action::RetryTransfer{});
    EXPECT_EQ(explorer->notice(), i18n::message("files-no-retryable-transfer")) << "a resident file has nothing to retry";
}

TEST_F(Availability, SheetsAndAccessibleTextsSayWhatTheServiceKnows)
{
    start();
    select({"pinned.txt"});
    // The sheet reads straight from the record: 42 bytes stored, pinned policy, replica counts 2
    // and 0, idle transfer.
    explorer->apply(action::ShowAvailability{});
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, i18n::message_with_args("files-availability-title", {{"name", "pinned.txt"}}));
    EXPECT_EQ(explorer->sheet()->summary, i18n::message_with_args("files-stored", {{"bytes", 42.0}}));
    EXPECT_EQ(explorer->sheet()->lines,
              (std::vector<std::string>{i18n::message("files-kept-offline"),
                                        i18n::message_with_args("files-replica-counts", {{"reachable", 2.0}, {"durable", 0.0}}),
                                        i18n::message_with_args("files-transfer-state", {{"state", i18n::message("files-transfer-idle")}})}));
    explorer->apply(action::CloseSheet{});

    explorer->apply(action::ShowProperties{});
    ASSERT_TRUE(explorer->sheet());
    // The properties end with the on-device state, using the same 42 bytes.
    EXPECT_EQ(explorer->sheet()->lines.back(),
              i18n::message_with_args("files-property-on-device",
                                      {{"state", i18n::message_with_args("files-residency-local", {{"bytes", 42.0}})}}));
    explorer->apply(action::CloseSheet{});

    // What a screen reader hears after the item's kind.
    const auto& entry = explorer->entries()[std::size_t(index_of("pinned.txt"))];
    // With 0 durable replicas, the not-durably-replicated label follows the offline ones.
    EXPECT_EQ(collaboration_labels(entry),
              (std::vector<std::string>{i18n::message("files-a11y-available-offline"), i18n::message("files-a11y-kept-offline"),
                                        i18n::message("files-a11y-not-durably-replicated")}));
    const auto& by_parent = explorer->entries()[std::size_t(index_of("by-parent.txt"))];
    // The inherited policy turns the second label into its by-parent form.
    EXPECT_EQ(collaboration_labels(by_parent)[1], i18n::message("files-a11y-kept-offline-parent"));
}

} // namespace
} // namespace file_explorer
