// Which actions must wait for the queued file operations: items are compared by what they are, not
// how a path spells them, and the folders an operation writes into count as used.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "explorer/file_operations.hpp"
#include "fileops/progress.hpp"
#include "i18n/messages.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;

// Queues an operation that runs until it is told to stop, using `reads`, `changes` and `into`.
void queue_running(FileOperations& operations, std::vector<fs::path> reads, std::vector<fs::path> changes,
                   std::vector<fs::path> into)
{
    // A falsy result from start means the operation was queued and is still running, as the
    // assertion below expects.
    auto started = operations.start(
        FileOperation{.title = "Copying",
                      .reads = std::move(reads),
                      .changes = std::move(changes),
                      .into = std::move(into),
                      .work = []() -> ApplyOutcome {
                          // The work spins until a stop is requested, so the operation stays in
                          // force through every conflict check.
                          while (!stop_requested())
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          return [](ExplorerContext&) { return Applied::done(); };
                      }},
        std::nullopt);
    ASSERT_FALSE(started) << "the operation runs on";
}

std::string busy(const char* name)
{
    // Builds the expected refusal from the same catalogue message, with the queued title and the
    // conflicting item's file name.
    return i18n::message_with_args("files-op-busy", {{"operation", "Copying"}, {"name", name}});
}

TEST(FileOperationConflicts, SpellingsOfOneItemAndDestinationFoldersAreCompared)
{
    test_support::TempDir dir;
    auto source = dir.write("home/notes.txt", "notes");
    auto dest = dir.mkdir("home/Backup");
    dir.mkdir("home/sub");
    fs::create_directory_symlink(dir / "home", dir / "link-to-home");

    FileOperations operations(std::chrono::milliseconds(0));
    // The running operation reads `source` and writes into `dest`.
    queue_running(operations, {source}, {}, {dest});

    // Each case describes a new action by what it reads, changes and writes into, and gives the
    // expected refusal, or nullopt when the action may run.
    struct Case {
        const char* label;
        std::vector<fs::path> reads, changes, into;
        std::optional<std::string> refused;
    } cases[] = {
        {"the item itself", {}, {source}, {}, busy("notes.txt")},
        {"through ..", {}, {dir / "home/sub/../notes.txt"}, {}, busy("notes.txt")},
        {"through a linked folder", {}, {dir / "link-to-home/notes.txt"}, {}, busy("notes.txt")},
        {"its folder", {}, {dir / "home"}, {}, busy("notes.txt")},
        {"the destination", {}, {dest}, {}, busy("Backup")},
        {"the destination through a link", {}, {dir / "link-to-home/Backup"}, {}, busy("Backup")},
        {"the destination spelt with a slash", {}, {dir / "home/Backup/"}, {}, busy("Backup")},
        {"the link itself is another item", {}, {dir / "link-to-home"}, {}, std::nullopt},
        {"reading what it reads", {source}, {}, {}, std::nullopt},
        {"writing into its destination", {}, {}, {dest}, std::nullopt},
        {"another item in its destination", {}, {dir.write("home/Backup/old.txt", "old")}, {}, std::nullopt},
        {"an item beside it", {}, {dir.write("home/other.txt", "other")}, {}, std::nullopt},
    };
    // conflict returns the refusal message, or nullopt when the action may start now.
    for (const auto& c : cases)
        EXPECT_EQ(operations.conflict(c.reads, c.changes, c.into), c.refused) << c.label;
    operations.shutdown();
}

TEST(FileOperationConflicts, NothingIsWrittenIntoAFolderThatIsBeingMovedAway)
{
    test_support::TempDir dir;
    auto folder = dir.mkdir("home/Album");
    FileOperations operations(std::chrono::milliseconds(0));
    // The running operation changes the folder, moving it into "elsewhere".
    queue_running(operations, {}, {folder}, {dir.mkdir("elsewhere")});
    // Writing into anything beneath the folder being moved is refused, naming the folder.
    EXPECT_EQ(operations.conflict({}, {}, {dir / "home/Album/inner"}), busy("Album"));
    // Writing into the folder's parent is allowed.
    EXPECT_EQ(operations.conflict({}, {}, {dir / "home"}), std::nullopt);
    operations.shutdown();
}

} // namespace
} // namespace file_explorer
