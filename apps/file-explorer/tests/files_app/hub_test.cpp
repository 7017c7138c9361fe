/*
 * Tests of the explorer window's everyday actions, driven the way a user drives them. Each covered
 * area is driven through clicks, keys, shortcuts and pointer events, then checked against the file
 * system and the explorer's state: copy, cut and paste, renaming in place, the Trash and its
 * confirmations, the shortcuts sheet and menus, the path editor on the error panel, and the status
 * line and its fading pill. Each `Hub` test gets two small files and a folder from `SetUp`, adds
 * anything else it needs, and only then calls `start()`. Notices are compared with i18n messages
 * built from the same arguments, so the tests hold in any language. The last test measures
 * `SheetGeometry` directly, without a window.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_ui::Key;
using vask_ui::Modifier;
namespace fs = std::filesystem;

// The names inside `folder`, sorted.
std::vector<std::string> fileops_names(const fs::path& folder)
{
    // The entries are sorted because `directory_iterator` gives no fixed order, so whole listings
    // can be compared with `EXPECT_EQ`.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// alpha.txt holds 5 bytes and beta.txt holds 4. Later tests check these sizes to tell a restored
// or untouched file from an overwritten one.
struct Hub : ExplorerWindow {
    void SetUp() override
    {
        dir.write("root/alpha.txt", "alpha");
        dir.write("root/beta.txt", "beta");
        dir.mkdir("root/folder");
    }
};

TEST_F(Hub, CopyThenPasteTwiceKeepsTheClipboardAndPicksCollisionNames)
{
    start();
    // `apply` reports whether anything happened, so with nothing copied yet the result must be
    // false.
    EXPECT_FALSE(explorer->apply(action::Paste{})) << "an empty clipboard pastes nothing";
    click("alpha.txt");
    shortcut("c");
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-copied", {{"count", 1.0}}));
    shortcut("v");
    // The second paste goes to the same folder. Because alpha.txt and then "alpha 2.txt" already
    // exist, the number goes before the extension and counts upward, while the original and the
    // clipboard stay as they were.
    shortcut("V");
    EXPECT_TRUE(fs::exists(root / "alpha 2.txt"));
    EXPECT_TRUE(fs::exists(root / "alpha 3.txt"));
    EXPECT_TRUE(fs::exists(root / "alpha.txt"));
    EXPECT_EQ(explorer->feature<clipboard::Feature>().clipboard().items, (std::vector<fs::path>{root / "alpha.txt"}));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-pasted", {{"count", 1.0}}));
}

TEST_F(Hub, CutThenPasteKeepsOnlyTheFailedItemOnTheClipboard)
{
    start();
    click("alpha.txt");
    click("beta.txt", Modifier::Ctrl);
    shortcut("x");
    ASSERT_EQ(explorer->feature<clipboard::Feature>().clipboard().items.size(), 2u);
    explorer->apply(action::OpenPath{root / "folder"});
    // Only beta.txt fails to move, so the clipboard keeps just that path, and the notice counts
    // one item pasted and one failed.
    fs::remove(root / "beta.txt"); // gone before the paste: its move fails
    shortcut("v");
    EXPECT_TRUE(fs::exists(root / "folder/alpha.txt"));
    EXPECT_FALSE(fs::exists(root / "alpha.txt"));
    EXPECT_EQ(explorer->feature<clipboard::Feature>().clipboard().items, (std::vector<fs::path>{root / "beta.txt"}));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-pasted-with-failures", {{"count", 1.0}, {"failed", 1.0}}));
}

TEST_F(Hub, RenameCommitsCancelsAndIgnoresUnchangedOrBlankNames)
{
    start();
    struct Case {
        std::string typed;
        Key finish;
        std::string expect_present;
        std::string expect_absent;
    };
    // The cases run in order and build on each other. The first renames alpha.txt to gamma.txt.
    // Escape then leaves gamma.txt in place. Then the same name and a blank name are both ignored.
    // An empty `expect_absent` skips the absence check, and the row count stays at 3 throughout.
    const Case cases[] = {
        {"gamma.txt", Key::Enter, "gamma.txt", "alpha.txt"},
        {"delta.txt", Key::Escape, "gamma.txt", "delta.txt"},
        {"gamma.txt", Key::Enter, "gamma.txt", ""},
        {"   ", Key::Enter, "gamma.txt", ""},
    };
    click("alpha.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        key(Key::F2);
        ASSERT_TRUE(explorer->rename_index());
        EXPECT_TRUE(explorer->rename_field().is_focused());
        type(c.typed); // the field starts with the whole name selected

        key(c.finish);
        EXPECT_FALSE(explorer->rename_index());
        EXPECT_TRUE(fs::exists(root / c.expect_present));
        if (!c.expect_absent.empty()) {
            EXPECT_FALSE(fs::exists(root / c.expect_absent));
        }
        EXPECT_EQ(names().size(), 3u);
    }
    // The selection follows the item through its rename, so it ends on the new name.
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"gamma.txt"}));
}

TEST_F(Hub, RenameFollowsItsItemWhenAPublishedSortReordersTheRows)
{
    start();
    click("alpha.txt");
    key(Key::F2);
    type("renamed.txt");
    // Another program re-sorts the view while the name is being typed.
    explorer->invoke(vask_actions::Invocation{vask_actions::OperationType::Navigation, "files.folder-command",
                                              "sort-descending"});
    // After the descending sort, folder is first and beta.txt second, so alpha.txt has left the
    // row it was on. The rename still has to land on alpha.txt and leave beta.txt alone.
    paint();
    ASSERT_EQ(names().front(), "folder");
    EXPECT_EQ(names()[1], "beta.txt");
    key(Key::Enter);
    EXPECT_TRUE(fs::exists(root / "renamed.txt"));
    EXPECT_FALSE(fs::exists(root / "alpha.txt"));
    EXPECT_TRUE(fs::exists(root / "beta.txt"));
}

TEST_F(Hub, AnUnchangedNameKeepsItsSurroundingSpaces)
{
    dir.write("root/ notes.txt", "n");
    start();
    click(" notes.txt");
    key(Key::F2);
    // Pressing Enter without typing commits the unchanged name. The leading space must survive,
    // with no trimmed copy created.
    key(Key::Enter);
    EXPECT_TRUE(fs::exists(root / " notes.txt"));
    EXPECT_FALSE(fs::exists(root / "notes.txt"));
    EXPECT_FALSE(explorer->rename_index());
}

TEST_F(Hub, TheTrashRefusesWhatWouldLeaveItemsWithoutTheirRecords)
{
    dir.write("templates/Letter.odt", "template");
    start();
    click("alpha.txt");
    key(Key::Delete);
    click("beta.txt");
    // Copying beta.txt fills the clipboard, so a refused Paste is refused because this is the
    // Trash, not because there is nothing to paste.
    shortcut("c");
    const auto trash = dir / "data/Trash/files";
    explorer->apply(action::OpenPath{trash});
    ASSERT_TRUE(explorer->is_trash());
    const auto before = fileops_names(trash);
    ASSERT_EQ(before, std::vector<std::string>{"alpha.txt"});

    click("alpha.txt");
    const ExplorerAction refused[] = {action::NewFolder{}, action::Paste{}, action::Cut{}, action::StartRename{},
                                      action::NewFromTemplate{dir / "templates/Letter.odt"}, action::CompressSelection{}};
    for (const auto& a : refused) {
        // The notice is cleared before each action so that a notice left by the previous action
        // cannot pass the check. On failure, `a.index()` names the variant that was not refused.
        explorer->set_notice(std::nullopt);
        explorer->apply(a);
        EXPECT_EQ(explorer->notice(), i18n::message("files-trash-read-only")) << a.index();
        EXPECT_FALSE(explorer->rename_index());
    }
    // Dragging an item onto the Up button would move it out of "files" and orphan its record.
    auto from = centre_of("alpha.txt");
    auto up = *explorer->toolbar().control_rect("files.up");
    // The press is followed by a 30 px move before the pointer reaches the Up button, as in a real
    // drag. The release lands 4 px inside the button.
    send(vask_ui::PointerPress{from, vask_ui::MouseButton::Primary});
    send(vask_ui::PointerMove{{from.x + 30, from.y}});
    send(vask_ui::PointerMove{{up.x + 4, up.y + 4}});
    send(vask_ui::PointerRelease{{up.x + 4, up.y + 4}, vask_ui::MouseButton::Primary});
    EXPECT_TRUE(explorer->dragged_items().empty());
    EXPECT_EQ(fileops_names(trash), before);
    // The record in Trash/info must stay beside the item in Trash/files, or the item could no
    // longer be restored.
    EXPECT_EQ(fileops_names(dir / "data/Trash/info"), std::vector<std::string>{"alpha.txt.trashinfo"});
}

TEST_F(Hub, RenameToATakenNameStaysOpenWithTheError)
{
    start();
    click("alpha.txt");
    key(Key::F2);
    type("beta.txt");
    key(Key::Enter);
    EXPECT_TRUE(explorer->rename_index());
    ASSERT_TRUE(explorer->notice());
    // The error text depends on the system, so only the prefix built with an empty error is
    // compared. The 4-byte size shows beta.txt was not overwritten.
    EXPECT_TRUE(explorer->notice()->starts_with(i18n::message_with_args("files-rename-failed", {{"error", ""}})));
    EXPECT_EQ(fs::file_size(root / "beta.txt"), 4u);
}

TEST_F(Hub, PrimaryShiftNCreatesSelectedFoldersInRenameWhilePrimaryNDoesNothing)
{
    start();
    // Primary+N without Shift creates nothing: the listing still has the three entries from
    // `SetUp`.
    shortcut("n");
    EXPECT_EQ(names().size(), 3u);
    shortcut("N", Modifier::Shift);
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"New Folder"}));
    EXPECT_TRUE(explorer->rename_index());
    EXPECT_EQ(explorer->rename_field().text(), "New Folder");
    EXPECT_GT(explorer->rename_field().bounds().width, 100) << "the field sits in the row's name box";
    EXPECT_EQ(explorer->notice(), i18n::message("files-created-folder"));
    key(Key::Escape);
    // Escape only closed the rename field; the first folder stays. So the second creation takes
    // the next free name, "New Folder 2", and a lowercase "n" with Shift works like "N".
    shortcut("n", Modifier::Shift);
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"New Folder 2"}));
    EXPECT_TRUE(explorer->rename_index());
    EXPECT_TRUE(fs::is_directory(root / "New Folder 2"));
}

TEST_F(Hub, KeysOpenTheShortcutsSheetAndMenusOnlyWhenTheyShould)
{
    // `size` has to be set before `start()` builds the window.
    size = {1000, 1000}; // tall enough for the menu to open right at the row
    start();
    type("h");
    EXPECT_FALSE(explorer->sheet());
    EXPECT_FALSE(explorer->show_hidden());
    // The sheet must open for "?" with no modifier, with Shift, and with Ctrl+Shift. Typing "h"
    // before that opened nothing and did not show hidden files.
    for (vask_ui::Modifiers m : {vask_ui::Modifiers{}, vask_ui::Modifiers(Modifier::Shift), Modifier::Ctrl | Modifier::Shift}) {
        type("?", m);
        ASSERT_TRUE(explorer->sheet());
        EXPECT_EQ(explorer->sheet()->title, i18n::message("files-shortcuts-title"));
        EXPECT_EQ(explorer->sheet()->lines.size(), 11u);
        EXPECT_TRUE(explorer->is_focusable());
        EXPECT_TRUE(explorer->children().empty()) << "a sheet takes all input";
        key(Key::Escape);
        EXPECT_FALSE(explorer->sheet());
    }
    key(Key::F1);
    EXPECT_TRUE(explorer->sheet());
    key(Key::Escape);

    key(Key::Menu);
    EXPECT_FALSE(explorer->main_menu().is_open()) << "nothing selected";
    click("beta.txt");
    key(Key::Menu);
    ASSERT_TRUE(explorer->main_menu().is_open());
    auto row = *explorer->item_rect(std::size_t(index_of("beta.txt")));
    // With a row selected, the Menu key opens the menu 24 px right of and 24 px below the row's
    // top-left corner.
    EXPECT_EQ(explorer->main_menu().menu_rect().x, row.x + 24);
    EXPECT_EQ(explorer->main_menu().menu_rect().y, row.y + 24);
    key(Key::Escape); // closes the menu
    EXPECT_FALSE(explorer->main_menu().is_open());
    EXPECT_EQ(selected_names().size(), 1u);
    // Escape works in layers: the first closes the menu, the second clears the selection.
    key(Key::Escape); // clears the selection
    EXPECT_TRUE(selected_names().empty());
}

TEST_F(Hub, ChoosingAContextMenuItemAppliesIt)
{
    start();
    right_click({700, 600}); // empty space: the menu's model starts with a separator, the drawn menu does not
    ASSERT_TRUE(explorer->main_menu().is_open());
    // The separator at the front of the model is dropped when the menu is drawn, so the first
    // drawn item is New Folder.
    EXPECT_TRUE(explorer->main_menu_entries().front().is_separator());
    EXPECT_EQ(explorer->main_menu().items().front().label, i18n::message("files-menu-new-folder"));
    key(Key::Escape);
    right_click(centre_of("alpha.txt"));
    ASSERT_TRUE(explorer->main_menu().is_open());
    EXPECT_EQ(selected_names(), (std::vector<std::string>{"alpha.txt"}));
    const auto& items = explorer->main_menu().items();
    auto copy = std::ranges::find(items, i18n::message("files-menu-copy"), &vask_ui::ContextMenu::Item::label);
    ASSERT_NE(copy, items.end());
    auto rect = explorer->main_menu().item_rect(std::size_t(copy - items.begin()));
    // The item is pressed 10 px from its left edge at half its height, inside its rect.
    vask_ui::Point p{rect.x + 10, rect.y + rect.height / 2};
    send(vask_ui::PointerPress{p});
    send(vask_ui::PointerRelease{p});
    EXPECT_FALSE(explorer->main_menu().is_open());
    EXPECT_EQ(explorer->feature<clipboard::Feature>().clipboard().items, (std::vector<fs::path>{root / "alpha.txt"}));
}

TEST_F(Hub, ASecondaryPressOnAFavouriteOffersItsPlaceMenu)
{
    start();
    explorer->apply(action::AddFavourite{root / "folder", std::nullopt});
    paint();
    ASSERT_TRUE(explorer->sidebar());
    const auto count = explorer->favourites().items().size();
    // The favourites come first below a 12 px margin and a 26 px heading, 34 px per row.
    auto places = explorer->sidebar()->bounds();
    // The added 17 is half of a 34 px row, so the point sits at the vertical centre of the last
    // favourite. With one favourite, that is 55 px below the top of the sidebar.
    vask_ui::Point last_favourite{places.x + 60, places.y + 12 + 26 + 34 * float(count - 1) + 17};
    right_click(last_favourite);
    ASSERT_TRUE(explorer->main_menu().is_open());
    ASSERT_EQ(explorer->main_menu_entries().size(), 3u);
    EXPECT_EQ(explorer->main_menu_entries()[2].label, i18n::message("files-menu-remove-favourite"));
    // With no item highlighted, Up wraps to the last entry, which is Remove Favourite.
    key(Key::Up); // the last item
    key(Key::Enter);
    EXPECT_EQ(explorer->favourites().items().size(), count - 1);
    EXPECT_EQ(explorer->notice(), i18n::message("files-removed-favourite"));
}

TEST_F(Hub, ThePathEditorKeepsItsKeysOnTheErrorPanel)
{
    dir.mkdir("root/Many Files");
    start();
    explorer->apply(action::OpenPath{root / "missing"});
    ASSERT_TRUE(explorer->load_error());
    shortcut("l");
    ASSERT_TRUE(explorer->toolbar().path_bar().is_editing());
    for (char c : root.string() + "/Many")
        type(std::string(1, c));
    // The path is typed one character at a time, and the space goes as a key press carrying its
    // text. The test checks that each key reaches the editor while the error panel is up.
    send(vask_ui::KeyPress{Key::Space, " "});
    type("F");
    type("iles");
    key(Key::Enter);
    EXPECT_EQ(explorer->current_path(), root / "Many Files");
    EXPECT_FALSE(explorer->load_error());
}

TEST_F(Hub, EnterOnTheErrorPanelLoadsAgain)
{
    start();
    explorer->apply(action::OpenPath{root / "later"});
    ASSERT_TRUE(explorer->load_error());
    // The folder now exists, so pressing Enter on the error panel must reload it and list its new
    // file.
    dir.write("root/later/inside.txt");
    key(Key::Enter);
    EXPECT_FALSE(explorer->load_error());
    EXPECT_EQ(names(), (std::vector<std::string>{"inside.txt"}));
}

TEST_F(Hub, DeleteMovesToTrashAndPrimaryZBringsItBack)
{
    start();
    click("alpha.txt");
    // Shift-click selects the range from alpha.txt to beta.txt, so one Delete trashes both, and
    // the undo record has two items.
    click("beta.txt", Modifier::Shift);
    key(Key::Delete);
    EXPECT_FALSE(fs::exists(root / "alpha.txt"));
    EXPECT_FALSE(fs::exists(root / "beta.txt"));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-moved-to-trash", {{"count", 2.0}}));
    ASSERT_TRUE(explorer->feature<trash::Feature>().undo_record());
    EXPECT_EQ(explorer->feature<trash::Feature>().undo_record()->size(), 2u);
    shortcut("z");
    EXPECT_EQ(fs::file_size(root / "alpha.txt"), 5u);
    EXPECT_EQ(fs::file_size(root / "beta.txt"), 4u);
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-undo-trash-restored", {{"count", 2.0}}));
    // The first undo used up the record, so a second undo has nothing to restore.
    shortcut("z");
    EXPECT_EQ(explorer->notice(), i18n::message("files-undo-trash-unavailable"));
}

TEST_F(Hub, DeleteInTheTrashAsksFirstAndEnterConfirms)
{
    start();
    click("alpha.txt");
    key(Key::Delete);
    explorer->apply(action::OpenPath{dir / "data/Trash/files"});
    ASSERT_TRUE(explorer->is_trash());
    ASSERT_EQ(names(), (std::vector<std::string>{"alpha.txt"}));
    click("alpha.txt");
    key(Key::Delete);
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->confirmation->label_id, "files-permanent-delete-confirm");
    key(Key::Escape);
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/alpha.txt"));

    key(Key::Delete);
    auto card = SheetGeometry::of(*explorer->sheet(), explorer->explorer_rect()).card;
    // A press 5 px above and left of the card lands outside it, which dismisses the sheet without
    // deleting.
    send(vask_ui::PointerPress{{card.x - 5, card.y - 5}}); // outside closes
    EXPECT_FALSE(explorer->sheet());
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/alpha.txt"));

    key(Key::Delete);
    // A screen reader sees only the sheet, as a dialog whose button says what is lost.
    auto tree = explorer->accessibility();
    ASSERT_EQ(tree->children.size(), 1u);
    const auto& dialog = tree->children[0];
    EXPECT_EQ(dialog.role, vask_ui::a11y::Role::Dialog);
    EXPECT_EQ(dialog.name, explorer->sheet()->title);
    ASSERT_EQ(dialog.children.size(), 2u);
    EXPECT_EQ(dialog.children[1].name, i18n::message("files-permanent-delete-confirm"));
    EXPECT_EQ(dialog.children[1].description, i18n::message("files-permanent-delete-loss"));
    key(Key::Enter);
    EXPECT_FALSE(explorer->sheet());
    EXPECT_FALSE(fs::exists(dir / "data/Trash/files/alpha.txt"));
    // The confirmed delete removes both the item and its .trashinfo record.
    EXPECT_FALSE(fs::exists(dir / "data/Trash/info/alpha.txt.trashinfo"));
    EXPECT_EQ(explorer->notice(), i18n::message_with_args("files-permanently-deleted", {{"count", 1.0}}));
    // The Trash is now empty, so asking to empty it shows a notice instead of a confirmation
    // sheet.
    explorer->apply(action::ConfirmEmptyTrash{});
    EXPECT_FALSE(explorer->sheet());
    EXPECT_EQ(explorer->notice(), i18n::message("files-trash-already-empty"));
}

TEST_F(Hub, StatusLineShowsTheNoticeOrTheCountsAndCutsLongNotices)
{
    start();
    EXPECT_EQ(explorer->status_line(), i18n::message_with_args("files-item-count", {{"count", 3.0}}));
    click("alpha.txt");
    click("folder", Modifier::Ctrl);
    EXPECT_EQ(explorer->status_line(),
              i18n::message_with_args("files-selected-count", {{"base", i18n::message_with_args("files-item-count", {{"count", 3.0}})},
                                                               {"count", 2.0}}));
    explorer->set_notice(std::string(600, 'n'));
    // The notice is cut to 512 characters. Each "n" is one byte in UTF-8, so 600 of them become
    // 512 bytes.
    EXPECT_EQ(explorer->notice()->size(), 512u);
    std::string umlauts;
    for (int i = 0; i < 600; ++i)
        umlauts += "\u00e4";
    explorer->set_notice(umlauts);
    // Each ä takes two bytes in UTF-8, so 512 of them give 1024 bytes, and no character is split.
    EXPECT_EQ(explorer->notice()->size(), 1024u) << "512 characters, not bytes";
    EXPECT_TRUE(explorer->status_line().starts_with("\u00e4\u00e4"));
}

TEST_F(Hub, ThePillFadesUnlessThePointerIsNearIt)
{
    start();
    explorer->set_notice("Pill text");
    auto shows_pill = [&] { return paint().dump().find("Pill text") != std::string::npos; };
    paint(); // the pill starts fading in
    // `now` is the fixture's clock. Moving it forward drives the fade without waiting: 300 ms
    // after the first paint the pill shows, and 10 s later it is gone.
    now += std::chrono::milliseconds(300);
    EXPECT_TRUE(shows_pill());
    now += std::chrono::seconds(10);
    EXPECT_FALSE(shows_pill()) << "faded out";

    explorer->set_notice("Pill text again");
    // This point, 30 px from the right edge and 20 px from the bottom, is in the hover zone. As
    // long as the pointer stays there, the pill does not fade.
    send(vask_ui::PointerMove{{size.width - 30, size.height - 20}}); // inside the pill's hover zone
    now += std::chrono::seconds(10);
    EXPECT_NE(paint().dump().find("Pill text again"), std::string::npos) << "held while hovered";
    send(vask_ui::PointerMove{{300, 300}});
    now += std::chrono::seconds(10);
    EXPECT_EQ(paint().dump().find("Pill text again"), std::string::npos);
}

TEST(SheetGeometry, HeightIsCappedAtFourteenLinesAndWidthFollowsTheWindow)
{
    Sheet fourteen{"t", "s", std::vector<std::string>(14, "line"), std::nullopt};
    Sheet twenty{"t", "s", std::vector<std::string>(20, "line"), std::nullopt};
    const vask_ui::Rect big{0, 0, 1280, 1000};
    // The height is 116 plus 27 per line. Fourteen lines give 494, and twenty lines are capped at
    // the same card.
    EXPECT_EQ(SheetGeometry::of(fourteen, big).card.height, 116 + 27 * 14);
    EXPECT_EQ(SheetGeometry::of(twenty, big).card, SheetGeometry::of(fourteen, big).card);

    Sheet plain{"t", "s", {}, std::nullopt};
    EXPECT_EQ(SheetGeometry::of(plain, {0, 0, 300, 600}).card.width, 288);
    // A 300 px window gives a 288 px card; a wide window caps it at 648. With no lines, 116 would
    // be too small, so the 180 minimum applies.
    EXPECT_EQ(SheetGeometry::of(plain, {0, 0, 2000, 600}).card.width, 648);
    EXPECT_EQ(SheetGeometry::of(plain, {0, 0, 2000, 600}).card.height, 180) << "never below 180";

    Sheet confirm{"t", "s", {"x"}, SheetConfirmation{"files-empty-trash-confirm", "files-permanent-delete-loss", true,
                                                      action::EmptyTrash{}}};
    auto g = SheetGeometry::of(confirm, {100, 50, 800, 600});
    // One line and a confirmation button: 116 + 27 + 58 = 201. The card is centred, so x = 100 +
    // (800 − 648) / 2 = 176.
    EXPECT_EQ(g.card.height, 116 + 27 + 58);
    EXPECT_EQ(g.card.x, 100 + (800 - 648) / 2.f);
    // The confirm button keeps 24 px side margins, starts 50 px above the card's bottom, and is 36
    // px tall. The close button is a 40 px square, 8 px in from the right and 6 px down.
    EXPECT_EQ(g.confirm, (vask_ui::Rect{g.card.x + 24, g.card.bottom() - 50, 648 - 48, 36}));
    EXPECT_EQ(g.close, (vask_ui::Rect{g.card.right() - 48, g.card.y + 6, 40, 40}));
    EXPECT_EQ(SheetGeometry::of(confirm, {0, 0, 800, 100}).card.height, 180) << "a short window keeps the minimum";
}

} // namespace
} // namespace file_explorer
