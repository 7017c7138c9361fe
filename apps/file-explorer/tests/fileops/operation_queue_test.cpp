// The operation queue and stopping file operations: order, stops mid-copy and mid-move that
// leave nothing half-written and every unmoved source in place, and abandoned staging.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <vector>

#include "fileops/clipboard.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "fileops/operation_queue.hpp"
#include "fileops/progress.hpp"
#include "fileops/staging.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
namespace fs = std::filesystem;

namespace {

// Runs `work` on a queue with `observer` watching its progress; waits for it.
template <typename F>
auto run_observed(std::function<void(OperationProgress&)> observer, F work)
{
    std::optional<decltype(work())> result;
    OperationQueue queue;
    auto ticket = queue.submit([&] {
        // The observer is installed from inside the operation because current_progress() is the
        // progress of the operation running on this thread.
        current_progress()->set_observer(observer);
        result.emplace(work());
    });
    // wait returns only after the operation has finished, so result is filled by the time it is
    // read.
    queue.wait(ticket, std::nullopt);
    return std::move(*result);
}

// Five operations each sleep briefly. A counter of running operations catches any overlap, and the
// recorded order must match submission.
TEST(OperationQueue, RunsOperationsOneAtATimeInTheOrderTheyCame)
{
    OperationQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0}, overlapped{0};
    std::vector<OperationQueue::Ticket> tickets;
    for (int i = 0; i < 5; ++i)
        tickets.push_back(queue.submit([&, i] {
            if (running.fetch_add(1) != 0)
                ++overlapped;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
        }));
    // Waiting for the last ticket is enough, because every earlier ticket must already be finished
    // by then.
    EXPECT_TRUE(queue.wait(tickets.back(), std::nullopt));
    for (const auto& ticket : tickets)
        EXPECT_TRUE(ticket->finished());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(overlapped.load(), 0);
}

// Destroying the queue while the first spinner runs must stop it and also the one still waiting.
// The waiting one still runs, sees the stop at once and ends.
TEST(OperationQueue, DroppingTheQueueStopsTheRunningAndTheWaitingOperations)
{
    std::atomic<int> stopped{0};
    std::atomic<bool> started{false};
    {
        OperationQueue queue;
        auto spin = [&] {
            started = true;
            while (!stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++stopped;
        };
        queue.submit(spin);
        queue.submit(spin);
        // Waiting for the first start makes the stop hit one running operation and one queued one.
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(stopped.load(), 2) << "each operation ran, saw the stop and ended";
}

// A 256 MiB copy is stopped after 32 MiB. The report lists the source as not done, and the
// destination stays empty.
TEST(StoppedTransfers, CopyStoppedMidFileLeavesNoStagingAndNoItem)
{
    test_support::TempDir dir;
    auto source = dir.mkdir("src") / "big.bin";
    fileops_test::write_pattern_file(source, std::size_t(256) << 20);
    auto dest = dir.mkdir("dest");
    std::uint64_t seen_total = 0;

    auto report = run_observed(
        [&](OperationProgress& p) {
            auto s = p.snapshot();
            seen_total = s.bytes_total;
            // Each time the observer runs, it records bytes_total and asks to cancel once 32 MiB
            // are done.
            if (s.bytes_done >= (std::uint64_t(32) << 20))
                p.request_cancel();
        },
        [&] { return paste_items({source}, dest, TransferMode::Copy); });

    EXPECT_EQ(seen_total, std::uint64_t(256) << 20) << "the copy knew its size before it started";
    EXPECT_TRUE(report.published.empty());
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.not_done, std::vector<fs::path>{source});
    EXPECT_TRUE(names_in(dest).empty()) << "no staging, no partial item";
    EXPECT_EQ(fs::file_size(source), std::size_t(256) << 20);
}

// A move onto another file system stopped part way: every item is either published whole or
// still at its source, never both, never neither, and nothing private is left.
struct StoppedMoveCase {
    // label becomes the test name through the instantiation's name generator.
    const char* label;
    bool one_folder;      // one folder of 3,000 files, else 3,000 files
    std::uint64_t after;  // items finished (files) or bytes copied (folder) before the stop
};

class StoppedMove : public testing::TestWithParam<StoppedMoveCase> {};

// For separate files, each ends up either at its source or on the tmpfs. For one folder, a stop
// mid-folder publishes nothing, and the folder stays whole at its source.
TEST_P(StoppedMove, LeavesEveryUnmovedSourceInPlace)
{
    const auto& c = GetParam();
    fileops_test::TmpfsMount mount("64m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    auto src = dir.mkdir("src");
    auto files = c.one_folder ? dir.mkdir("src/Album") : src;
    const std::string body(4096, 'x');
    std::vector<fs::path> items;
    for (int i = 0; i < 3000; ++i) {
        auto name = "f" + std::to_string(i) + ".txt";
        // Each body is 4096 'x' bytes followed by the file's index, so a moved file can be checked
        // for its exact content.
        dir.write(fs::relative(files / name, dir.path()).string(), body + std::to_string(i));
        if (!c.one_folder)
            items.push_back(files / name);
    }
    if (c.one_folder)
        items.push_back(files);

    auto report = run_observed(
        [&](OperationProgress& p) {
            auto s = p.snapshot();
            // Separate files stop after 1000 finished items. The folder stops after 4 MiB, about a
            // third of its 3,000 files of just over 4 KiB each.
            if ((c.one_folder ? s.bytes_done : s.items_done) >= c.after)
                p.request_cancel();
        },
        [&] { return paste_items(items, mount.path(), TransferMode::Move); });

    EXPECT_TRUE(report.failures.empty());
    EXPECT_FALSE(report.not_done.empty()) << "the stop came before the end";
    // published plus not_done must add up to the number of items given.
    EXPECT_EQ(report.published.size() + report.not_done.size(), items.size());
    for (const auto& name : names_in(mount.path()))
        EXPECT_FALSE(name.starts_with(".vask-transfer-")) << name;
    for (const auto& name : names_in(c.one_folder ? src : files))
        EXPECT_FALSE(name.starts_with(".vask-transfer-")) << name;
    if (c.one_folder) {
        EXPECT_TRUE(report.published.empty());
        EXPECT_EQ(names_in(files).size(), 3000u) << "the folder stays whole";
        EXPECT_TRUE(names_in(mount.path()).empty());
    } else {
        // At least the items finished before the stop must have been published.
        EXPECT_GE(report.published.size(), c.after);
        for (int i = 0; i < 3000; ++i) {
            auto name = "f" + std::to_string(i) + ".txt";
            const bool at_source = fs::exists(files / name), moved = fs::exists(mount.path() / name);
            // Exactly one of the source and the destination holds each file.
            EXPECT_NE(at_source, moved) << name;
            if (moved) {
                EXPECT_EQ(fileops_test::read_file(mount.path() / name), body + std::to_string(i));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedMove,
                         testing::Values(StoppedMoveCase{"ThreeThousandFiles", false, 1000},
                                         StoppedMoveCase{"OneFolderOfThreeThousand", true, std::uint64_t(4) << 20}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
