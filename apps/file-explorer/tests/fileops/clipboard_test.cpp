/*
 * Drives clipboard copy, cut and paste and drag-and-drop moves against real files in a temporary
 * folder. It checks both what ends up on disk and the localized notices. paste snapshots the
 * clipboard, transfers the snapshot's items and settles the live clipboard against the snapshot
 * and report. It then builds the notice from the snapshot's item count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "fileops/clipboard.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "i18n/messages.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

// A paste as the window makes it: the items transferred, then the clipboard settled and the notice.
std::string paste(Clipboard& clipboard, const fs::path& destination)
{
    // Taking the snapshot first lets settle_clipboard tell whether the clipboard changed while the
    // paste ran.
    const Clipboard pasted = clipboard;
    auto report = paste_items(pasted.items, destination, pasted.cut ? TransferMode::Move : TransferMode::Copy);
    settle_clipboard(clipboard, pasted, report);
    return paste_notice(pasted.items.size(), report);
}

TEST(Clipboard, CopyPasteTwiceKeepsItems)
{
    test_support::TempDir dir;
    auto a = dir.write("a.txt", "a");
    auto b = dir.write("b.txt", "b");
    Clipboard clipboard;
    EXPECT_EQ(copy_to_clipboard(clipboard, {a, b}, TransferMode::Copy),
              i18n::message_with_args("files-copied", {{"count", 2.0}}));
    // Copy mode leaves the clipboard full, so the second paste repeats the first. Names clash each
    // time and get numbered copies, which is why a 3.txt and b 3.txt exist afterwards.
    EXPECT_EQ(paste(clipboard, dir.path()), i18n::message_with_args("files-pasted", {{"count", 2.0}}));
    EXPECT_EQ(paste(clipboard, dir.path()), i18n::message_with_args("files-pasted", {{"count", 2.0}}));
    EXPECT_TRUE(fs::exists(dir / "a 2.txt"));
    EXPECT_TRUE(fs::exists(dir / "a 3.txt"));
    EXPECT_TRUE(fs::exists(dir / "b 3.txt"));
    EXPECT_EQ(clipboard.items, (std::vector<fs::path>{a, b}));
    EXPECT_FALSE(clipboard.cut);
}

TEST(Clipboard, CutPasteKeepsOnlyFailures)
{
    test_support::TempDir dir;
    auto a = dir.write("src/a.txt", "a");
    auto missing = dir / "src" / "missing.txt";
    auto c = dir.write("src/c.txt", "c");
    auto dest = dir.mkdir("dest");
    Clipboard clipboard;
    EXPECT_EQ(copy_to_clipboard(clipboard, {a, missing, c}, TransferMode::Move),
              i18n::message_with_args("files-cut", {{"count", 3.0}}));
    // Three items with one missing give two pasted and one failed. Only the failed path stays on
    // the clipboard, still marked as cut, so a retry moves just that one.
    EXPECT_EQ(paste(clipboard, dest),
              i18n::message_with_args("files-pasted-with-failures", {{"count", 2.0}, {"failed", 1.0}}));
    EXPECT_EQ(clipboard.items, std::vector<fs::path>{missing});
    EXPECT_TRUE(clipboard.cut);
    EXPECT_EQ(read_file(dest / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(a));

    // A clipboard cut again meanwhile is left as it is.
    const Clipboard pasted = clipboard;
    copy_to_clipboard(clipboard, {c}, TransferMode::Move);
    // The snapshot holds only missing, whose move fails again, yet the live clipboard keeps c.
    settle_clipboard(clipboard, pasted, paste_items(pasted.items, dest, TransferMode::Move));
    EXPECT_EQ(clipboard.items, std::vector<fs::path>{c});
}

TEST(Clipboard, PasteStatusTexts)
{
    test_support::TempDir dir;
    auto missing = dir / "gone.txt";
    // One failed item makes the status an error naming that item and its OS error.
    auto status = paste_status(paste_items({missing}, dir.mkdir("dest"), TransferMode::Copy));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text,
              "paste failed: " + missing.string() + ": No such file or directory (os error 2)");
}

TEST(MoveByDrop, SkipsItemsAlreadyThereAndFoldersIntoThemselves)
{
    test_support::TempDir dir;
    auto folder = dir.mkdir("Folder");
    auto inner = dir.mkdir("Folder/Inner");
    auto in_place = dir.write("Folder/here.txt", "x");
    // here.txt is already in Folder and Folder cannot go into itself, so nothing moves and the
    // notice says so instead of reporting zero moves.
    auto report = move_by_drop({in_place, folder}, folder);
    EXPECT_EQ(report.moved, 0);
    EXPECT_EQ(report.notice, i18n::message("files-nothing-to-move"));
    // Dropping a folder into its own subfolder is skipped the same way.
    report = move_by_drop({folder}, inner);
    EXPECT_EQ(report.moved, 0);
    EXPECT_EQ(report.notice, i18n::message("files-nothing-to-move"));
}

TEST(MoveByDrop, MovesAndCountsFailures)
{
    test_support::TempDir dir;
    auto a = dir.write("a.txt", "a");
    auto target = dir.mkdir("Target");
    auto report = move_by_drop({a, dir / "missing"}, target);
    EXPECT_EQ(report.moved, 1);
    EXPECT_EQ(report.failed, 1);
    // The notice names the destination by its folder name, Target, not by the full path.
    EXPECT_EQ(report.notice, i18n::message_with_args(
                                 "files-moved-with-failures",
                                 {{"moved", 1.0}, {"failed", 1.0}, {"destination", std::string("Target")}}));
    auto b = dir.write("b.txt", "b");
    report = move_by_drop({b}, target);
    // With no failures the plain moved-to-folder message is used.
    EXPECT_EQ(report.notice,
              i18n::message_with_args("files-moved-to-folder",
                                      {{"count", 1.0}, {"destination", std::string("Target")}}));
    EXPECT_TRUE(fs::exists(target / "b.txt"));
}

} // namespace
