/*
 * Checks that the explorer's command dispatcher answers each invocation by operation type, id and
 * payload, and that successful commands really change the folder, view, files and favourites. It
 * also checks that published resources and context menus follow the location, selection and
 * clipboard. The Commands fixture builds on ExplorerWindow: SetUp writes alpha.txt, trip.zip and
 * folder under root before start() creates the explorer. invoke() repaints after every call so
 * later checks see the updated state. The last test default-builds every ExplorerAction
 * alternative and counts which of them are refused inside archives and in the Trash.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "command/menus.hpp"
#include "fileops/templates.hpp"
#include "files_app/explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/actions/resource.hpp"

namespace file_explorer {
namespace {

using testing::ExplorerWindow;
using vask_actions::Invocation;
using vask_actions::OperationType;
using vask_ui::InvocationStatus;
namespace fs = std::filesystem;

// Shorthand for the two operation types. Several commands fail or go unhandled when sent with the
// wrong one, as the dispatch cases show.
constexpr auto kEffect = OperationType::Effect;

// Reads the whole file as bytes. If the file cannot be opened, the stream yields nothing and the
// result is an empty string.
std::string fileops_read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
constexpr auto kNav = OperationType::Navigation;

struct Commands : ExplorerWindow {
    // Runs before each test body, so these three entries exist when start() first lists root.
    // Tests that need more files, such as templates, write them before calling start().
    void SetUp() override
    {
        dir.write("root/alpha.txt", "alpha");
        dir.write("root/trip.zip", "not really");
        dir.mkdir("root/folder");
    }

    // A null payload stands for "no payload", the default used by commands like files.paste. The
    // repaint after each invocation means any state settled while painting is current for the next
    // check.
    vask_ui::InvocationOutcome invoke(OperationType type, std::string id, nlohmann::json payload = nullptr)
    {
        auto outcome = explorer->invoke(Invocation{type, std::move(id), std::move(payload)});
        paint();
        return outcome;
    }

    // The id is built from the path alone, so it can be made for names that are not yet, or no
    // longer, in the listing.
    std::string entry_id(std::string_view name) { return entry_resource_id(root / name); }

    // Separators become an em dash and items without an action are bracketed, so an expected list
    // can show disabled entries inline.
    std::vector<std::string> labels(const Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu)
            out.push_back(item.is_separator() ? "\u2014" : item.action ? item.label : "[" + item.label + "]");
        return out;
    }
    // Expected menus are written as message ids, with "-" for a separator, so they compare against
    // whatever text i18n::message returns.
    std::vector<std::string> ids(std::initializer_list<const char*> message_ids)
    {
        std::vector<std::string> out;
        for (const char* id : message_ids)
            out.push_back(std::string_view(id) == "-" ? "\u2014" : i18n::message(id));
        return out;
    }
};

// A NotHandled answer always comes with empty text, while Failed carries a reason. None of these
// cases succeeds, so they run one after another against the same unchanged explorer.
TEST_F(Commands, DispatchAnswersByIdTypeAndWord)
{
    start();
    struct Case {
        OperationType type;
        std::string id;
        nlohmann::json payload;
        InvocationStatus status;
        std::string text;
    };
    // A well-formed id for a file that was never created. It shows that an id for an entry absent
    // from the listing fails instead of being ignored.
    const std::string missing_entry = entry_resource_id(root / "gone.txt");
    const Case cases[] = {
        {kNav, "files.refresh", nullptr, InvocationStatus::NotHandled, ""},
        {kEffect, "files.unknown", nullptr, InvocationStatus::NotHandled, ""},
        {kEffect, "files.folder-command", "up", InvocationStatus::Failed, "file command has an invalid operation kind"},
        {kNav, "files.folder-command", "dance", InvocationStatus::NotHandled, ""},
        {kEffect, "files.folder-command", "empty-trash", InvocationStatus::NotHandled, ""},
        {kEffect, "files.paste", nullptr, InvocationStatus::Failed, "The clipboard is empty"},
        {kEffect, "files.entry-command", nlohmann::json::array(), InvocationStatus::Failed, "missing file command"},
        {kEffect, "files.entry-command", {"copy"}, InvocationStatus::Failed, "missing file resource"},
        {kEffect, "files.entry-command", {"copy", missing_entry}, InvocationStatus::Failed, "file entry is no longer visible"},
        {kNav, "files.entry-command", {"copy", entry_id("alpha.txt")}, InvocationStatus::Failed, "file command has an invalid operation kind"},
        {kEffect, "files.entry-command", {"purge", entry_id("alpha.txt")}, InvocationStatus::NotHandled, ""},
        {kEffect, "files.entry-command", {"juggle", entry_id("alpha.txt")}, InvocationStatus::NotHandled, ""},
        {kEffect, "files.entry-command", {"keep-offline", entry_id("alpha.txt")}, InvocationStatus::Failed, "file operation could not be applied"},
        {kEffect, "files.rename", nlohmann::json::array(), InvocationStatus::Failed, "missing file resource"},
        {kEffect, "files.rename", {entry_id("alpha.txt")}, InvocationStatus::Failed, "missing new file name"},
        {kEffect, "files.rename", {missing_entry, "x"}, InvocationStatus::Failed, "file entry is no longer visible"},
        {kNav, "files.open", {missing_entry}, InvocationStatus::Failed, "file location is no longer available"},
        {kNav, "files.reveal-record", {"nope"}, InvocationStatus::Failed, "invalid collaborative record id"},
        {kEffect, "files.new-from-template", {"files.template:00"}, InvocationStatus::Failed, "the template is no longer available"},
        {kNav, "files.remote-account", nlohmann::json::array(), InvocationStatus::Failed, "missing remote account operation"},
        {kNav, "files.remote-account", {"details"}, InvocationStatus::Failed, "missing remote account id"},
        {kNav, "files.remote-dav", nullptr, InvocationStatus::Failed, "remote file operations must be effect actions"},
        {kEffect, "files.nearby-cancel", {"t"}, InvocationStatus::Failed, "nearby transfer is no longer available"},
        {kEffect, "vask.ui.control.invoke", "files.nowhere", InvocationStatus::NotHandled, ""},
    };
    for (const auto& c : cases) {
        // Failures are labelled with the id and the dumped payload, since many cases share an id.
        SCOPED_TRACE(c.id + " " + c.payload.dump());
        auto outcome = invoke(c.type, c.id, c.payload);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.text, c.text);
    }
    // The notice is only set by successful commands, so after this all-failing loop it must still
    // be empty.
    EXPECT_FALSE(explorer->notice()) << "failed invocations leave the status message alone";
}

// Each step depends on the one before. The rename yields omega.txt, copying it and pasting into
// the same folder yields "omega 2.txt" because the name is taken, and that copy is later trashed
// and restored.
TEST_F(Commands, SuccessfulCommandsChangeTheExplorer)
{
    start();
    EXPECT_EQ(invoke(kNav, "files.folder-command", "grid").status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->view_mode(), ViewMode::Grid);
    EXPECT_EQ(invoke(kNav, "files.folder-command", "sort-size").status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->sort_by(), SortKey::Size);
    EXPECT_EQ(invoke(kEffect, "files.new-folder", {"Made"}).status, InvocationStatus::Handled);
    EXPECT_TRUE(fs::is_directory(root / "Made"));
    EXPECT_EQ(invoke(kEffect, "files.rename", {entry_id("alpha.txt"), "omega.txt"}).status, InvocationStatus::Handled);
    EXPECT_TRUE(fs::exists(root / "omega.txt"));
    EXPECT_EQ(invoke(kEffect, "files.entry-command", {"copy", entry_id("omega.txt")}).status, InvocationStatus::Handled);
    EXPECT_EQ(invoke(kEffect, "files.paste").status, InvocationStatus::Handled);
    EXPECT_TRUE(fs::exists(root / "omega 2.txt"));
    EXPECT_EQ(invoke(kEffect, "files.folder-command", "add-favorite").status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->notice(), i18n::message("files-added-favourite"));
    EXPECT_EQ(invoke(kEffect, "files.entry-command", {"trash", entry_id("omega 2.txt")}).status, InvocationStatus::Handled);
    EXPECT_FALSE(fs::exists(root / "omega 2.txt"));
    EXPECT_EQ(invoke(kNav, "files.open", {entry_id("folder")}).status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->current_path(), root / "folder");
    EXPECT_EQ(invoke(kNav, "files.folder-command", "up").status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->current_path(), root);
    EXPECT_EQ(invoke(kEffect, "files.refresh").status, InvocationStatus::Handled);

    // The Trash folder comes from the fixture environment, under the temporary data folder.
    explorer->apply(action::OpenPath{dir / "data/Trash/files"});
    auto in_trash = invoke(kEffect, "files.entry-command", {"trash", entry_resource_id(dir / "data/Trash/files/omega 2.txt")});
    // Trashing something already in the Trash is refused with an explanation instead of deleting
    // it.
    EXPECT_EQ(in_trash.text, "Use the separately confirmed permanent-delete action for items already in Trash");
    EXPECT_EQ(invoke(kEffect, "files.entry-command", {"restore", entry_resource_id(dir / "data/Trash/files/omega 2.txt")}).status,
              InvocationStatus::Handled);
    // Restore puts the item back at the location it was trashed from, which here is root.
    EXPECT_TRUE(fs::exists(root / "omega 2.txt"));
}

// The template must be written before start() so the explorer sees it among the templates.
TEST_F(Commands, TemplatesAreCreatedByIdAndACopyThatFailsIsAnsweredAsFailed)
{
    dir.write("templates/Letter.odt", "template");
    start();
    // Templates are addressed by an id derived from their path, not by their name.
    const auto id = template_resource_id(dir / "templates/Letter.odt");
    auto made = invoke(kEffect, "files.new-from-template", {id});
    EXPECT_EQ(made.status, InvocationStatus::Handled);
    EXPECT_EQ(fileops_read(root / "Letter.odt"), "template");
    EXPECT_EQ(explorer->notice(), i18n::message("files-created-file"));
    // After creating a file the explorer starts renaming it. The rename is cancelled so it does
    // not interfere with the next invocation.
    ASSERT_TRUE(explorer->rename_index());
    EXPECT_EQ(explorer->entries()[*explorer->rename_index()].name, "Letter.odt");
    explorer->apply(action::CancelRename{});

    // The folder disappears under the explorer: the copy cannot be made.
    explorer->apply(action::OpenPath{root / "folder"});
    // The explorer still shows the removed folder, so the copy into it fails at the file system.
    fs::remove(root / "folder");
    auto failed = invoke(kEffect, "files.new-from-template", {id});
    EXPECT_EQ(failed.status, InvocationStatus::Failed);
    // The operating system's error text is passed through as the failure reason.
    EXPECT_EQ(failed.text, "No such file or directory (os error 2)");
    // The failed copy must not recreate the folder as a side effect.
    EXPECT_FALSE(fs::exists(root / "folder"));
}

TEST_F(Commands, FavouriteCommandsAnswerWhatHappened)
{
    start();
    explorer->apply(action::OpenPath{root / "folder/"});
    // Without this normalisation the favourite path would not compare equal to root / "folder" in
    // count().
    EXPECT_EQ(explorer->current_path(), root / "folder") << "a trailing slash is dropped when a path is opened";
    EXPECT_EQ(invoke(kEffect, "files.folder-command", "add-favorite").status, InvocationStatus::Handled);
    // Adding the same folder twice is still Handled but keeps a single entry.
    EXPECT_EQ(invoke(kEffect, "files.folder-command", "add-favorite").status, InvocationStatus::Handled);
    auto count = [&] {
        return std::ranges::count_if(explorer->favourites().items(),
                                     [&](const Favourite& f) { return f.path == root / "folder"; });
    };
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(invoke(kEffect, "files.folder-command", "remove-favorite").status, InvocationStatus::Handled);
    EXPECT_EQ(count(), 0);
    auto again = invoke(kEffect, "files.folder-command", "remove-favorite");
    // Removing a favourite that is not there is answered as Failed.
    EXPECT_EQ(again.status, InvocationStatus::Failed);

    // A folder name containing a newline cannot be stored as a favourite. The refusal message
    // names it.
    auto odd = dir.mkdir("root/two\nlines");
    explorer->apply(action::OpenPath{odd});
    auto refused = invoke(kEffect, "files.folder-command", "add-favorite");
    EXPECT_EQ(refused.status, InvocationStatus::Failed);
    EXPECT_EQ(refused.text, i18n::message_with_args("files-favourite-unstorable", {{"name", "two\nlines"}}));
}

TEST_F(Commands, TheRetryButtonAndToolbarButtonsAnswerControlInvocations)
{
    start();
    // The folder does not exist yet, so the explorer is left with a load error. Creating the
    // folder afterwards lets the retry control succeed.
    explorer->apply(action::OpenPath{root / "missing"});
    dir.mkdir("root/missing");
    EXPECT_EQ(invoke(kEffect, "vask.ui.control.invoke", "files.retry").status, InvocationStatus::Handled);
    EXPECT_FALSE(explorer->load_error());
    // Toolbar buttons arrive as control invocations whose payload is the button's id.
    EXPECT_EQ(invoke(kEffect, "vask.ui.control.invoke", "files.up").status, InvocationStatus::Handled);
    EXPECT_EQ(explorer->current_path(), root);
}

// A fake terminal script on PATH writes its working directory to a file. That shows the launched
// process starts in the current folder.
TEST_F(Commands, TerminalStartsInTheCurrentFolder)
{
    start();
    auto bin = dir.mkdir("bin");
    {
        std::ofstream script(bin / "terminal");
        // Written aside and renamed, so that the test never reads a half-written answer.
        script << "#!/bin/sh\npwd > \"" << (dir / "terminal-ran.tmp").string() << "\" && /bin/mv \""
               << (dir / "terminal-ran.tmp").string() << "\" \"" << (dir / "terminal-ran").string() << "\"\n";
    }
    ::chmod((bin / "terminal").c_str(), 0755);
    // PATH holds only the fake script's folder for the lifetime of this guard, so no real terminal
    // is started.
    test_support::ScopedEnv path{"PATH", bin.string()};
    EXPECT_EQ(invoke(kEffect, "files.folder-command", "terminal").status, InvocationStatus::Handled);
    // A loaded machine may take a while to start the script; the wait only bounds a failure.
    for (int i = 0; i < 3000 && !fs::exists(dir / "terminal-ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The file only appears once the script has renamed it, so this reads a complete line.
    std::ifstream ran(dir / "terminal-ran");
    std::string cwd;
    std::getline(ran, cwd);
    EXPECT_EQ(cwd, root.string());

    // With PATH pointing at a folder that does not exist, no terminal can be found, and the launch
    // failure is reported with a fixed prefix.
    test_support::ScopedEnv none{"PATH", (dir / "nothing-here").string()};
    auto outcome = invoke(kEffect, "files.folder-command", "terminal");
    EXPECT_EQ(outcome.status, InvocationStatus::Failed);
    EXPECT_TRUE(outcome.text.starts_with("could not open terminal: ")) << outcome.text;
}

TEST_F(Commands, ResourcesPublishTheFolderEntriesAndPlaces)
{
    start();
    auto resources = explorer->resources();
    // The first resource is the current folder itself, labelled with its own name.
    ASSERT_FALSE(resources.empty());
    const auto& folder = resources.front();
    EXPECT_EQ(folder.kind, "files.folder");
    EXPECT_EQ(folder.label, "root");
    std::vector<std::string> action_ids;
    for (const auto& a : folder.actions)
        action_ids.push_back(a.action_id());
    // The action list and its order are part of what is published, so the whole vector is
    // compared.
    EXPECT_EQ(action_ids, (std::vector<std::string>{"refresh", "up", "back", "forward", "open-terminal", "toggle-hidden", "list",
                                                    "grid", "sort-name", "sort-size", "sort-type", "sort-modified",
                                                    "sort-ascending", "sort-descending", "zoom-in", "zoom-out",
                                                    "keyboard-shortcuts", "add-favorite", "new-folder", "paste"}));
    const auto* paste = folder.find_action("paste");
    // Nothing has been copied yet, so paste is published as unavailable, with a machine-readable
    // reason.
    ASSERT_FALSE(paste->is_available());
    EXPECT_EQ(paste->contract()->unavailable->reason_code, "clipboard_empty");
    EXPECT_EQ(folder.find_action("up")->contract()->risk, vask_actions::RiskClass::Low);
    EXPECT_EQ(folder.find_action("new-folder")->contract()->risk, vask_actions::RiskClass::Confirm);
    EXPECT_EQ(folder.find_action("new-folder")->input()->default_text, "New Folder");

    // Entries are located by their resource id through a projection on Resource::id.
    auto entry = std::ranges::find(resources, entry_id("alpha.txt"), &vask_actions::Resource::id);
    ASSERT_NE(entry, resources.end());
    EXPECT_TRUE(entry->find_action("trash")->is_destructive());
    EXPECT_EQ(entry->find_action("copy")->payload(), nlohmann::json({"copy", entry_id("alpha.txt")}));
    // Extract is offered for trip.zip even though its content is plain text, so the check here
    // rests on the name alone.
    EXPECT_FALSE(entry->find_action("extract"));
    auto zip = std::ranges::find(resources, entry_id("trip.zip"), &vask_actions::Resource::id);
    ASSERT_NE(zip, resources.end());
    EXPECT_TRUE(zip->find_action("extract"));
    // Places are published too. Root is the workspace root given through VASK_WORKSPACE_ROOTS.
    EXPECT_TRUE(std::ranges::any_of(resources, [](const auto& r) { return r.kind == "files.place" && r.label == "Root"; }));
}

TEST_F(Commands, ContextMenusFollowTheLocationSelectionAndClipboard)
{
    start();
    auto menu = [&] { return labels(file_context_menu(*explorer)); };
    // This tail ends every menu outside the Trash.
    const auto tail = ids({"-", "files-menu-show-hidden", "-", "files-menu-sort-name", "files-menu-sort-size",
                           "files-menu-sort-type", "files-menu-sort-date", "-", "files-menu-open-terminal"});
    auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // With no selection and an empty clipboard, only new folder appears before the tail.
    EXPECT_EQ(menu(), with_tail(ids({"-", "files-menu-new-folder"})));

    explorer->selection().select_only(std::size_t(index_of("alpha.txt")));
    EXPECT_EQ(menu(), with_tail(ids({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                                     "files-menu-send-nearby", "files-archive-compress", "files-menu-properties", "-",
                                     "files-menu-new-folder", "-", "files-menu-move-trash"})));
    // Once something has been copied, paste appears even with nothing selected.
    explorer->apply(action::Copy{});
    explorer->selection().clear();
    EXPECT_EQ(menu(), with_tail(ids({"files-menu-paste", "-", "files-menu-new-folder"})));

    // With a template present, a new-file item joins new folder.
    dir.write("templates/Letter.odt");
    // Selecting a folder adds paste and an add-favourite item at the end.
    explorer->selection().select_only(std::size_t(index_of("folder")));
    EXPECT_EQ(menu(), with_tail(ids({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                                     "files-menu-send-nearby", "files-archive-compress", "files-menu-properties",
                                     "files-menu-paste", "-", "files-menu-new-folder", "files-menu-new-file", "-",
                                     "files-menu-move-trash", "-", "files-menu-add-favourite"})));

    // With two files selected, send-nearby and properties drop out. Extract-here appears because
    // one of them is trip.zip.
    explorer->selection().select_only(std::size_t(index_of("alpha.txt")));
    explorer->selection().toggle(std::size_t(index_of("trip.zip")));
    EXPECT_EQ(menu(), with_tail(ids({"files-menu-open", "files-menu-rename", "-", "files-menu-cut", "files-menu-copy",
                                     "files-archive-extract-here", "files-archive-compress", "files-menu-paste", "-",
                                     "files-menu-new-folder", "files-menu-new-file", "-", "files-menu-move-trash"})));

    // Both selected files go to the Trash. Inside the Trash the menu shrinks to empty-trash and
    // loses the usual tail.
    explorer->apply(action::DeleteSelection{});
    explorer->apply(action::OpenPath{dir / "data/Trash/files"});
    EXPECT_EQ(menu(), ids({"-", "files-menu-empty-trash"}));
    explorer->selection().select_only(0);
    // A trashed item offers restore and permanent delete, with none of the editing commands.
    EXPECT_EQ(menu(), ids({"files-menu-open", "-", "files-menu-restore", "files-menu-delete-permanently", "-",
                           "files-menu-empty-trash"}));
}

TEST_F(Commands, ViewAndSortMenusCheckTheCurrentChoice)
{
    start();
    explorer->apply(action::SetSortBy{SortKey::Size});
    auto sort = labels(sort_menu(*explorer));
    EXPECT_EQ(sort, ids({"files-sort-name", "files-sort-size", "files-sort-type", "files-sort-date", "-",
                         "files-sort-ascending", "files-sort-descending"}));
    // Index 1 is size and index 5 is ascending, since index 4 is the separator. So the current key
    // and direction are the checked ones.
    auto checked = sort_menu(*explorer);
    EXPECT_TRUE(checked[1].checked);
    EXPECT_TRUE(checked[5].checked);
    EXPECT_FALSE(checked[0].checked);

    EXPECT_EQ(labels(view_menu(*explorer)), ids({"files-menu-new-folder", "files-menu-show-hidden", "files-menu-open-terminal",
                                                 "files-shortcuts-title"}));
    // The narrower window takes effect through the repaints that follow.
    size = {600, 500}; // a compact toolbar folds Forward and the view controls into the menu
    paint();
    paint();
    auto compact = labels(view_menu(*explorer));
    ASSERT_GE(compact.size(), 7u);
    // Forward shows as disabled (bracketed) because there is no forward history yet.
    EXPECT_EQ(compact[0], "[" + i18n::message("files-forward") + "]");
    EXPECT_EQ(compact[2], i18n::message("files-view-list"));
    EXPECT_EQ(compact[5], i18n::message("files-sort-by"));
}

// Every action value a group can hold, default made.
template <typename Group, std::size_t... I>
void add_each(std::vector<ExplorerAction>& out, std::index_sequence<I...>)
{
    (out.push_back(ExplorerAction(Group(std::in_place_index<I>))), ...);
}
// ExplorerAction is a variant of groups that are themselves variants. The fold walks each group,
// and add_each default-builds every alternative through in_place_index, giving one value per
// action type.
template <std::size_t... G>
std::vector<ExplorerAction> every_action(std::index_sequence<G...>)
{
    std::vector<ExplorerAction> out;
    (add_each<std::variant_alternative_t<G, ExplorerAction>>(
         out, std::make_index_sequence<std::variant_size_v<std::variant_alternative_t<G, ExplorerAction>>>{}),
     ...);
    return out;
}

TEST(LocationGuard, RefusesExactlyTheActionsThatWouldChangeTheFolder)
{
    // Inside an archive: the thirteen that would change it, and the published forms of new folder
    // and rename. In the Trash: what would add items without records or take them out unrestored.
    const std::vector<ExplorerAction> archive{
        action::OpenTerminal{}, action::NewFolder{},        action::StartRename{},       action::CommitRename{},
        action::DeleteSelection{}, action::Copy{},         action::Cut{},               action::Paste{},
        action::ExtractSelection{}, action::CompressSelection{}, action::NewFromTemplate{}, action::ArmDrag{},
        action::StartDrag{},    action::CreateFolder{},    action::RenameEntry{}};
    const std::vector<ExplorerAction> trash{action::NewFolder{},       action::StartRename{},  action::CommitRename{},
                                            action::Cut{},             action::Paste{},        action::ExtractSelection{},
                                            action::CompressSelection{}, action::NewFromTemplate{}, action::CreateFolder{},
                                            action::RenameEntry{}};
    auto all = every_action(std::make_index_sequence<std::variant_size_v<ExplorerAction>>{});
    auto count = [&](Places place) {
        return std::ranges::count_if(all, [&](const ExplorerAction& a) { return refuses(refused_places(a), place); });
    };
    // Together with the loops below, matching counts prove the refused set is exactly the listed
    // actions and nothing more.
    EXPECT_EQ(count(Places::Archive), std::ptrdiff_t(archive.size()));
    EXPECT_EQ(count(Places::Trash), std::ptrdiff_t(trash.size()));
    for (const auto& a : archive)
        EXPECT_TRUE(refuses(refused_places(a), Places::Archive)) << a.index();
    for (const auto& a : trash)
        EXPECT_TRUE(refuses(refused_places(a), Places::Trash)) << a.index();
}

} // namespace
} // namespace file_explorer
