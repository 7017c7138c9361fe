/*
 * Checks how requests written as attributes change an item's availability JSON and sync state, and
 * how WorkspaceState serves, writes, times and moves items. answer_request takes the item map, a
 * key, an attribute, a value, facts about the item (folder flag and size) and the current time,
 * plus an optional transfer delay. A retry queues a transfer, and finish_transfers completes it
 * once that delay has passed. A refused request reports an errno and leaves the map as it was.
 * WorkspaceState wraps an ItemMap and injected failures, and it finishes due retries when an
 * attribute is read at a later time.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/workspace-sim/requests.hpp"
#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {
namespace {

using namespace std::chrono_literals;

// A resident file with automatic policy and one durable copy elsewhere.
Json availability()
{
    // A resident 10-byte file with its own automatic policy, and replicas reporting two reachable
    // copies and one durable copy, which is enough for an ordinary eviction.
    return Json::parse(R"({"schema_version":1,"record_id":"0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10",
        "residency":{"state":"resident","bytes":10},"transfer":{"phase":"idle","error_truncated":false},
        "policy":"automatic","policy_inherited":false,"replicas":{"state":"known","reachable":2,"durable":1},
        "freshness":{}})");
}

Json pinned_availability()
{
    auto a = availability();
    a["policy"] = "pinned";
    return a;
}

// Leaving sync unset makes the sync attribute absent for the item.
Item item_with(Json a, std::optional<std::string> sync = std::nullopt)
{
    Item item;
    item.availability = std::move(a);
    item.sync = std::move(sync);
    return item;
}

// Facts for a 1234-byte file; a finished retry reports this size as the resident bytes.
const ItemFacts kFile{false, 1234};
// The clock's epoch; tests move forward from it by fixed durations.
const Clock::time_point kStart{};

// Appends "/inherited" when the policy came from a folder, giving for example "pinned/inherited".
std::string policy_of(const ItemMap& items, const std::string& key)
{
    const Json& a = *items.at(key).availability;
    return a.at("policy").get<std::string>() + (a.at("policy_inherited").get<bool>() ? "/inherited" : "");
}

// 0 means the request was accepted; otherwise this is the errno of the refusal.
int refusal(const vask_base::Status& status)
{
    return status ? 0 : status.error().os_error;
}

TEST(Requests, PinningAFolderPinsWhatItHoldsUnpinningLeavesOwnPins)
{
    ItemMap items;
    items["Photos"] = item_with(availability());
    items["Photos/a.jpg"] = item_with(availability());
    items["Photos/b.jpg"] = item_with(pinned_availability());
    items["Photos/Trip/c.jpg"] = item_with(availability());
    // This name starts with the folder's name but is not under "Photos/", so the folder match must
    // include the separator.
    items["Photos b.txt"] = item_with(availability()); // beside the folder, not in it
    // An item without availability is skipped by the folder pin and is not given any.
    items["Photos/no-projection.txt"] = Item{};

    // The folder's own policy becomes pinned, and every described item below it, at any depth,
    // becomes pinned/inherited; b.jpg keeps its own pin without the inherited flag.
    ASSERT_TRUE(answer_request(items, "Photos", kPinAttribute, "pinned", {true, 0}, kStart));
    EXPECT_EQ(policy_of(items, "Photos"), "pinned");
    EXPECT_EQ(policy_of(items, "Photos/a.jpg"), "pinned/inherited");
    EXPECT_EQ(policy_of(items, "Photos/b.jpg"), "pinned");
    EXPECT_EQ(policy_of(items, "Photos/Trip/c.jpg"), "pinned/inherited");
    EXPECT_EQ(policy_of(items, "Photos b.txt"), "automatic");
    EXPECT_FALSE(items.at("Photos/no-projection.txt").availability);

    // Asking an inherited pin back to automatic keeps it pinned while its folder is.
    ASSERT_TRUE(answer_request(items, "Photos/a.jpg", kPinAttribute, "automatic", kFile, kStart));
    EXPECT_EQ(policy_of(items, "Photos/a.jpg"), "pinned/inherited");

    // A trailing newline is tolerated. Unpinning the folder returns inherited pins to automatic
    // and leaves items' own pins in place.
    ASSERT_TRUE(answer_request(items, "Photos", kPinAttribute, "automatic\n", {true, 0}, kStart));
    EXPECT_EQ(policy_of(items, "Photos"), "automatic");
    EXPECT_EQ(policy_of(items, "Photos/a.jpg"), "automatic");
    EXPECT_EQ(policy_of(items, "Photos/b.jpg"), "pinned") << "its own pin stays";
    EXPECT_EQ(policy_of(items, "Photos/Trip/c.jpg"), "automatic");
}

TEST(Requests, EvictionNeedsADurableCopyElsewhere)
{
    struct Case {
        const char* replicas;
        bool frees;
    };
    // Only a known state with at least one durable copy frees the file. A durable count of 0, an
    // unknown state, a negative count, a non-object and a missing replicas member each give EBUSY.
    const Case cases[] = {
        {R"({"state":"known","reachable":2,"durable":1})", true},
        {R"({"state":"known","reachable":3,"durable":0})", false},
        {R"({"state":"unknown"})", false},
        {R"({"state":"known","reachable":1,"durable":-1})", false},
        {R"("known")", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        auto a = availability();
        if (c.replicas)
            a["replicas"] = Json::parse(c.replicas);
        else
            a.erase("replicas");
        ItemMap items;
        items["a.txt"] = item_with(a, "local");
        auto answered = answer_request(items, "a.txt", kControlAttribute, "evict", kFile, kStart);
        const Item& item = items.at("a.txt");
        if (c.frees) {
            EXPECT_TRUE(answered) << c.replicas;
            // A freed item's residency keeps only state not_resident, dropping bytes, and its sync
            // goes from local to projected.
            EXPECT_EQ(item.availability->at("residency"), Json::parse(R"({"state":"not_resident"})"));
            EXPECT_EQ(item.sync, "projected");
        } else {
            EXPECT_EQ(refusal(answered), EBUSY) << (c.replicas ? c.replicas : "no replicas");
            // A refusal leaves both the availability JSON and sync exactly as they were.
            EXPECT_EQ(*item.availability, a) << "nothing changes";
            EXPECT_EQ(item.sync, "local");
        }
    }
}

TEST(Requests, DestructiveEvictionFreesWhateverIsKnownOfCopies)
{
    auto a = availability();
    // evict-destructive skips the durable-copy check, so even unknown replicas let the file be
    // freed.
    a["replicas"] = Json::parse(R"({"state":"unknown"})");
    ItemMap items;
    items["a.txt"] = item_with(a);
    ASSERT_TRUE(answer_request(items, "a.txt", kControlAttribute, "evict-destructive", kFile, kStart));
    EXPECT_EQ(items.at("a.txt").availability->at("residency").at("state"), "not_resident");
}

TEST(Requests, RetryQueuesThenFinishesResident)
{
    auto a = availability();
    a["residency"] = Json::parse(R"({"state":"not_resident"})");
    // The retry is expected to clear this earlier error from the transfer.
    a["transfer"] = Json::parse(
        R"({"phase":"idle","last_error":"peer went away","last_error_at_ms":1700000000000,"error_truncated":false})");
    ItemMap items;
    items["video.mp4"] = item_with(a, "projected");
    // The last argument is the transfer delay. The retry makes transfer queued with no last error
    // and sync downloading, while residency stays not_resident.
    ASSERT_TRUE(answer_request(items, "video.mp4", kControlAttribute, "retry", kFile, kStart, 300ms));
    const Item& item = items.at("video.mp4");
    EXPECT_EQ(item.availability->at("transfer"),
              Json::parse(R"({"phase":"queued","error_truncated":false})"));
    EXPECT_EQ(item.availability->at("residency").at("state"), "not_resident");
    EXPECT_EQ(item.sync, "downloading");

    // 1 ms short of the delay the transfer stays queued. At exactly 300 ms it goes idle, resident
    // with the item's 1234 bytes, sync local and pending cleared.
    finish_transfers(items, kStart + 299ms);
    EXPECT_EQ(item.availability->at("transfer").at("phase"), "queued");
    finish_transfers(items, kStart + 300ms);
    EXPECT_EQ(item.availability->at("transfer").at("phase"), "idle");
    EXPECT_EQ(item.availability->at("residency"), Json::parse(R"({"state":"resident","bytes":1234})"));
    EXPECT_EQ(item.sync, "local");
    EXPECT_FALSE(item.pending);
}

TEST(Requests, RefusedRequestsChangeNothing)
{
    ItemMap items;
    items["a.txt"] = item_with(availability());
    items["plain.txt"] = Item{};
    const auto before = *items.at("a.txt").availability;
    // "always" is not a pin value, "pinned" is not a control value and an empty value is neither,
    // so each gives EINVAL. An item without availability, or no item at all, gives EOPNOTSUPP.
    EXPECT_EQ(refusal(answer_request(items, "a.txt", kPinAttribute, "always", kFile, kStart)), EINVAL);
    EXPECT_EQ(refusal(answer_request(items, "a.txt", kControlAttribute, "pinned", kFile, kStart)), EINVAL);
    EXPECT_EQ(refusal(answer_request(items, "a.txt", kControlAttribute, "", kFile, kStart)), EINVAL);
    EXPECT_EQ(refusal(answer_request(items, "plain.txt", kPinAttribute, "pinned", kFile, kStart)),
              EOPNOTSUPP);
    EXPECT_EQ(refusal(answer_request(items, "missing.txt", kPinAttribute, "pinned", kFile, kStart)),
              EOPNOTSUPP);
    EXPECT_EQ(*items.at("a.txt").availability, before);
}

TEST(WorkspaceState, ServesEachAttributeAsItsExactBytes)
{
    Item item = item_with(availability(), "local");
    // A zero byte and 0xff must come back unchanged, so attributes are compared as raw bytes, not
    // as text.
    item.content_hash = std::string("\x00\xff", 2) + std::string(30, '\x7f');
    item.record_id = std::string(16, '\x01');
    item.share = Json::parse(R"({"schema_version":1,"grants":[]})");
    ItemMap items;
    items["a.txt"] = item;
    WorkspaceState state(std::move(items), {});

    EXPECT_EQ(state.attribute("a.txt", kSyncAttribute, kStart), "local");
    EXPECT_EQ(state.attribute("a.txt", kContentHashAttribute, kStart), item.content_hash);
    EXPECT_EQ(state.attribute("a.txt", kRecordIdAttribute, kStart), item.record_id);
    // The share JSON comes back in its compact form.
    EXPECT_EQ(state.attribute("a.txt", kShareAttribute, kStart), R"({"schema_version":1,"grants":[]})");
    EXPECT_EQ(Json::parse(*state.attribute("a.txt", kAvailabilityAttribute, kStart)), availability());
    // There is no history on this item, so that attribute is absent, as are an unknown name and an
    // unknown key.
    EXPECT_FALSE(state.attribute("a.txt", kHistoryAttribute, kStart));
    EXPECT_FALSE(state.attribute("a.txt", "user.vask.other", kStart));
    EXPECT_FALSE(state.attribute("b.txt", kSyncAttribute, kStart));
    // The listing follows this fixed order, and members the item lacks, such as history here, are
    // left out.
    const std::vector<std::string> names{"user.vask.sync", "user.vask.content-hash", "user.vask.record-id",
                                         "user.vask.availability", "user.vask.share"};
    EXPECT_EQ(state.attribute_names("a.txt", kStart), names);
    EXPECT_TRUE(state.attribute_names("b.txt", kStart).empty());
}

TEST(WorkspaceState, WritesOtherThanRequestsAreRefused)
{
    ItemMap items;
    items["a.txt"] = item_with(availability());
    WorkspaceState state(std::move(items), {});
    // Attributes that are only served give EPERM and unknown names give EOPNOTSUPP. A request
    // attribute such as the pin is accepted, and its effect shows in availability.
    EXPECT_EQ(refusal(state.write("a.txt", kAvailabilityAttribute, "{}", kFile, kStart)), EPERM);
    EXPECT_EQ(refusal(state.write("a.txt", kSyncAttribute, "local", kFile, kStart)), EPERM);
    EXPECT_EQ(refusal(state.write("a.txt", "user.vask.wish", "x", kFile, kStart)), EOPNOTSUPP);
    EXPECT_TRUE(state.write("a.txt", kPinAttribute, "pinned", kFile, kStart));
    EXPECT_EQ(Json::parse(*state.attribute("a.txt", kAvailabilityAttribute, kStart)).at("policy"), "pinned");
}

TEST(WorkspaceState, RetryFinishesAtTheFirstLookAfterItsDelay)
{
    ItemMap items;
    items["a.txt"] = item_with(availability());
    // The third constructor argument is the retry delay, here 2 s.
    WorkspaceState state(std::move(items), {}, 2s);
    ASSERT_TRUE(state.write("a.txt", kControlAttribute, "retry", kFile, kStart));
    // Each read passes its own time, and due retries finish at that read, so the phase depends on
    // the time given.
    auto phase = [&](Clock::time_point now) {
        return Json::parse(*state.attribute("a.txt", kAvailabilityAttribute, now)).at("transfer").at("phase");
    };
    EXPECT_EQ(phase(kStart + 1999ms), "queued");
    EXPECT_EQ(phase(kStart + 2s), "idle");
}

TEST(WorkspaceState, InjectedFailureMatchesOnlyItsItemAndAttribute)
{
    WorkspaceState state({}, {InjectedFailure{"Docs/a.txt", "user.vask.pin", EACCES}});
    // A failure matches only its exact key and attribute; a parent key or another attribute does
    // not match. A spec made without an access fails writes, not reads.
    EXPECT_EQ(state.injected_failure("Docs/a.txt", "user.vask.pin"), EACCES);
    EXPECT_FALSE(state.injected_failure("Docs/a.txt", "user.vask.availability-control"));
    EXPECT_FALSE(state.injected_failure("Docs/b.txt", "user.vask.pin"));
    EXPECT_FALSE(state.injected_failure("Docs", "user.vask.pin"));
    EXPECT_FALSE(state.injected_failure("Docs/a.txt", "user.vask.pin", Access::Read))
        << "only the write fails";
}

TEST(WorkspaceState, ItemsFollowRenamesAndRemovals)
{
    ItemMap items;
    for (const char* key : {"a", "a/x.txt", "a/sub/y.txt", "a b.txt", "b", "b/old.txt", "c.txt"})
        items[key] = item_with(availability(), key);
    WorkspaceState state(std::move(items), {});
    auto sync = [&](std::string_view key) { return state.attribute(key, kSyncAttribute, kStart); };

    // Moving "a" onto the existing "b" drops b's old children and carries a's whole subtree under
    // the new name. "a b.txt" stays, because only keys under "a/" move.
    state.moved("a", "b"); // replaces b and what it held
    EXPECT_EQ(sync("b"), "a");
    EXPECT_EQ(sync("b/x.txt"), "a/x.txt");
    EXPECT_EQ(sync("b/sub/y.txt"), "a/sub/y.txt");
    EXPECT_FALSE(sync("b/old.txt"));
    EXPECT_FALSE(sync("a"));
    EXPECT_FALSE(sync("a/x.txt"));
    EXPECT_EQ(sync("a b.txt"), "a b.txt") << "a sibling sharing the name's start stays";

    // exchanged swaps the two items' data between their keys.
    state.exchanged("b/x.txt", "c.txt");
    EXPECT_EQ(sync("c.txt"), "a/x.txt");
    EXPECT_EQ(sync("b/x.txt"), "c.txt");

    // Removing "b" drops it and everything below it; c.txt, which now holds the moved data, is
    // untouched.
    state.removed("b");
    EXPECT_FALSE(sync("b"));
    EXPECT_FALSE(sync("b/sub/y.txt"));
    EXPECT_EQ(sync("c.txt"), "a/x.txt");
}

} // namespace
} // namespace vask_workspace_sim
