/*
 * Exercises the background plumbing, where a worker fills a ResultSlot and the caller later takes
 * from it. start_background_operation runs a callable and stores either its result or its
 * exception as a failure. PendingOperations lets one effect action run at a time and keeps a
 * completion record that only the invocation that started it can collect. Outcomes arrive at an
 * unknown time, so tests poll rather than wait on the worker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "fileops/background_runner.hpp"

using namespace file_explorer;

namespace {

// Polls up to 5000 times with a 1 ms sleep, so it gives up after at least five seconds and returns
// nullopt rather than hanging.
template <typename T> std::optional<T> wait_for_outcome(ResultSlot<T>& slot)
{
    for (int i = 0; i < 5000; ++i) {
        if (auto value = slot.take())
            return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(ResultSlot, TakeEmptiesTheCellAndCopiesShareIt)
{
    ResultSlot<vask_base::Result<int>> slot;
    // The copy shares the same cell, so a store through it is seen by take on the original.
    auto shared = slot;
    EXPECT_FALSE(slot.take());
    shared.store(1);
    shared.store(2); // replaces an outcome nobody took
    EXPECT_EQ(slot.take(), vask_base::Result<int>(2));
    EXPECT_FALSE(slot.has_value());
}

TEST(Runner, WorkerStoresItsOutcome)
{
    ResultSlot<vask_base::Result<std::string>> slot;
    ASSERT_TRUE(
        start_background_operation<std::string>([] { return vask_base::Result<std::string>("done"); }, slot));
    EXPECT_EQ(wait_for_outcome(slot), vask_base::Result<std::string>("done"));
}

TEST(Runner, ThrowingWorkerStoresAFailure)
{
    ResultSlot<vask_base::Result<int>> slot;
    ASSERT_TRUE(start_background_operation<int>(
        []() -> vask_base::Result<int> { throw std::runtime_error("server went away"); }, slot));
    auto outcome = wait_for_outcome(slot);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().text, "background operation failed: server went away");
}

TEST(PendingOperations, SecondEffectActionIsRefusedWhileBusy)
{
    PendingOperations pending;
    ASSERT_TRUE(pending.admit());
    InvocationId first{1};
    pending.start(first, "account-1");
    EXPECT_TRUE(pending.is_busy());
    EXPECT_EQ(pending.running_remote(), "account-1");
    EXPECT_EQ(pending.admit().error().text, "another file operation is still running");
}

TEST(PendingOperations, CompletionIsCollectedOnlyByItsInvocation)
{
    PendingOperations pending;
    // A two-part id and a different one-part id, so collect has to match the whole id.
    InvocationId id{7, 7};
    InvocationId other{9};
    pending.start(id, "account");
    ResultSlot<vask_base::Result<int>> slot;
    ASSERT_TRUE(start_background_operation<int>(
        []() -> vask_base::Result<int> { return vask_base::failure("401"); }, slot));
    std::optional<vask_base::Result<int>> outcome;
    for (int i = 0; i < 5000 && !outcome; ++i) {
        // poll takes the outcome when one is there, ends the pending action and records it under
        // the given message key with the failure text.
        outcome = poll(slot, pending, "files.remote_dav_failed");
        if (!outcome)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(pending.is_busy());
    EXPECT_FALSE(pending.pending_invocation());
    EXPECT_FALSE(pending.running_remote());
    EXPECT_FALSE(pending.collect(other));
    auto record = pending.collect(id);
    ASSERT_TRUE(record);
    // The record holds the id, false for a failure, the message key and the error text.
    EXPECT_EQ(*record, (CompletionRecord{id, false, "files.remote_dav_failed", "401"}));
    // A record is handed out only once; after that the slot for a new action is open again.
    EXPECT_FALSE(pending.collect(id));
    EXPECT_TRUE(pending.admit());
}

TEST(PendingOperations, OutcomeWithoutPendingActionKeepsNoRecord)
{
    PendingOperations pending;
    // With no start before it there is no invocation to attach the outcome to, so nothing is kept.
    pending.complete(vask_base::Result<int>(1), "files.remote_dav_failed");
    EXPECT_FALSE(pending.completed());
}

} // namespace
