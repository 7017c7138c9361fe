/*
 * Checks that a zip archive opens in the explorer window as a read-only folder. Before each test
 * the fixture builds trip.zip in the window's root with the zip tool. The tests then open it by
 * keyboard or by action and check that every changing action and published command is refused with
 * the read-only notice. They also check that folder entries inside stay folders whatever their
 * name, and that extraction and compression write new names beside the originals.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "command/menus.hpp"
#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
namespace fs = std::filesystem;

// Runs `zip -q -r archive item…` inside `folder`.
void zip_in(const fs::path& folder, std::vector<std::string> args)
{
    // Forks so that the chdir affects only the child, making the archive's member names relative
    // to folder.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        // execvp needs non-const char*; args is taken by value so its strings can be handed over
        // directly.
        std::vector<char*> argv{const_cast<char*>("zip"), const_cast<char*>("-q"), const_cast<char*>("-r")};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("zip", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any exit other than a clean 0, including a signal or the 127 above, fails the calling test.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "zip failed";
}

struct ArchiveBrowsing : ExplorerWindow {
    void SetUp() override
    {
        // The archive is written into root so it appears in the listing, with members
        // photos/beach.jpg and readme.txt.
        auto src = dir.mkdir("src");
        dir.write("src/photos/beach.jpg", "jpeg");
        dir.write("src/readme.txt", "hello");
        zip_in(src, {(root / "trip.zip").string(), "photos", "readme.txt"});
    }
};

TEST_F(ArchiveBrowsing, AnArchiveOpensAsAReadOnlyFolder)
{
    start();
    click("trip.zip");
    key(Key::Enter);
    ASSERT_TRUE(explorer->archive());
    EXPECT_EQ(explorer->current_path(), root / "trip.zip");
    EXPECT_EQ(names(), (std::vector<std::string>{"photos", "readme.txt"}));
    EXPECT_EQ(explorer->notice(), i18n::message("files-archive-read-only"));

    click("readme.txt");
    key(Key::Enter);
    // A file inside the archive is not opened; the notice says to extract first and nothing
    // reaches opened.
    EXPECT_EQ(explorer->notice(), i18n::message("files-archive-open-after-extract"));
    EXPECT_TRUE(opened.empty());

    // Everything that would change the folder is refused with the read-only notice.
    const auto before = fs::file_size(root / "trip.zip");
    for (ExplorerAction a : {ExplorerAction{action::NewFolder{}}, ExplorerAction{action::DeleteSelection{}},
                             ExplorerAction{action::StartRename{}}, ExplorerAction{action::Cut{}},
                             ExplorerAction{action::CompressSelection{}}}) {
        explorer->set_notice(std::nullopt);
        explorer->apply(a);
        EXPECT_EQ(explorer->notice(), i18n::message("files-archive-read-only")) << a.index();
    }
    // Rename was refused too, so no entry is in rename mode.
    EXPECT_FALSE(explorer->rename_index());
    // Same size as before the refused actions, so the archive was not rewritten.
    EXPECT_EQ(fs::file_size(root / "trip.zip"), before);
    EXPECT_EQ(names().size(), 2u);

    // With nothing selected the context menu offers only extraction.
    explorer->selection().clear();
    auto menu = file_context_menu(*explorer);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].label, i18n::message("files-archive-extract"));

    click("photos");
    key(Key::Enter);
    EXPECT_EQ(explorer->current_path(), root / "trip.zip/photos");
    EXPECT_EQ(names(), (std::vector<std::string>{"beach.jpg"}));
}

TEST_F(ArchiveBrowsing, PublishedCommandsInsideAnArchiveAnswerWithTheRefusal)
{
    using vask_actions::OperationType;
    start();
    explorer->apply(action::OpenPath{root / "trip.zip"});
    ASSERT_TRUE(explorer->archive());
    const std::string read_only = i18n::message("files-archive-read-only");
    const std::string readme = entry_resource_id(root / "trip.zip/readme.txt");
    struct Case {
        const char* id;
        nlohmann::json payload;
    };
    const Case cases[] = {
        {"files.entry-command", {"copy", readme}},  {"files.entry-command", {"cut", readme}},
        {"files.entry-command", {"trash", readme}}, {"files.entry-command", {"compress", readme}},
        {"files.new-folder", {"Made"}},             {"files.rename", {readme, "other.txt"}},
        {"files.folder-command", "terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.payload.dump());
        // Each command targets the archive or a member of it, and all must fail with the same
        // read-only text.
        auto outcome = explorer->invoke(vask_actions::Invocation{OperationType::Effect, c.id, c.payload});
        EXPECT_EQ(outcome.status, vask_ui::InvocationStatus::Failed);
        EXPECT_EQ(outcome.text, read_only);
    }
    // Copy and cut were refused before anything reached the clipboard.
    EXPECT_TRUE(explorer->feature<clipboard::Feature>().clipboard().is_empty());
}

TEST_F(ArchiveBrowsing, FoldersInsideAnArchiveAreFoldersWhateverTheirName)
{
    // A folder named like a file shows that entries are typed by the archive's own directory
    // entries, not by their extension.
    dir.write("src2/report.pdf/page.txt", "a folder named like a file");
    zip_in(dir / "src2", {(root / "odd.zip").string(), "report.pdf"});
    start();
    explorer->apply(action::OpenPath{root / "odd.zip"});
    ASSERT_EQ(names(), std::vector<std::string>{"report.pdf"});
    EXPECT_TRUE(explorer->entries()[0].is_dir);
    EXPECT_EQ(explorer->entries()[0].mime_type, "inode/directory");
}

TEST_F(ArchiveBrowsing, ExtractingTheBrowsedArchiveWritesAFolderBesideIt)
{
    start();
    explorer->apply(action::OpenPath{root / "trip.zip/photos"});
    // Extracts the whole archive, not just the browsed subfolder, into root/trip: two files of 4
    // and 5 bytes.
    explorer->apply(action::ExtractCurrentArchive{});
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-archive-extracted", {{"count", 2.0}}));
    EXPECT_EQ(fs::file_size(root / "trip/photos/beach.jpg"), 4u);
    EXPECT_EQ(fs::file_size(root / "trip/readme.txt"), 5u);

    explorer->apply(action::OpenPath{root});
    explorer->selection().select_only(std::size_t(index_of("trip.zip")));
    // root/trip now exists, so a second extraction goes to "trip 2".
    explorer->apply(action::ExtractSelection{});
    EXPECT_TRUE(fs::is_directory(root / "trip 2"));
    explorer->selection().select_only(std::size_t(index_of("trip")));
    // Compressing trip finds trip.zip taken, so it names the new archive "trip 2.zip", which ends
    // up selected.
    explorer->apply(action::CompressSelection{});
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-archive-created", {{"name", "trip 2.zip"}}));
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"trip 2.zip"}));
}

} // namespace
} // namespace file_explorer
