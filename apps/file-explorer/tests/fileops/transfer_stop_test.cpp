// Stopping a move once its source has started to leave: the steps after that run to their end, a
// failure is told even when a stop was asked for, and the source-leaving record is on stable
// storage before the source is touched.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fileops/clipboard.hpp"
#include "fileops/fault_points.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "fileops/progress.hpp"
#include "fileops/staging.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

// Pastes `items` into `destination` on an operation queue, asking the paste to stop at the
// `occurrence`th fault point of `phase`.
PasteReport paste_stopped_at(const std::vector<fs::path>& items, const fs::path& destination, TransferMode mode,
                             TransferPhase phase, bool* reached = nullptr, int occurrence = 1)
{
    return fileops_test::on_operation_queue([&] {
        int seen = 0;
        // The probe counts only calls for `phase`; on the occurrence-th one it asks the current
        // progress to cancel and notes that it got there. Other phases pass through.
        FaultProbe probe = [&](TransferPhase at) {
            if (at == phase && ++seen == occurrence) {
                current_progress()->request_cancel();
                if (reached)
                    *reached = true;
            }
        };
        // The scope installs the probe for the paste that follows and removes it when the queued
        // job returns.
        FaultProbeScope scope(&probe);
        return paste_items(items, destination, mode);
    });
}

struct StoppedPhase {
    TransferPhase phase;
    bool moved; // past the point of no return the move finishes
    int occurrence = 1;
};

class StopDuringMove : public testing::TestWithParam<StoppedPhase> {};

TEST_P(StopDuringMove, HonoursTheStopOnlyBeforeTheSourceLeaves)
{
    const auto& c = GetParam();
    fileops_test::TmpfsMount mount("16m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    auto folder = dir.mkdir("src/Album");
    dir.write("src/Album/a.txt", "alpha");
    dir.write("src/Album/sub/b.txt", "beta");
    auto other = dir.write("src/later.txt", "later");

    bool reached = false;
    // The folder is pasted first and later.txt second, so later.txt shows whether the stop was
    // honoured before the next item.
    auto report = paste_stopped_at({folder, other}, mount.path(), TransferMode::Move, c.phase, &reached, c.occurrence);
    ASSERT_TRUE(reached) << phase_name(c.phase);
    // A stop is never reported as a failure, whichever side of the point of no return it falls on.
    EXPECT_TRUE(report.failures.empty()) << report.failures.front().second;
    if (c.moved) {
        // Past the point of no return, the folder is published whole and its source is gone, and
        // only the second item is left undone.
        ASSERT_EQ(report.published.size(), 1u);
        EXPECT_EQ(read_file(mount.path() / "Album/sub/b.txt"), "beta");
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(report.not_done, std::vector<fs::path>{other}) << "the stop is honoured before the next item";
    } else {
        // Before that point the stop is honoured at once: both items stay undone, the source is
        // whole, and the tmpfs is empty.
        EXPECT_TRUE(report.published.empty());
        EXPECT_EQ(read_file(folder / "sub/b.txt"), "beta");
        EXPECT_EQ(report.not_done.size(), 2u);
        EXPECT_TRUE(names_in(mount.path()).empty());
    }
    EXPECT_EQ(read_file(other), "later");
    // Whichever way the move ended, no staging is left on either side.
    EXPECT_FALSE(fileops_test::has_staging_entry(mount.path()));
    EXPECT_FALSE(fileops_test::has_staging_entry(dir / "src"));
}

INSTANTIATE_TEST_SUITE_P(Phases, StopDuringMove,
                         testing::Values(StoppedPhase{TransferPhase::Copy, false}, StoppedPhase{TransferPhase::Sync, false},
                                         StoppedPhase{TransferPhase::Marker, true},
                                         StoppedPhase{TransferPhase::Quarantine, true},
                                         StoppedPhase{TransferPhase::SourceRemoval, true},
                                         // The first is the rename a move tries before copying.
                                         StoppedPhase{TransferPhase::Publish, false, 1},
                                         StoppedPhase{TransferPhase::Publish, true, 2}),
                         [](const auto& info) {
                             // The phase name is stripped of dashes because test parameter names
                             // may only hold letters, digits and underscores; the occurrence
                             // number keeps the two Publish cases apart.
                             std::string name(phase_name(info.param.phase));
                             std::erase(name, '-');
                             return name + std::to_string(info.param.occurrence);
                         });

struct UnremovableMove {
    const char* source;
    const char* destination;
    int fd;
};

// As the unprivileged user: moves the folder, stopping at the source's removal, and writes what the
// paste reported to the pipe.
int move_stopped_at_removal(void* data)
{
    auto* job = static_cast<UnremovableMove*>(data);
    // The stop is asked for at the source's removal, where the read-only locked folder makes the
    // removal fail.
    auto report = paste_stopped_at({job->source}, job->destination, TransferMode::Move, TransferPhase::SourceRemoval);
    // The first line gives the counts, then each failure reason on its own line, then the notice
    // for one item; the parent checks the text from its start.
    std::string text = "failures=" + std::to_string(report.failures.size()) +
                       " not_done=" + std::to_string(report.not_done.size()) + "\n";
    for (const auto& [item, why] : report.failures)
        text += why + "\n";
    text += paste_notice(1, report);
    return ::write(job->fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
}

TEST(StopDuringMove, StopWhileAnUnremovableSourceIsRemovedPutsItBackAndTellsTheFailure)
{
    fileops_test::TmpfsMount mount("16m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    ::chmod(mount.path().c_str(), 0777);
    test_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    auto home = dir.mkdir("home");
    auto project = dir.mkdir("home/Project");
    dir.write("home/Project/a.txt", "alpha");
    dir.write("home/Project/locked/kept.txt", "kept");
    for (const auto& p : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(p.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ::chmod((project / "locked").c_str(), 0555);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::string source = project.string(), destination = mount.path().string();
    UnremovableMove job{source.c_str(), destination.c_str(), pipe_fds[1]};
    int status = test_support::run_unprivileged(move_stopped_at_removal, &job);
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    if (status < 0)
        GTEST_SKIP() << "cannot drop privileges here";
    ASSERT_EQ(status, 0) << text;

    // The failure is told, not counted as "not pasted", and the source is whole in its place.
    EXPECT_TRUE(text.starts_with("failures=1 not_done=0\nPermission denied (os error 13)")) << text;
    // The source was put back without error: the text must not report that restoring it failed.
    EXPECT_EQ(text.find("source restoration failed"), std::string::npos) << text;
    EXPECT_EQ(read_file(project / "a.txt"), "alpha");
    EXPECT_EQ(read_file(project / "locked" / "kept.txt"), "kept");
    // The staged copy on the tmpfs is removed as well, not just left unpublished.
    EXPECT_TRUE(names_in(mount.path()).empty()) << "no staged copy is left behind: " << text;
}

// The system calls a child made, as strace wrote them.
std::vector<std::string> traced_lines(const fs::path& log)
{
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TransferDurability, SourceLeavesOnlyAfterItsRecordIsOnStableStorage)
{
    fileops_test::TmpfsMount mount("16m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    auto source = dir.write("src/report.txt", "quarterly");
    const fs::path log = dir / "trace.log";

    int ready[2];
    // The child blocks on this pipe until the parent writes one byte after strace has attached, so
    // every call the move makes is traced.
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        ::close(ready[1]);
        // Waits until the tracer is attached.
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        auto outcome = transfer(source, mount.path(), TransferMode::Move);
        ::_exit(outcome ? 0 : 1);
    }
    ::close(ready[0]);
    fileops_test::ProgramRun traced_run;
    std::thread tracer([&] {
        // strace follows forks, traces only opens, fsyncs, syncfs and renames, and writes to the
        // log. It runs on its own thread because run_program returns only once strace ends, when
        // the traced child exits.
        traced_run = fileops_test::run_program({"strace", "-f", "-qq", "-e", "trace=openat,fsync,syncfs,renameat2",
                                                "-o", log.string(), "-p", std::to_string(child)});
    });
    // strace has attached once the child's status names a tracer.
    bool attached = false;
    // The loop polls /proc up to 500 times, 10 ms apart (about 5 s), for a nonzero TracerPid.
    for (int i = 0; i < 500 && !attached; ++i) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("TracerPid:") && line != "TracerPid:\t0")
                attached = true;
        if (!attached)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(::write(ready[1], "x", 1), 1);
    ::close(ready[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    tracer.join();
    const int traced = traced_run.exit_code;
    // The skip is decided only after waiting for the child and joining the tracer, so nothing is
    // left running.
    if (!attached || traced != 0)
        GTEST_SKIP() << "cannot trace a child here (strace exit " << traced << ")";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(mount.path() / "report.txt"), "quarterly");

    // In order: the staged copy is synced, the record is written and synced, its folder is synced,
    // and only then is the source renamed aside.
    const auto lines = traced_lines(log);
    // These capture the descriptor of the opened source-leaving record, the descriptor of a
    // staging folder opened with O_DIRECTORY (36 characters of hex and dashes), and the rename of
    // report.txt to a quarantine name.
    const std::regex open_marker(R"(openat\(.*/source-leaving", .*\) = (\d+))");
    const std::regex open_staging(R"(openat\(AT_FDCWD, ".*/\.vask-transfer-[0-9a-f-]{36}", [^)]*O_DIRECTORY[^)]*\) = (\d+))");
    const std::regex quarantine(R"(renameat2\(.*report\.txt", .*\.vask-transfer-source-)");
    // The steps go: 0 waits for the syncfs of the staged copy, 1 for the record's open, 2 for a
    // successful fsync of that descriptor, 3 for the staging folder's open, and 4 for its
    // successful fsync; 5 means ready. A quarantine rename counts only when the earlier branches
    // do not match, and it must arrive at step 5.
    int step = 0;
    std::string marker_fd, staging_fd;
    for (const auto& line : lines) {
        std::smatch m;
        if (step == 0 && line.find("syncfs(") != std::string::npos)
            step = 1;
        else if (step == 1 && std::regex_search(line, m, open_marker))
            marker_fd = m[1], step = 2;
        else if (step == 2 && std::regex_search(line, std::regex("fsync\\(" + marker_fd + "\\)\\s+= 0")))
            step = 3;
        else if (step == 3 && std::regex_search(line, m, open_staging))
            staging_fd = m[1], step = 4;
        else if (step == 4 && std::regex_search(line, std::regex("fsync\\(" + staging_fd + "\\)\\s+= 0")))
            step = 5;
        else if (std::regex_search(line, quarantine)) {
            EXPECT_EQ(step, 5) << "the source was renamed aside before its record was durable";
            step = 6;
        }
    }
    std::string all;
    for (const auto& line : lines)
        all += line + "\n";
    // Step 6 also proves that the quarantine rename happened at all; on failure the whole trace is
    // printed.
    EXPECT_EQ(step, 6) << all;
}

} // namespace
