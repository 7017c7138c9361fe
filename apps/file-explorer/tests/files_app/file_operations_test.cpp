// Long file operations in the window: they run on while the window is used, show their progress,
// stop on Cancel or Escape with a notice of what was and was not done, wait their turn, refuse
// what would conflict with them, and are applied as before when they finish.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/ui/qt/tests/offscreen_app.hpp"
#include "platform/ui/qt/window_host.hpp"
#include "platform/workspace-sim/launch/require_mounted.hpp"
#include "platform/workspace-sim/launch/sim_mount.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Writes `size` bytes of a repeating pattern to `path`.
void write_pattern_file(const fs::path& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char('a' + i % 26);
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - written)));
}

std::string fileops_read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct FileOperationsWindow : testing::ExplorerWindow {
    // As on the desktop, but never waiting: every operation runs on.
    FileExplorerWidget& start_running_on()
    {
        auto env = environment();
        env.file_operation_wait = milliseconds(0);
        explorer = std::make_unique<FileExplorerWidget>(std::move(env), now);
        paint();
        return *explorer;
    }

    // Copies (`key` "c") or cuts ("x") the item `name` of the open folder and pastes it into
    // `folder`, as a user does.
    void paste_into(const std::string& name, const fs::path& folder, const char* key = "c")
    {
        click(name);
        shortcut(key);
        explorer->apply(action::OpenPath{folder});
        shortcut("v");
    }

    // Paints until no operation runs (a generous bound keeps a broken queue from hanging).
    void paint_until_idle()
    {
        for (int i = 0; i < 6000 && explorer->file_operations().busy(); ++i) {
            std::this_thread::sleep_for(milliseconds(10));
            paint();
        }
        ASSERT_FALSE(explorer->file_operations().busy());
    }

    bool staging_in(const fs::path& folder)
    {
        for (const auto& name : names_in(folder))
            if (name.starts_with(".vask-transfer-"))
                return true;
        return false;
    }
};

TEST_F(FileOperationsWindow, APasteRunsOnWhileTheWindowIsUsedAndIsAppliedAsBefore)
{
    write_pattern_file(root / "big.bin", std::size_t(256) << 20);
    dir.write("root/folder/inside.txt", "x");
    start_running_on();
    paste_into("big.bin", root / "folder");
    ASSERT_TRUE(explorer->file_operations().busy());
    auto shown = explorer->file_operations().shown();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(progress_line(*shown).starts_with(i18n::message("files-op-copying"))) << progress_line(*shown);
    // The window goes on: another folder, a selection.
    explorer->apply(action::OpenPath{root});
    click("folder");
    EXPECT_EQ(selected_names(), std::vector<std::string>{"folder"});
    paint_until_idle();
    EXPECT_EQ(fs::file_size(root / "folder/big.bin"), std::size_t(256) << 20);
    EXPECT_FALSE(staging_in(root / "folder"));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-pasted", {{"count", 1.0}}));
    EXPECT_EQ(explorer->feature<clipboard::Feature>().clipboard().items, std::vector<fs::path>{root / "big.bin"});
}

TEST_F(FileOperationsWindow, EscapeStopsACopyAndTheNoticeSaysWhatWasNotDone)
{
    write_pattern_file(root / "big.bin", std::size_t(256) << 20);
    dir.mkdir("root/folder");
    start_running_on();
    paste_into("big.bin", root / "folder");
    ASSERT_TRUE(explorer->file_operations().busy());
    key(vask_ui::Key::Escape);
    paint_until_idle();
    if (fs::exists(root / "folder/big.bin"))
        GTEST_SKIP() << "the copy finished before Escape reached it";
    EXPECT_EQ(explorer->notice(),
              i18n::message_with_args("files-paste-stopped", {{"count", 0.0}, {"left", 1.0}, {"failed", 0.0}}));
    EXPECT_TRUE(names_in(root / "folder").empty()) << "no staging, no partial item";
    EXPECT_EQ(fs::file_size(root / "big.bin"), std::size_t(256) << 20);
}

TEST_F(FileOperationsWindow, TwoPastesRunInTheOrderTheyWereAskedFor)
{
    write_pattern_file(root / "first.bin", std::size_t(256) << 20);
    dir.write("root/second.txt", "small");
    dir.mkdir("root/one");
    dir.mkdir("root/two");
    start_running_on();
    paste_into("first.bin", root / "one");
    explorer->apply(action::OpenPath{root});
    paste_into("second.txt", root / "two");
    auto shown = explorer->file_operations().shown();
    if (!shown || shown->waiting != 1)
        GTEST_SKIP() << "the first copy finished before the second was asked for";
    for (int i = 0; i < 6000 && explorer->file_operations().busy(); ++i) {
        // The small second copy never lands before the large first one is whole.
        if (fs::exists(root / "two/second.txt")) {
            ASSERT_EQ(fs::file_size(root / "one/first.bin"), std::size_t(256) << 20);
        }
        std::this_thread::sleep_for(milliseconds(2));
        paint();
    }
    EXPECT_TRUE(fs::exists(root / "two/second.txt"));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-pasted", {{"count", 1.0}}));
}

TEST_F(FileOperationsWindow, WhatARunningOperationUsesCannotBeRenamedOrMovedMeanwhile)
{
    write_pattern_file(root / "big.bin", std::size_t(256) << 20);
    dir.write("root/notes.txt", "notes");
    dir.mkdir("root/folder");
    dir.mkdir("root/other");
    start_running_on();
    // A long copy first, so that the move queued behind it cannot have finished.
    paste_into("big.bin", root / "other");
    if (!explorer->file_operations().busy())
        GTEST_SKIP() << "the copy finished at once";
    explorer->apply(action::OpenPath{root});
    paste_into("notes.txt", root / "folder", "x");
    // While the move waits, renaming the item it moves is refused.
    auto renamed = explorer->run(action::RenameEntry{root / "notes.txt", "other.txt"});
    const auto busy = i18n::message_with_args("files-op-busy", {{"operation", i18n::message("files-op-moving")}, {"name", "notes.txt"}});
    ASSERT_TRUE(renamed.failure);
    EXPECT_EQ(*renamed.failure, busy);
    paint_until_idle();
    EXPECT_TRUE(fs::exists(root / "folder/notes.txt"));
    EXPECT_FALSE(fs::exists(root / "other.txt"));
}

TEST_F(FileOperationsWindow, UndoingAMoveToTheTrashRunsOnAndWaitsForWhatUsesItsItems)
{
    write_pattern_file(root / "notes.txt", std::size_t(256) << 20);
    dir.mkdir("root/folder");
    start_running_on();
    click("notes.txt");
    key(vask_ui::Key::Delete);
    paint_until_idle();
    ASSERT_FALSE(fs::exists(root / "notes.txt"));
    ASSERT_TRUE(explorer->feature<trash::Feature>().undo_record());
    const auto trashed = explorer->feature<trash::Feature>().undo_record()->front();
    // A copy of the trashed item is queued first: undoing must wait for it, and keeps its record.
    explorer->apply(action::OpenPath{trashed.parent_path()});
    paste_into(trashed.filename().string(), root / "folder");
    if (!explorer->file_operations().busy())
        GTEST_SKIP() << "the copy finished before the undo was asked for";
    shortcut("z");
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-op-busy", {{"operation", i18n::message("files-op-copying")},
                                                                            {"name", trashed.filename().string()}}));
    EXPECT_TRUE(explorer->feature<trash::Feature>().undo_record());
    paint_until_idle();
    shortcut("z");
    EXPECT_FALSE(explorer->feature<trash::Feature>().undo_record());
    paint_until_idle();
    EXPECT_EQ(fs::file_size(root / "notes.txt"), std::size_t(256) << 20);
    EXPECT_EQ(fs::file_size(root / "folder" / trashed.filename()), std::size_t(256) << 20);
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-undo-trash-restored", {{"count", 1.0}}));
}

TEST_F(FileOperationsWindow, UndoMeansTheLastMoveToTheTrashEvenWhileItIsQueued)
{
    write_pattern_file(root / "big.bin", std::size_t(256) << 20);
    dir.write("root/w.txt", "w");
    dir.write("root/x.txt", "x");
    dir.mkdir("root/folder");
    start_running_on();
    click("w.txt");
    key(vask_ui::Key::Delete);
    paint_until_idle();
    ASSERT_FALSE(fs::exists(root / "w.txt"));
    // A long copy, then X to the Trash behind it, then undo while X's move still waits.
    paste_into("big.bin", root / "folder");
    if (!explorer->file_operations().busy())
        GTEST_SKIP() << "the copy finished at once";
    explorer->apply(action::OpenPath{root});
    click("x.txt");
    key(vask_ui::Key::Delete);
    shortcut("z");
    if (!fs::exists(root / "x.txt"))
        GTEST_SKIP() << "the copy and the move finished before the undo was asked for";
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-op-busy", {{"operation", i18n::message("files-op-trashing")},
                                                                            {"name", "x.txt"}}));
    paint_until_idle();
    EXPECT_FALSE(fs::exists(root / "w.txt")) << "an older move was undone";
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    shortcut("z");
    paint_until_idle();
    EXPECT_EQ(fileops_read(root / "x.txt"), "x");
    EXPECT_FALSE(fs::exists(root / "w.txt"));
}

TEST_F(FileOperationsWindow, AFailedUndoKeepsItsRecordToTryAgain)
{
    dir.write("root/notes.txt", "notes");
    start_running_on();
    click("notes.txt");
    key(vask_ui::Key::Delete);
    paint_until_idle();
    ASSERT_TRUE(explorer->feature<trash::Feature>().undo_record());
    // Something took the name meanwhile: restoring cannot put the item back there.
    dir.write("root/notes.txt", "newer notes");
    shortcut("z");
    paint_until_idle();
    EXPECT_EQ(fileops_read(root / "notes.txt"), "newer notes");
    ASSERT_TRUE(explorer->feature<trash::Feature>().undo_record()) << explorer->notice().value_or("");
    fs::remove(root / "notes.txt");
    shortcut("z");
    paint_until_idle();
    EXPECT_EQ(fileops_read(root / "notes.txt"), "notes");
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-undo-trash-restored", {{"count", 1.0}}));
}

TEST_F(FileOperationsWindow, ClosingTheWindowStopsTheCopyAndLeavesNothingBehind)
{
    write_pattern_file(root / "big.bin", std::size_t(256) << 20);
    dir.mkdir("root/folder");
    start_running_on();
    paste_into("big.bin", root / "folder");
    ASSERT_TRUE(explorer->file_operations().busy());
    explorer.reset();
    if (fs::exists(root / "folder/big.bin"))
        GTEST_SKIP() << "the copy finished before the window closed";
    EXPECT_TRUE(names_in(root / "folder").empty()) << "no staging, no partial item";
}

// The real window host on the offscreen platform: while a 1 GiB copy runs, the window keeps
// painting its progress and handling keys. The copy goes onto a FUSE file system (the
// synchronisation stand-in), which, like a USB stick or a network share, takes its time: onto the
// local disk a gibibyte lands in the page cache in a fraction of a second.
struct CountingExplorer final : FileExplorerWidget {
    using FileExplorerWidget::FileExplorerWidget;
    // The status pill, with the progress, is painted in the overlay of every frame.
    void draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override
    {
        ++paints;
        if (file_operations().busy())
            ++paints_while_busy;
        FileExplorerWidget::draw_overlay(scene, context);
    }
    int paints = 0;
    int paints_while_busy = 0;
};

TEST_F(FileOperationsWindow, TheRealWindowPaintsAndTakesKeysDuringAOneGibibyteCopy)
{
    vask_ui::testing::OffscreenApp app;
    vask_workspace_sim::SimMount sim(vask_workspace_sim::MountOptions{vask_workspace_sim::testing::kProgram, "", {}, {}});
    REQUIRE_MOUNTED(sim);
    const fs::path folder = sim.mount_point();
    write_pattern_file(root / "big.bin", std::size_t(1) << 30);
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "b.txt") << "b";
    auto env = environment();
    env.file_operation_wait = milliseconds(150); // as on the desktop
    auto owned = std::make_unique<CountingExplorer>(std::move(env), now);
    CountingExplorer& files = *owned;
    files.apply(action::OpenPath{root});
    files.select_path(root / "big.bin");
    files.apply(action::Copy{});
    files.apply(action::OpenPath{folder});
    vask_ui::qt::WindowHost window(std::move(owned), vask_ui::Theme::light());
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(vask_ui::testing::run_until([&] { return files.paints > 0; }));
    // Pasted by the keys, as a user does, so that the host learns of the work from the event.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
    QCoreApplication::sendEvent(&window, &paste);
    ASSERT_TRUE(files.file_operations().busy()) << "a 1 GiB copy does not finish within the wait";
    bool key_taken_while_busy = false;
    QElapsedTimer elapsed;
    elapsed.start();
    while (files.file_operations().busy() && elapsed.elapsed() < 300000) {
        if (!key_taken_while_busy && files.paints_while_busy >= 2) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &down);
            key_taken_while_busy = files.file_operations().busy() && files.selected_count() == 1;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_FALSE(files.file_operations().busy());
    std::printf("frames painted during the copy: %d in %lld ms\n", files.paints_while_busy, (long long)elapsed.elapsed());
    EXPECT_GE(files.paints_while_busy, 3) << "the progress was painted as it went";
    EXPECT_TRUE(key_taken_while_busy);
    EXPECT_EQ(fs::file_size(folder / "big.bin"), std::size_t(1) << 30);
    EXPECT_EQ(files.notice(), i18n::message_with_args("files-pasted", {{"count", 1.0}}));
}

} // namespace
} // namespace file_explorer
