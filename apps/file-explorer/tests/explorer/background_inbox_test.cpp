/*
 * Tests BackgroundInbox. Each kind registered with add_kind says how an outcome becomes an
 * ExplorerAction and at which Occasion it is taken. start runs the work away from the caller.
 * drain(occasion, generation) returns only the finished actions of kinds taken at that occasion.
 * The tests check when actions are delivered, that a second start is refused while work is
 * pending, how failures are reported, and that outcomes of stale kinds are dropped after a load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "explorer/background_inbox.hpp"

namespace file_explorer {
namespace {

using namespace std::chrono_literals;

// Drains `inbox` at `occasion` until something arrives or a few seconds pass.
std::vector<ExplorerAction> wait_for(BackgroundInbox& inbox, Occasion occasion, std::uint64_t generation)
{
    // Polls up to 500 times, 10 ms apart (about five seconds), then returns nothing, which the
    // callers' size assertions turn into a failure.
    for (int i = 0; i < 500; ++i) {
        auto actions = inbox.drain(occasion, generation);
        if (!actions.empty())
            return actions;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

// The path an OpenPath action carries, "" for anything else.
std::string opened(const ExplorerAction& action)
{
    if (auto* core = std::get_if<CoreAction>(&action))
        if (auto* open = std::get_if<action::OpenPath>(core))
            return open->path.string();
    return {};
}

ExplorerAction open_outcome(vask_base::Result<std::string> outcome)
{
    // A failure comes back as a path starting with "failed: ", so a test comparing paths shows the
    // error text.
    return action::OpenPath{outcome ? *outcome : "failed: " + outcome.error().text};
}

TEST(BackgroundInbox, OutcomesComeBackAsActionsOnlyAtTheirOccasions)
{
    BackgroundInbox inbox;
    // This kind is taken only at Paint.
    auto kind = inbox.add_kind<std::string>({.failure_id = "files.test_failed", .taken_at = Occasion::Paint},
                                            open_outcome);
    std::atomic<bool> release = false;
    ASSERT_TRUE(inbox.start<std::string>(
        kind,
        [&]() -> vask_base::Result<std::string> {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return "/done";
        },
        0));
    // The worker is still spinning on release, so an empty drain shows that drain does not wait
    // for it.
    EXPECT_TRUE(inbox.drain(Occasion::Paint, 0).empty()) << "never waits for the work";
    release = true;
    // Ten Input drains over about 100 ms, while the worker finishes; they must stay empty even
    // after the outcome is ready.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(inbox.drain(Occasion::Input, 0).empty()) << "input events do not take this kind";
        std::this_thread::sleep_for(10ms);
    }
    auto actions = wait_for(inbox, Occasion::Paint, 0);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(opened(actions[0]), "/done");
    EXPECT_TRUE(inbox.drain(Occasion::Paint, 0).empty()) << "taken once";
}

TEST(BackgroundInbox, AFailedOrThrowingWorkerAnswersItsPendingEffectAction)
{
    BackgroundInbox inbox;
    auto kind = inbox.add_kind<std::string>({.failure_id = "files.test_failed"}, open_outcome);
    // Invocation ids tie each start to the record that pending() keeps.
    const InvocationId first{1}, second{2};
    ASSERT_TRUE(inbox.start<std::string>(
        kind, []() -> vask_base::Result<std::string> { throw std::runtime_error("server went away"); }, 0, first));
    EXPECT_TRUE(inbox.pending().is_busy());
    // While the first work is pending, a second start fails with this error text.
    auto refused = inbox.start<std::string>(kind, [] { return vask_base::Result<std::string>("/x"); }, 0, second);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "another file operation is still running");

    // This kind was registered without taken_at and is drained here at ResultQuery.
    auto actions = wait_for(inbox, Occasion::ResultQuery, 0);
    ASSERT_EQ(actions.size(), 1u);
    // The exception's message is wrapped as a failure and reaches open_outcome as an error.
    EXPECT_EQ(opened(actions[0]), "failed: background operation failed: server went away");
    EXPECT_FALSE(inbox.pending().is_busy());
    // collect(first) gives the finished record: not succeeded, carrying the kind's failure_id.
    auto record = inbox.pending().collect(first);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->succeeded);
    EXPECT_EQ(record->failure_id, "files.test_failed");
}

TEST(BackgroundInbox, ALoadMakesOutcomesOfStaleKindsGo)
{
    BackgroundInbox inbox;
    auto stale = inbox.add_kind<std::string>({.stale_after_load = true}, open_outcome);
    auto lasting = inbox.add_kind<std::string>({}, open_outcome);
    // Both start at generation 3; draining at 4 means a load came in between, so only the kind
    // without stale_after_load is delivered.
    ASSERT_TRUE(inbox.start<std::string>(stale, [] { return vask_base::Result<std::string>("/stale"); }, 3));
    ASSERT_TRUE(inbox.start<std::string>(lasting, [] { return vask_base::Result<std::string>("/lasting"); }, 3));
    std::this_thread::sleep_for(50ms);
    std::vector<std::string> seen;
    // Retries for up to 200 rounds of 10 ms until something arrives.
    for (int i = 0; i < 200 && seen.empty(); ++i) {
        for (const auto& a : inbox.drain(Occasion::Paint, 4)) // a load happened since they started
            seen.push_back(opened(a));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(seen, std::vector<std::string>{"/lasting"});
}

} // namespace
} // namespace file_explorer
