/*
 * Tests of transfer in ordinary cases. A move within one file system is a single rename that keeps
 * the inode, and a move to another device copies first and then removes the source. Copies keep
 * mode bits, times and symlink targets, and a name already taken at the destination gets a
 * numbered free name. A folder moved into itself, or an item moved into its own folder, is refused
 * before anything is written. Names that are not UTF-8 pass through as bytes, and FIFOs are
 * refused without blocking. Each call returns the published path or an error whose text is
 * checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::has_staging_entry;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

// 64 MiB; the device and inode comparison, not timing, is what proves the move was a rename.
constexpr std::size_t kBigFile = std::size_t(64) << 20;

TEST(Transfer, MoveWithinOneFileSystemIsOneRename)
{
    test_support::TempDir dir;
    auto source = dir.mkdir("src") / "big.bin";
    fileops_test::write_pattern_file(source, kBigFile);
    auto dest = dir.mkdir("dest");
    auto before = fileops_test::device_inode(source);

    auto outcome = transfer(source, dest, TransferMode::Move);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, dest / "big.bin");
    // The same device and inode after the move means the file was renamed, not copied and deleted.
    EXPECT_EQ(fileops_test::device_inode(dest / "big.bin"), before);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(has_staging_entry(dest));
    EXPECT_FALSE(has_staging_entry(dir / "src"));
}

TEST(Transfer, MoveOntoTakenNamePublishesNextNameAndKeepsExisting)
{
    test_support::TempDir dir;
    auto source = dir.write("src/name.ext", "new");
    auto existing = dir.write("dest/name.ext", "old");
    auto outcome = transfer(source, dir / "dest", TransferMode::Move);
    ASSERT_TRUE(outcome) << outcome.error();
    // The free name puts " 2" before the extension, and the file already there keeps its content.
    EXPECT_EQ(*outcome, dir / "dest" / "name 2.ext");
    EXPECT_EQ(read_file(existing), "old");
    EXPECT_EQ(read_file(*outcome), "new");
}

TEST(Transfer, CrossDeviceMoveCopiesQuarantinesAndRemoves)
{
    fileops_test::TmpfsMount mount("64m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    auto tree = dir.mkdir("src/Tree");
    dir.write("src/Tree/a.txt", "alpha");
    dir.write("src/Tree/sub/b.txt", "beta");
    // A dangling link must be copied as a link with the same target text, not followed.
    fs::create_symlink("../missing", tree / "sub" / "dangling");
    ::chmod((tree / "a.txt").c_str(), 0640);

    auto outcome = transfer(tree, mount.path(), TransferMode::Move);
    ASSERT_TRUE(outcome) << outcome.error();
    auto moved = mount.path() / "Tree";
    EXPECT_EQ(*outcome, moved);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(read_file(moved / "a.txt"), "alpha");
    EXPECT_EQ(read_file(moved / "sub" / "b.txt"), "beta");
    EXPECT_EQ(fs::read_symlink(moved / "sub" / "dangling"), "../missing");
    // The mode 0640 survives the copy to another device.
    EXPECT_EQ(fs::status(moved / "a.txt").permissions(), fs::perms(0640));
    EXPECT_FALSE(has_staging_entry(mount.path()));
    EXPECT_FALSE(has_staging_entry(dir / "src"));
}

TEST(Transfer, CopyKeepsModeBitsAndReproducesLinks)
{
    test_support::TempDir dir;
    auto tree = dir.mkdir("src/Tree");
    auto script = dir.write("src/Tree/run.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0751);
    ::chmod(tree.c_str(), 0750);
    fs::create_symlink("run.sh", tree / "link");
    auto outcome = transfer(tree, dir.mkdir("dest"), TransferMode::Copy);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(fs::status(*outcome / "run.sh").permissions(), fs::perms(0751));
    // The folder's own 0750 is kept as well as its file's 0751.
    EXPECT_EQ(fs::status(*outcome).permissions(), fs::perms(0750));
    EXPECT_TRUE(fs::is_symlink(*outcome / "link"));
    EXPECT_EQ(fs::read_symlink(*outcome / "link"), "run.sh");
    EXPECT_TRUE(fs::exists(script));
}

TEST(Transfer, FolderIntoItselfOrDescendantFailsBeforeWriting)
{
    test_support::TempDir dir;
    auto a = dir.mkdir("A");
    auto b = dir.mkdir("A/B");
    // Both modes are tried against A itself and its child A/B; each must fail with the same text
    // and leave the destination's listing unchanged.
    for (auto mode : {TransferMode::Copy, TransferMode::Move}) {
        for (const auto& dest : {a, b}) {
            auto before = fileops_test::names_in(dest);
            auto outcome = transfer(a, dest, mode);
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().text, "cannot copy or move a folder into itself");
            EXPECT_EQ(fileops_test::names_in(dest), before);
        }
    }
}

TEST(Transfer, MoveIntoOwnFolderFailsCopySucceeds)
{
    test_support::TempDir dir;
    auto source = dir.write("notes.txt", "x");
    auto moved = transfer(source, dir.path(), TransferMode::Move);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text, "the item is already in this folder");
    // Another spelling of the same folder is still the same folder.
    auto again = transfer(source, dir / ".", TransferMode::Move);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "the item is already in this folder");
    // A copy into the item's own folder is allowed and takes the next free name.
    auto copied = transfer(source, dir.path(), TransferMode::Copy);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, dir / "notes 2.txt");
}

TEST(Transfer, SourceWithoutNameFails)
{
    test_support::TempDir dir;
    dir.mkdir("sub");
    // The source's last component is "..", which cannot serve as the item's name, so the transfer
    // must fail.
    auto outcome = transfer(dir / "sub" / "..", dir.mkdir("dest"), TransferMode::Copy);
    ASSERT_FALSE(outcome);
}

TEST(Transfer, NamesThatAreNotUtf8CopyAndMove)
{
    const std::string name = "caf\xe9 \xff.txt";
    test_support::TempDir dir;
    auto source = dir.write("src/" + name, "bytes");
    auto dest = dir.mkdir("dest");

    auto copied = transfer(source, dest, TransferMode::Copy);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->filename().native(), name);
    EXPECT_EQ(read_file(dest / name), "bytes");

    auto second = transfer(source, dest, TransferMode::Copy);
    ASSERT_TRUE(second) << second.error();
    // The numbered name keeps the raw bytes and inserts " 2" before the extension.
    EXPECT_EQ(second->filename().native(), "caf\xe9 \xff 2.txt");

    auto moved = transfer(source, dir.mkdir("other"), TransferMode::Move);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->filename().native(), name);
    EXPECT_FALSE(fs::exists(source));
}

TEST(Transfer, NonUtf8FolderCrossDeviceMove)
{
    fileops_test::TmpfsMount mount("8m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    // The cross-device path has to handle a folder name and a file name that are not valid UTF-8
    // as well.
    const std::string name = "d\xc3\x28ir";
    dir.write("src/" + name + "/in\xfe.txt", "inner");
    auto outcome = transfer(dir / "src" / name, mount.path(), TransferMode::Move);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(read_file(mount.path() / name / "in\xfe.txt"), "inner");
    EXPECT_FALSE(fs::exists(dir / "src" / name));
}

TEST(Transfer, FifoIsRefusedWithoutHanging)
{
    test_support::TempDir dir;
    auto folder = dir.mkdir("src/withpipe");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "src" / "lonepipe").c_str(), 0600), 0);
    auto dest = dir.mkdir("dest");

    // Both copies run on another thread so that a block on a FIFO can be caught after 10 s instead
    // of hanging the test.
    auto run = std::async(std::launch::async, [&] {
        return std::pair{transfer(folder, dest, TransferMode::Copy),
                         transfer(dir / "src" / "lonepipe", dest, TransferMode::Copy)};
    });
    if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release a reader stuck on a pipe so the test ends instead of hanging.
        for (const auto& pipe : {folder / "pipe", dir / "src" / "lonepipe"})
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the copy blocked on a pipe";
    }
    auto [tree, lone] = run.get();
    ASSERT_FALSE(tree);
    // The FIFO inside a folder and the lone FIFO are both refused with the same text, and nothing
    // reaches dest.
    EXPECT_EQ(tree.error().text, "source type changed during copy");
    ASSERT_FALSE(lone);
    EXPECT_EQ(lone.error().text, "source type changed during copy");
    EXPECT_TRUE(fileops_test::names_in(dest).empty());
}

} // namespace

namespace {

// A copy, and a move that has to copy, is the same file in its new place: it keeps its
// modification and access times to the nanosecond and its permission bits; folders keep theirs
// after their content was written.
TEST(TransferKeeps, TimesAndPermissionBits)
{
    fileops_test::TmpfsMount mount("16m");
    test_support::TempDir dir;
    // Each pair is access time then modification time, as utimensat expects; the checks below tell
    // them apart by their nanoseconds.
    const struct timespec file_times[] = {{1600000000, 123456789}, {1614834367, 987654321}};
    const struct timespec folder_times[] = {{1500000000, 5}, {1500000001, 7}};
    auto make = [&](const std::string& name) {
        auto folder = dir.mkdir(name);
        auto file = dir.write(name + "/tool.sh", "#!/bin/sh\n");
        auto link = folder / "link";
        fs::create_symlink("tool.sh", link);
        ::chmod(file.c_str(), 0750);
        ::chmod(folder.c_str(), 0710);
        EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), file_times, 0), 0);
        // AT_SYMLINK_NOFOLLOW sets the link's own times rather than the target's.
        EXPECT_EQ(::utimensat(AT_FDCWD, link.c_str(), file_times, AT_SYMLINK_NOFOLLOW), 0);
        // The folder's times are set last because creating its entries above changed its
        // modification time.
        EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), folder_times, 0), 0);
        return folder;
    };
    struct Case {
        const char* label;
        TransferMode mode;
        bool other_device;
    } cases[] = {{"copy", TransferMode::Copy, false}, {"copy to another device", TransferMode::Copy, true},
                 {"move to another device", TransferMode::Move, true}};
    for (const auto& c : cases) {
        // The two cases that need another device are skipped when the tmpfs could not be mounted.
        if (c.other_device && !mount.is_mounted())
            continue;
        // &c - cases is the case's index, 0 to 2, which gives each case its own source and
        // destination names.
        auto folder = make(std::string("src-") + std::to_string(&c - cases));
        auto dest = c.other_device ? mount.path() : dir.mkdir(std::string("dest-") + std::to_string(&c - cases));
        auto outcome = transfer(folder, dest, c.mode);
        ASSERT_TRUE(outcome) << c.label << ": " << outcome.error();
        struct stat file {}, link {}, top {};
        ASSERT_EQ(::lstat((*outcome / "tool.sh").c_str(), &file), 0);
        ASSERT_EQ(::lstat((*outcome / "link").c_str(), &link), 0);
        ASSERT_EQ(::lstat(outcome->c_str(), &top), 0);
        EXPECT_EQ(file.st_mode & 07777, 0750u) << c.label;
        EXPECT_EQ(top.st_mode & 07777, 0710u) << c.label;
        EXPECT_EQ(file.st_mtim.tv_sec, 1614834367) << c.label;
        EXPECT_EQ(file.st_mtim.tv_nsec, 987654321) << c.label;
        EXPECT_EQ(file.st_atim.tv_nsec, 123456789) << c.label;
        EXPECT_EQ(link.st_mtim.tv_nsec, 987654321) << c.label;
        // A folder time of 1500000001.7 shows the copy set the folder's times after its content
        // was written.
        EXPECT_EQ(top.st_mtim.tv_sec, 1500000001) << c.label;
        EXPECT_EQ(top.st_mtim.tv_nsec, 7) << c.label;
        // Each result is removed so the shared tmpfs does not fill across cases.
        fs::remove_all(*outcome);
    }
}

} // namespace
