/*
 * Fault tests for transfer. Each test forces a failure at a chosen point: a full tmpfs, a source
 * that cannot be removed, a killed process, a folder swapped for a link, or an injected
 * directory-read or sync error. Each then checks that nothing appears under its final name at the
 * destination, that the source is whole, and that any leftover staging or quarantine entry is
 * named in the failure text. Tests that need a second device mount a small tmpfs and skip when
 * mounting is not allowed. Fault seams are process-wide, so SeamReset clears them when a test
 * ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/transfer.hpp"
#include "platform/base/fd.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

// Every staging or quarantine entry left in `folder` must be named by the failure text.
void expect_leftovers_named(const fs::path& folder, const std::string& text)
{
    for (const auto& name : names_in(folder)) {
        // Staging and quarantine names share this prefix; each one found must appear in the text
        // as a full path.
        if (name.starts_with(".vask-transfer-")) {
            EXPECT_NE(text.find((folder / name).string()), std::string::npos)
                << name << " left unnamed in: " << text;
        }
    }
}

struct FullDestinationCase {
    const char* label;
    TransferMode mode;
    bool folder;
};

class FullDestination : public testing::TestWithParam<FullDestinationCase> {};

TEST_P(FullDestination, LeavesNoPartialItemAndSourceIntact)
{
    const auto& c = GetParam();
    // A 1 MiB tmpfs against a 4 MiB file (4 << 20 = 4194304 bytes) makes the copy run out of space
    // partway through.
    fileops_test::TmpfsMount mount("1m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    fs::path source;
    if (c.folder) {
        source = dir.mkdir("src/Album");
        dir.write("src/Album/small.txt", "small");
        fileops_test::write_pattern_file(source / "large.bin", std::size_t(4) << 20);
    } else {
        source = dir.mkdir("src") / "large.bin";
        fileops_test::write_pattern_file(source, std::size_t(4) << 20);
    }

    auto outcome = fileops_test::on_operation_queue([&] { return transfer(source, mount.path(), c.mode); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "No space left on device (os error 28)");
    // After the failure the destination is empty, and no staging is left beside the source that a
    // move would have quarantined.
    EXPECT_TRUE(names_in(mount.path()).empty());
    EXPECT_FALSE(fileops_test::has_staging_entry(dir / "src"));
    auto large = c.folder ? source / "large.bin" : source;
    // The source file keeps its full size, so a move did not start removing it.
    EXPECT_EQ(fs::file_size(large), std::size_t(4) << 20);
    if (c.folder) {
        EXPECT_EQ(read_file(source / "small.txt"), "small");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FullDestination,
                         testing::Values(FullDestinationCase{"CopyFile", TransferMode::Copy, false},
                                         FullDestinationCase{"MoveFile", TransferMode::Move, false},
                                         FullDestinationCase{"CopyFolder", TransferMode::Copy, true},
                                         FullDestinationCase{"MoveFolder", TransferMode::Move, true}),
                         [](const auto& info) { return std::string(info.param.label); });

struct UnprivilegedMove {
    const char* source;
    const char* destination;
    int fd;
};

int move_and_report(void* data)
{
    // This runs in the unprivileged child and passes the outcome through the pipe. The return
    // value only says whether all of the text was written: 0 when it was, 1 otherwise.
    auto* job = static_cast<UnprivilegedMove*>(data);
    auto outcome = fileops_test::on_operation_queue([&] { return transfer(job->source, job->destination, TransferMode::Move); });
    std::string text = outcome ? "ok" : outcome.error().text;
    return ::write(job->fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
}

TEST(TransferFaults, UnremovableSourceIsPutBackAndNamesWhatWasKept)
{
    fileops_test::TmpfsMount mount("16m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    auto home = dir.mkdir("home");
    auto project = dir.mkdir("home/Project");
    dir.write("home/Project/a.txt", "alpha");
    dir.write("home/Project/locked/kept.txt", "kept");
    // lchown changes each entry without following links; home itself is changed separately because
    // the iterator does not yield its own root.
    for (const auto& p : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(p.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ::chmod((project / "locked").c_str(), 0555);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::string source = project.string(), destination = mount.path().string();
    UnprivilegedMove job{source.c_str(), destination.c_str(), pipe_fds[1]};
    // The parent closes its write end before reading so that the read loop sees end of file once
    // the child is gone.
    int status = test_support::run_unprivileged(move_and_report, &job);
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    // A negative status means privileges could not be dropped; it is checked only after the pipe
    // has been drained and closed.
    if (status < 0)
        GTEST_SKIP() << "cannot drop privileges here";
    ASSERT_EQ(status, 0);

    EXPECT_TRUE(text.starts_with("Permission denied (os error 13)")) << text;
    // The text must name the quarantine that was kept beside the source in home.
    EXPECT_NE(
        text.find("; partial source quarantine retained at " + (home / ".vask-transfer-source-").string()),
        std::string::npos)
        << text;
    // The source is back under its own path with both files, and nothing was published on the
    // tmpfs.
    EXPECT_EQ(read_file(project / "a.txt"), "alpha");
    EXPECT_EQ(read_file(project / "locked" / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(mount.path() / "Project"));
    expect_leftovers_named(home, text);
    expect_leftovers_named(mount.path(), text);
}

TEST(TransferFaults, KilledCopyLeavesNoItemUnderItsFinalName)
{
    test_support::TempDir dir;
    auto source = dir.mkdir("src") / "big.bin";
    // A 256 MiB source keeps the copy running long enough to be killed partway through.
    fileops_test::write_pattern_file(source, std::size_t(256) << 20);
    auto dest = dir.mkdir("dest");

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child runs the copy and leaves with _exit, so the test framework's exit handlers do not
    // run a second time in the forked copy.
    if (child == 0)
        ::_exit(fileops_test::on_operation_queue([&] { return transfer(source, dest, TransferMode::Copy); }) ? 0 : 1);

    // Kill the child as soon as its payload holds some data.
    bool seen_payload = false;
    // The loop polls up to 20000 times, about 200 µs apart, for a staging entry whose payload file
    // already holds data.
    for (int i = 0; i < 20000 && !seen_payload; ++i) {
        for (const auto& name : names_in(dest)) {
            std::error_code ec;
            if (name.starts_with(".vask-transfer-") && fs::file_size(dest / name / "payload", ec) > 0 && !ec)
                seen_payload = true;
        }
        if (!seen_payload)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the child exited normally it finished before the kill arrived, and the case cannot be
    // tested.
    if (!WIFSIGNALED(status))
        GTEST_SKIP() << "the copy finished before it could be interrupted";
    ASSERT_TRUE(seen_payload);
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    // Only staging entries may remain: a killed copy must never leave a partial big.bin under its
    // final name.
    for (const auto& name : names_in(dest))
        EXPECT_TRUE(name.starts_with(".vask-transfer-")) << name;
    EXPECT_EQ(fs::file_size(source), std::size_t(256) << 20);
}

TEST(TransferFaults, FolderSwappedForLinkBeforeOpenIsNotFollowed)
{
    test_support::TempDir dir;
    auto tree = dir.mkdir("src/Tree");
    dir.write("src/Tree/sub/own.txt", "own");
    auto outside = dir.mkdir("outside");
    dir.write("outside/secret.txt", "secret");
    auto dest = dir.mkdir("dest");

    CopyTreeHooks hooks;
    // The hook runs before the copy opens each entry; replacing sub with a link just before it is
    // opened must make that open fail with the loop error rather than read the outside folder, and
    // nothing reaches dest.
    hooks.before_open = [&](const fs::path& entry) {
        if (entry == tree / "sub") {
            fs::rename(tree / "sub", tree / "sub.orig");
            fs::create_directory_symlink(outside, tree / "sub");
        }
    };
    auto outcome = transfer(tree, dest, TransferMode::Copy, hooks);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(names_in(dest).empty());
}

TEST(TransferFaults, OpenFolderSwappedForLinkKeepsCopyingTheOriginal)
{
    test_support::TempDir dir;
    auto tree = dir.mkdir("src/Tree");
    dir.write("src/Tree/sub/a.txt", "original a");
    dir.write("src/Tree/sub/b.txt", "original b");
    auto outside = dir.mkdir("outside");
    dir.write("outside/a.txt", "secret a");
    dir.write("outside/b.txt", "secret b");
    auto dest = dir.mkdir("dest");

    bool swapped = false;
    CopyTreeHooks hooks;
    hooks.before_open = [&](const fs::path& entry) {
        // This swap happens when the first child of sub is about to be opened, after sub itself is
        // open; the flag keeps it to one swap. The copy must keep reading the folder it already
        // opened, so the result holds the original files and a real folder.
        if (!swapped && entry.parent_path() == tree / "sub") {
            fs::rename(tree / "sub", tree / "moved");
            fs::create_directory_symlink(outside, tree / "sub");
            swapped = true;
        }
    };
    auto outcome = transfer(tree, dest, TransferMode::Copy, hooks);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(read_file(*outcome / "sub" / "a.txt"), "original a");
    EXPECT_EQ(read_file(*outcome / "sub" / "b.txt"), "original b");
    EXPECT_FALSE(fs::is_symlink(*outcome / "sub"));
}

} // namespace

namespace {

// Resets the directory-read and sync seams when a test ends, whatever it asserted.
struct SeamReset {
    ~SeamReset()
    {
        // -1 turns the directory-read fault off, and 0 turns the sync fault off; as a destructor
        // this also runs when an ASSERT returns early.
        vask_base::fault::fail_directory_read_after(-1, 0);
        vask_base::fault::fail_next_sync(0);
    }
};

// A folder of `count` small files inside `parent`.
fs::path many_files(test_support::TempDir& dir, const std::string& name, int count)
{
    auto folder = dir.mkdir(name);
    for (int i = 0; i < count; ++i)
        dir.write(name + "/file-" + std::to_string(i) + ".txt", std::to_string(i));
    return folder;
}

TEST(TransferFaults, FolderReadErrorFailsTheMoveAndKeepsEverySourceFile)
{
    SeamReset reset;
    fileops_test::TmpfsMount mount("64m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    // 3000 names give the folder more than one batch of reads, so the failure injected after the
    // first batch lands partway through.
    auto source = many_files(dir, "Project", 3000);

    // The first batch of names reads fine; the next read of the folder fails as a bad disk would.
    vask_base::fault::fail_directory_read_after(1, EIO);
    auto outcome = fileops_test::on_operation_queue([&] { return transfer(source, mount.path(), TransferMode::Move); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "Input/output error (os error 5)");
    // The move fails as a whole: every source file stays, the tmpfs is empty, and no staging is
    // left beside the source.
    EXPECT_EQ(names_in(source).size(), 3000u);
    EXPECT_TRUE(names_in(mount.path()).empty());
    EXPECT_FALSE(fileops_test::has_staging_entry(dir.path()));
}

TEST(TransferFaults, SourceStaysWhenTheCopyCannotBeMadeDurable)
{
    SeamReset reset;
    fileops_test::TmpfsMount mount("16m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    auto source = dir.write("src/report.txt", "quarterly");

    // Failing the next sync means the staged copy cannot be made durable, so the move must stop
    // before it touches the source.
    vask_base::fault::fail_next_sync(EIO);
    auto outcome = fileops_test::on_operation_queue([&] { return transfer(source, mount.path(), TransferMode::Move); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "Input/output error (os error 5)");
    // The source file keeps its content and nothing was published on the tmpfs.
    EXPECT_EQ(read_file(source), "quarterly");
    EXPECT_TRUE(names_in(mount.path()).empty());
}

} // namespace
