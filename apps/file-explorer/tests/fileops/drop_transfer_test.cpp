// Dropped items: which transfer a drop makes, and what moving or copying them does.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fileops/drop_transfer.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "i18n/messages.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

using Paths = std::vector<fs::path>;

// With DropIntent::ByFileSystem, drop_transfer_mode moves only when each item is on the target's
// file system. An item that cannot be examined turns the drop into a copy. An explicit Move or
// Copy intent wins regardless of where the items are.
TEST(DropTransferMode, AHeldKeyDecidesAndOtherwiseTheFileSystemDoes)
{
    // A small tmpfs provides a second file system. Where mounting is not allowed, the test is
    // skipped instead of failing.
    fileops_test::TmpfsMount mount("4m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    test_support::TempDir dir;
    const auto target = dir.mkdir("target");
    const auto near = dir.write("near.txt", "n");
    const auto far = mount.path() / "far.txt";
    fileops_test::write_pattern_file(far, 10);
    // The link lives beside `near` but points into the tmpfs. Its case expects Move, so the link's
    // own file system is what counts, not its target's.
    fs::create_symlink(far, dir / "link-to-far");

    struct Case {
        const char* what;
        Paths items;
        DropIntent intent;
        TransferMode expected;
    };
    const std::vector<Case> cases = {
        {"same file system", {near}, DropIntent::ByFileSystem, TransferMode::Move},
        {"a link is looked at itself", {dir / "link-to-far"}, DropIntent::ByFileSystem, TransferMode::Move},
        {"another file system", {far}, DropIntent::ByFileSystem, TransferMode::Copy},
        {"one item elsewhere is enough for a copy",
         {near, far},
         DropIntent::ByFileSystem,
         TransferMode::Copy},
        {"an item that cannot be looked at", {dir / "missing"}, DropIntent::ByFileSystem, TransferMode::Copy},
        {"Shift moves across file systems", {far}, DropIntent::Move, TransferMode::Move},
        {"Ctrl copies within one", {near}, DropIntent::Copy, TransferMode::Copy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drop_transfer_mode(c.items, target, c.intent), c.expected) << c.what;
    // An item already on the target's mount yields Move, even though it is on another file system
    // than the temp folder.
    EXPECT_EQ(drop_transfer_mode(Paths{far}, mount.path(), DropIntent::ByFileSystem), TransferMode::Move);
    // A target that does not exist cannot be examined, which also falls back to Copy.
    EXPECT_EQ(drop_transfer_mode(Paths{near}, dir / "no-target", DropIntent::ByFileSystem),
              TransferMode::Copy);
}

// transfer_by_drop returns the transferred and failed counts plus the notice to show. A copy by
// drop uses the same "files-pasted" text as a paste.
TEST(TransferByDrop, CopiesLeaveTheSourcesAndReadAsAPaste)
{
    test_support::TempDir dir;
    const auto target = dir.mkdir("target");
    const Paths items = {dir.write("from/a.txt", "alpha"), dir.write("from/b.txt", "beta")};
    auto report = transfer_by_drop(items, target, TransferMode::Copy);
    EXPECT_EQ(report.transferred, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.notice, i18n::message_with_args("files-pasted", {{"count", 2.0}}));
    EXPECT_EQ(read_file(target / "a.txt"), "alpha");
    EXPECT_EQ(read_file(target / "b.txt"), "beta");
    // Copying must leave both sources in their original folder.
    EXPECT_EQ(names_in(dir / "from"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(TransferByDrop, MovesReadAsADropOntoTheFolder)
{
    test_support::TempDir dir;
    const auto target = dir.mkdir("target");
    const Paths items = {dir.write("from/a.txt", "alpha")};
    auto report = transfer_by_drop(items, target, TransferMode::Move);
    EXPECT_EQ(report.transferred, 1);
    // A move's notice names the destination by its last path component, here "target".
    EXPECT_EQ(report.notice,
              i18n::message_with_args("files-moved-to-folder", {{"count", 1.0}, {"destination", "target"}}));
    EXPECT_EQ(read_file(target / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(items.front()));
}

// Dropping an item already in the target, the target itself, or a folder containing the target
// must do nothing in either mode and report "files-nothing-to-move".
TEST(TransferByDrop, ItemsAlreadyThereTheTargetAndItsFoldersAreSkippedEitherWay)
{
    for (auto mode : {TransferMode::Copy, TransferMode::Move}) {
        test_support::TempDir dir;
        const auto target = dir.mkdir("outer/target");
        dir.write("outer/target/inside.txt", "i");
        const Paths items = {target / "inside.txt", target, dir / "outer"};
        auto report = transfer_by_drop(items, target, mode);
        EXPECT_EQ(report.transferred, 0);
        EXPECT_EQ(report.failed, 0);
        EXPECT_EQ(report.notice, i18n::message("files-nothing-to-move"));
        // Nothing was moved into or out of either folder, so neither listing changes.
        EXPECT_EQ(names_in(target), (std::vector<std::string>{"inside.txt"}));
        EXPECT_EQ(names_in(dir / "outer"), (std::vector<std::string>{"target"}));
    }
}

// A source that does not exist counts as one failure without stopping the rest, and the notice
// then carries both counts.
TEST(TransferByDrop, AFailedCopyIsCountedAndTheOthersStillArrive)
{
    test_support::TempDir dir;
    const auto target = dir.mkdir("target");
    const Paths items = {dir / "missing.txt", dir.write("b.txt", "beta")};
    auto report = transfer_by_drop(items, target, TransferMode::Copy);
    EXPECT_EQ(report.transferred, 1);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.notice,
              i18n::message_with_args("files-pasted-with-failures", {{"count", 1.0}, {"failed", 1.0}}));
    EXPECT_EQ(names_in(target), (std::vector<std::string>{"b.txt"}));
}

} // namespace
