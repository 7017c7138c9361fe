// The Trash against what a prepared medium or a slow mount can do: per-volume trashes whose folders
// are links or someone else's, records that would send an item off its volume, namesakes in other
// trashes, and mounts that must never be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fileops/desktop_trash.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "fileops/trash.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
using fileops_test::read_file;
using fileops_test::tree_of;
namespace fs = std::filesystem;

namespace {

// Decimal text of the real user id. Per-volume trashes are named ".Trash-" followed by this text,
// and the shared ".Trash" folder holds a subfolder with exactly this name.
std::string uid_text()
{
    return std::to_string(::getuid());
}

// The Path value is inserted as given, with no encoding, so callers that need percent-encoding do
// it first, as TrashRecordEscapes does.
std::string record_text(std::string_view path)
{
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate=2024-01-02T03:04:05\n", path);
}

// A trash's root, "files" and "info" folders created by hand, as a prepared medium would hold them.
void make_trash_folders(const fs::path& root)
{
    // create_directories also makes the root and any missing parents, so one call per folder is
    // enough. A folder that already exists is not an error.
    fs::create_directories(root / "files");
    fs::create_directories(root / "info");
    ::chmod(root.c_str(), 0700);
}

// The mount table replaced for the test's lifetime by `text`, counting how often it is read.
class FakeMountTable {
  public:
    // The counter sits behind a shared_ptr because desktop_trash keeps the installed lambda, not
    // this object. The lambda holds its own reference to the counter and hands out a copy of the
    // table text on every read.
    explicit FakeMountTable(std::string text) : m_reads(std::make_shared<std::atomic<int>>(0))
    {
        desktop_trash::set_mount_table_reader([text = std::move(text), reads = m_reads] {
            // Every read bumps the count. Tests compare the count with zero to show that an
            // operation never consulted the mount table.
            ++*reads;
            return std::optional<std::string>(text);
        });
    }
    // Installs an empty reader when the fake goes away, so later tests no longer see this table.
    ~FakeMountTable() { desktop_trash::set_mount_table_reader({}); }
    // Copying is removed because each copy would reset the reader again when destroyed.
    FakeMountTable(const FakeMountTable&) = delete;
    FakeMountTable& operator=(const FakeMountTable&) = delete;

    int reads() const { return *m_reads; }
    // Zeroes the count after setup steps that may read the table, so that only reads made by the
    // operations under test are counted.
    void forget_reads() { *m_reads = 0; }

  private:
    std::shared_ptr<std::atomic<int>> m_reads;
};

// One mountinfo line for a mount of `type` at `point`.
std::string mount_line(int id, const fs::path& point, std::string_view type)
{
    // Follows the mountinfo field order: mount id, parent id 1, major:minor with the id reused as
    // the minor, root "/", mount point, options, one optional field, the "-" separator, type,
    // source and super options. For example, mount_line(30, "/t/v", "ext4") gives "30 1 0:30 /
    // /t/v rw,relatime shared:1 - ext4 source rw".
    return fmt::format("{} 1 0:{} / {} rw,relatime shared:1 - {} source rw\n", id, id, point.string(), type);
}

// A private data folder (so a private, empty home trash) and private mounts for each test. A test
// is skipped rather than run when the user already has trashed items on a mounted volume, as
// emptying would destroy them.
class TrashSafety : public testing::Test {
  protected:
    // A failure to isolate mounts skips the test rather than failing it.
    void SetUp() override
    {
        std::string error;
        if (!fileops_test::isolate_mounts(error))
            GTEST_SKIP() << "cannot make mounts private here: " << error;
        // Members are constructed before SetUp runs, so XDG_DATA_HOME already points at the empty
        // data folder. Any item listed here must therefore lie in a trash on a mounted volume.
        auto listed = list_trash_items();
        ASSERT_TRUE(listed) << listed.error();
        if (!listed->empty())
            GTEST_SKIP() << "this user has trashed items on a mounted volume (" << listed->front().files_path
                         << "); these tests would purge them";
    }

    // data_home points XDG_DATA_HOME at dir/data, so the home trash's files folder is found here.
    fs::path home_files() const { return dir / "data" / "Trash" / "files"; }

    // Trashes a new file of the home folder named `name`; gives its path in the home trash.
    fs::path trash_at_home(const std::string& name, std::string_view content = "home")
    {
        // The file is created under work/ in the temp folder. The returned path assumes the
        // trashed item keeps the name `name`, which presumes the home trash holds no namesake.
        auto path = dir.write("work/" + name, content);
        auto moved = move_to_trash({path});
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void. A failed move is reported and the test carries on.
        EXPECT_TRUE(moved) << moved.error();
        return home_files() / name;
    }

    // Declared before data_home, so the folder exists before the variable points into it. Members
    // are destroyed in reverse order, so the variable is restored before the folder goes.
    test_support::TempDir dir;
    test_support::ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
};

// A tmpfs volume as well.
class TrashSafetyVolume : public TrashSafety {
  protected:
    void SetUp() override
    {
        // A GTEST_SKIP or fatal ASSERT in the base SetUp only returns from that function. The
        // derived SetUp must therefore check IsSkipped and HasFatalFailure itself before it mounts
        // anything.
        TrashSafety::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The optional defers the mount until the base checks have passed. Whether the mount
        // worked is read afterwards through is_mounted.
        mount.emplace("4m");
        if (!mount->is_mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << mount->error();
    }
    const fs::path& top() const { return mount->path(); }
    // The per-user trash at the volume's top; it is the same path that own_trash(top()) gives.
    fs::path volume_trash() const { return top() / (".Trash-" + uid_text()); }

    std::optional<fileops_test::TmpfsMount> mount;
};

// ---- A volume's trash whose folders are not the user's own real folders ----

struct HostileCase {
    const char* label;
    // Prepares a trash on the volume at `top` around the victim folder `victim` (outside the
    // volume), which holds "precious.txt" and "notes.trashinfo"; gives the trash's root.
    fs::path (*prepare)(const fs::path& top, const fs::path& victim);
};

// gtest calls this when printing a parameter, so a failure names the case by its label instead of
// dumping the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.label;
}

class TrashHostileFolders : public TrashSafetyVolume, public testing::WithParamInterface<HostileCase> {};

// Whatever the case, the hostile trash must be invisible. Listing and counting see only the home
// item, restore and delete of its item succeed while handling nothing, and Empty Trash purges only
// the home item.
TEST_P(TrashHostileFolders, AreLeftAloneByEveryOperation)
{
    auto victim = dir.mkdir("victim");
    dir.write("victim/precious.txt", "keep me");
    dir.write("victim/notes.trashinfo", record_text("precious.txt"));
    dir.write("victim/sub/inner.txt", "inner");
    // The home item is trashed after the hostile trash exists, so move_to_trash also runs while
    // that trash is present.
    auto root = GetParam().prepare(top(), victim);
    auto at_home = trash_at_home("home.txt");
    // Both snapshots are taken once every trash is in place. The whole victim tree and the whole
    // volume tree must end up identical, so nothing there may be changed, added or removed.
    auto victim_before = tree_of(victim);
    auto volume_before = tree_of(top());
    // In files_is_a_link and shared_trash_files_is_a_link, this path runs through the link to the
    // victim's own precious.txt.
    auto hostile_item = root / "files" / "precious.txt";

    auto listed = list_trash_items();
    ASSERT_TRUE(listed) << listed.error();
    std::vector<fs::path> listed_paths;
    for (const auto& item : *listed)
        listed_paths.push_back(item.files_path);
    EXPECT_EQ(listed_paths, std::vector<fs::path>{at_home});
    auto counted = count_trash_items();
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 1u);
    // Restore and delete report how many items they handled. A success with 0 means the path was
    // not accepted as a trash item, rather than an error.
    auto restored = restore_from_trash({hostile_item});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, 0u);
    auto deleted = delete_from_trash({hostile_item});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, 0u);
    auto emptied = empty_trash();
    ASSERT_TRUE(emptied) << emptied.error();
    EXPECT_EQ(*emptied, 1u) << "only the home item is purged";

    EXPECT_TRUE(names_in(home_files()).empty());
    EXPECT_EQ(tree_of(victim), victim_before);
    EXPECT_EQ(tree_of(top()), volume_before);
}

fs::path own_trash(const fs::path& top)
{
    return top / (".Trash-" + uid_text());
}

// The naming callback makes each instance's name end with its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashHostileFolders,
    testing::Values(HostileCase{"files_is_a_link",
                                [](const fs::path& top, const fs::path& victim) {
                                    // The files folder is swapped for a link to the victim, while
                                    // the real info folder gets a matching record. The record then
                                    // pairs with what is actually the victim's file.
                                    auto root = own_trash(top);
                                    make_trash_folders(root);
                                    fs::remove(root / "files");
                                    fs::create_directory_symlink(victim, root / "files");
                                    std::ofstream(root / "info" / "precious.txt.trashinfo")
                                        << record_text("precious.txt");
                                    return root;
                                }},
                    HostileCase{"info_is_a_link",
                                [](const fs::path& top, const fs::path& victim) {
                                    // Here info is the link, so records would be read from the
                                    // victim, whose notes.trashinfo names precious.txt. The real
                                    // files folder holds a genuine item of that name.
                                    auto root = own_trash(top);
                                    make_trash_folders(root);
                                    fs::remove(root / "info");
                                    fs::create_directory_symlink(victim, root / "info");
                                    std::ofstream(root / "files" / "precious.txt") << "the volume's own";
                                    return root;
                                }},
                    HostileCase{"files_of_another_user",
                                [](const fs::path& top, const fs::path&) {
                                    // A complete trash with an item and its record, except that
                                    // chown hands the files folder to owner 65534.
                                    auto root = own_trash(top);
                                    make_trash_folders(root);
                                    std::ofstream(root / "files" / "precious.txt") << "theirs";
                                    std::ofstream(root / "info" / "precious.txt.trashinfo")
                                        << record_text("precious.txt");
                                    ::chown((root / "files").c_str(), 65534, 65534);
                                    return root;
                                }},
                    HostileCase{"info_of_another_user",
                                [](const fs::path& top, const fs::path&) {
                                    // The same complete trash, but this time the info folder is
                                    // the one handed to owner 65534.
                                    auto root = own_trash(top);
                                    make_trash_folders(root);
                                    std::ofstream(root / "files" / "precious.txt") << "theirs";
                                    std::ofstream(root / "info" / "precious.txt.trashinfo")
                                        << record_text("precious.txt");
                                    ::chown((root / "info").c_str(), 65534, 65534);
                                    return root;
                                }},
                    HostileCase{"shared_trash_files_is_a_link",
                                [](const fs::path& top, const fs::path& victim) {
                                    // The shared .Trash gets mode 01777 (world-writable with the
                                    // sticky bit) and a per-user folder named by the uid. That
                                    // folder's files entry is then made a link to the victim.
                                    fs::create_directory(top / ".Trash");
                                    ::chmod((top / ".Trash").c_str(), 01777);
                                    auto root = top / ".Trash" / uid_text();
                                    make_trash_folders(root);
                                    fs::remove(root / "files");
                                    fs::create_directory_symlink(victim, root / "files");
                                    std::ofstream(root / "info" / "precious.txt.trashinfo")
                                        << record_text("precious.txt");
                                    return root;
                                }},
                    HostileCase{"trash_is_a_link",
                                [](const fs::path& top, const fs::path& victim) {
                                    // The whole per-user trash is a link to the victim. The victim
                                    // is given files and info folders so the link looks like a
                                    // complete trash.
                                    fs::create_directory(victim / "files");
                                    fs::create_directory(victim / "info");
                                    fs::create_directory_symlink(victim, own_trash(top));
                                    return own_trash(top);
                                }}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Records that would send an item off its volume ----

struct EscapeCase {
    const char* label;
    // The record's Path for an item whose place outside the volume is `outside`, from the
    // volume's top `top`; may prepare the volume.
    std::string (*record_path)(const fs::path& top, const fs::path& outside);
    const char* failure; // part of the restore failure's text
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.label;
}

class TrashRecordEscapes : public TrashSafetyVolume, public testing::WithParamInterface<EscapeCase> {};

// A record whose Path leads off the volume must fail to restore with the case's text and create
// nothing, either outside or on the volume. The item must still be deletable, and deleting it
// removes both the item and its record.
TEST_P(TrashRecordEscapes, AreNeverRestored)
{
    const auto& c = GetParam();
    auto outside = dir.mkdir("outside");
    // The trash itself is well formed here, so only the record is at fault.
    make_trash_folders(volume_trash());
    std::ofstream(volume_trash() / "files" / "x.txt") << "payload";
    // Called before volume_before is taken, so any links the case makes on the volume are part of
    // the snapshot.
    std::string path = c.record_path(top(), outside);
    std::ofstream(volume_trash() / "info" / "x.txt.trashinfo")
        << record_text(desktop_trash::percent_encode(path));
    auto volume_before = tree_of(top());
    auto item = volume_trash() / "files" / "x.txt";

    auto restored = restore_from_trash({item});
    ASSERT_FALSE(restored) << "restored " << path;
    // `failure` holds only the start of the message, so the volume path that follows may vary.
    EXPECT_NE(restored.error().text.find(c.failure), std::string::npos) << restored.error();
    EXPECT_TRUE(names_in(outside).empty()) << "something was made outside the volume";
    EXPECT_EQ(tree_of(top()), volume_before);

    auto deleted = delete_from_trash({item});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, 1u) << "such an item can still be purged";
    EXPECT_TRUE(names_in(volume_trash() / "files").empty());
    EXPECT_TRUE(names_in(volume_trash() / "info").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrashRecordEscapes,
    testing::Values(EscapeCase{"absolute",
                               [](const fs::path&, const fs::path& outside) {
                                   // An absolute Path names outside/new/x.txt directly, so it
                                   // points away from the volume's top.
                                   return (outside / "new" / "x.txt").string();
                               },
                               "its Trash record names a place outside the volume at "},
                    EscapeCase{"parent_steps",
                               [](const fs::path& top, const fs::path& outside) {
                                   // lexically_relative yields a path that climbs with ".." steps.
                                   // For example, a top of /t/vol and an outside of /t/outside
                                   // give ../outside/new/x.txt.
                                   return (outside / "new" / "x.txt").lexically_relative(top).string();
                               },
                               "its Trash record names a place outside the volume at "},
                    EscapeCase{"parent_steps_inside",
                               [](const fs::path& top, const fs::path& outside) {
                                   // The first step goes down into sub and is cancelled by its
                                   // "..". The climb above the top only shows once the whole path
                                   // is resolved.
                                   return "sub/../" +
                                          (outside / "new" / "x.txt").lexically_relative(top).string();
                               },
                               "its Trash record names a place outside the volume at "},
                    EscapeCase{"through_a_link",
                               [](const fs::path& top, const fs::path& outside) {
                                   // door is a real link on the volume, so the Path stays
                                   // lexically inside. Only following the link leaves the volume.
                                   fs::create_directory_symlink(outside, top / "door");
                                   return std::string("door/new/x.txt");
                               },
                               "door is a symbolic link, which could lead outside the volume at "},
                    EscapeCase{"through_a_deeper_link",
                               [](const fs::path& top, const fs::path& outside) {
                                   // The link sits one level down, under a real folder, so every
                                   // component of the Path has to be checked, not just the first.
                                   fs::create_directory(top / "real");
                                   fs::create_directory_symlink(outside, top / "real" / "door");
                                   return std::string("real/door/x.txt");
                               },
                               "door is a symbolic link, which could lead outside the volume at "}),
    [](const auto& info) { return std::string(info.param.label); });

// A Path with "./", a doubled slash and missing folders still stays inside the volume. It is
// restored to top/deep/er/x.txt, the folders are created on the way, and its record is removed.
TEST_F(TrashSafetyVolume, RecordsInsideTheVolumeStillRestoreAndCreateTheirFolders)
{
    make_trash_folders(volume_trash());
    std::ofstream(volume_trash() / "files" / "x.txt") << "payload";
    std::ofstream(volume_trash() / "info" / "x.txt.trashinfo") << record_text("./deep//er/x.txt");

    auto restored = restore_from_trash({volume_trash() / "files" / "x.txt"});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, 1u);
    EXPECT_EQ(read_file(top() / "deep" / "er" / "x.txt"), "payload");
    EXPECT_TRUE(names_in(volume_trash() / "info").empty());
}

// ---- Namesakes in other trashes ----

struct NamesakeCase {
    const char* label;
    // The path the operation is given: an item of `home_files` or `volume_files` that has gone.
    fs::path (*wanted)(const fs::path& home_files, const fs::path& volume_files);
    bool restore; // else delete permanently
};

void PrintTo(const NamesakeCase& c, std::ostream* out)
{
    *out << c.label;
}

class TrashNamesakes : public TrashSafetyVolume, public testing::WithParamInterface<NamesakeCase> {};

TEST_P(TrashNamesakes, AreNeverTakenForAnItemThatHasGone)
{
    const auto& c = GetParam();
    // "same.txt" stays only in the volume's trash and "twin.txt" only in the home trash; their
    // namesakes in the other trash have been purged.
    fileops_test::write_pattern_file(top() / "same.txt", 7);
    fileops_test::write_pattern_file(top() / "twin.txt", 5);
    // Both volume files go to the volume's trash in one call. The home trash then receives
    // namesakes of both.
    ASSERT_TRUE(move_to_trash({top() / "same.txt", top() / "twin.txt"}));
    auto gone_at_home = trash_at_home("same.txt");
    trash_at_home("twin.txt");
    // same.txt is purged at home but survives in the volume trash, and twin.txt the other way
    // round. Each wanted path therefore names a gone item whose name still lives in the other
    // trash.
    ASSERT_TRUE(delete_from_trash({gone_at_home}));
    ASSERT_TRUE(delete_from_trash({volume_trash() / "files" / "twin.txt"}));
    auto home_before = tree_of(dir / "data");
    auto volume_before = tree_of(top());
    auto wanted = c.wanted(home_files(), volume_trash() / "files");

    // The gone item must not be matched to its namesake in another trash by name, so nothing is
    // found.
    auto found = find_trash_items({wanted});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->empty()) << "found " << found->front().files_path;
    auto done = c.restore ? restore_from_trash({wanted}) : delete_from_trash({wanted});
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, 0u);
    EXPECT_EQ(tree_of(dir / "data"), home_before);
    EXPECT_EQ(tree_of(top()), volume_before);
    // Had the volume's twin.txt been mistaken for the home one, the home record would have
    // restored it to work/twin.txt.
    EXPECT_FALSE(fs::exists(dir / "work" / "twin.txt"));
}

// The last case names a path below a home item "folder" that never existed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashNamesakes,
    testing::Values(
        NamesakeCase{"restore_gone_home_item",
                     [](const fs::path& home, const fs::path&) { return home / "same.txt"; }, true},
        NamesakeCase{"delete_gone_home_item",
                     [](const fs::path& home, const fs::path&) { return home / "same.txt"; }, false},
        NamesakeCase{"restore_gone_volume_item",
                     [](const fs::path&, const fs::path& volume) { return volume / "twin.txt"; }, true},
        NamesakeCase{"delete_gone_volume_item",
                     [](const fs::path&, const fs::path& volume) { return volume / "twin.txt"; }, false},
        NamesakeCase{"delete_below_a_home_item",
                     [](const fs::path& home, const fs::path&) { return home / "folder" / "same.txt"; },
                     false}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Counting what Empty Trash purges ----

TEST_F(TrashSafetyVolume, CountCoversEveryTrashLikeEmptying)
{
    // One volume item and two home items. The count must include the volume trash just as emptying
    // does: 3, equal to what emptying reports, and 0 afterwards.
    fileops_test::write_pattern_file(top() / "v.txt", 3);
    ASSERT_TRUE(move_to_trash({top() / "v.txt"}));
    trash_at_home("h.txt");
    trash_at_home("g.txt");
    // Confirms that both home moves landed before the count is relied on.
    EXPECT_EQ(names_in(home_files()).size(), 2u);

    auto counted = count_trash_items();
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 3u);
    auto emptied = empty_trash();
    ASSERT_TRUE(emptied) << emptied.error();
    EXPECT_EQ(*emptied, *counted);
    counted = count_trash_items();
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 0u);
}

// ---- The home trash ----

TEST_F(TrashSafety, HomeTrashMayBeALinkButItsFoldersMayNot)
{
    // The user keeps the trash elsewhere through a link: that works as before.
    auto elsewhere = dir.mkdir("elsewhere/Trash");
    // The parent is made first because create_directory_symlink does not create missing parents.
    fs::create_directories(dir / "data");
    fs::create_directory_symlink(elsewhere, dir / "data" / "Trash");
    // home_files() runs through the link, so the item is really stored under elsewhere.
    auto item = trash_at_home("kept.txt", "kept");
    EXPECT_EQ(read_file(elsewhere / "files" / "kept.txt"), "kept");
    auto restored = restore_from_trash({item});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, 1u);
    EXPECT_EQ(read_file(dir / "work" / "kept.txt"), "kept");

    // A "files" folder that is a link is refused by every operation, and its target is untouched.
    auto victim = dir.mkdir("victim");
    dir.write("victim/precious.txt", "keep me");
    // elsewhere/files was created by the first move and is now replaced by a link to the victim.
    fs::remove(elsewhere / "files");
    fs::create_directory_symlink(victim, elsewhere / "files");
    auto victim_before = tree_of(victim);

    auto listed = list_trash_items();
    ASSERT_FALSE(listed);
    // The message is expected to name the files folder as reached through XDG_DATA_HOME, not its
    // resolved place under elsewhere.
    EXPECT_NE(listed.error().text.find(home_files().string() + " is a symbolic link"), std::string::npos)
        << listed.error();
    EXPECT_FALSE(empty_trash());
    EXPECT_FALSE(delete_from_trash({home_files() / "precious.txt"}));
    EXPECT_FALSE(count_trash_items());
    // Moving into a trash whose files folder is a link is refused as well, and the file stays
    // where it was.
    auto moved = move_to_trash({dir / "work" / "kept.txt"});
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().text.find("is a symbolic link"), std::string::npos) << moved.error();
    EXPECT_EQ(read_file(dir / "work" / "kept.txt"), "kept");
    EXPECT_EQ(tree_of(victim), victim_before);
}

TEST_F(TrashSafety, RecordThatIsAFifoDoesNotStallTheListing)
{
    trash_at_home("a.txt");
    auto record = dir / "data" / "Trash" / "info" / "a.txt.trashinfo";
    // The record becomes a FIFO with no writer. Opening a FIFO for reading blocks until a writer
    // appears, so a listing that opened it blindly would hang.
    fs::remove(record);
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);

    // Listed on a thread that is left behind if it stalls, so that the test fails instead of hanging.
    auto outcome = std::make_shared<std::promise<vask_base::Result<std::vector<TrashItem>>>>();
    auto listed = outcome->get_future();
    // Detached so that a stalled thread cannot hold up the test's end. The promise is shared with
    // the thread, so its result slot outlives the test if the test gives up first.
    std::thread([outcome] { outcome->set_value(list_trash_items()); }).detach();
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the listing stalled";
    auto items = listed.get();
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    // The item is still listed from its files entry, but with no readable record its original path
    // is empty.
    EXPECT_TRUE(items->front().original_path.empty());
}

// ---- Mounts that are never looked at ----

class TrashRemoteMounts : public TrashSafety, public testing::WithParamInterface<const char*> {};

// Only the local mount's trash may be listed or emptied. The tmpfs nested beneath the remote mount
// is left alone too, so lying under a remote mount is enough to exclude a trash.
TEST_P(TrashRemoteMounts, AreNotSearchedForTrashes)
{
    // A trash on the remote mount, one on a local mount beneath it, and one on a local mount.
    auto remote = dir.mkdir("remote");
    auto beneath = dir.mkdir("remote/beneath");
    auto local = dir.mkdir("local");
    std::vector<std::pair<fs::path, std::string>> trashes{
        {remote, "far.txt"}, {beneath, "under.txt"}, {local, "near.txt"}};
    // Each mount point gets a complete per-user trash with one item, whose record names it by a
    // relative path.
    for (const auto& [top, name] : trashes) {
        auto root = top / (".Trash-" + uid_text());
        make_trash_folders(root);
        std::ofstream(root / "files" / name) << name;
        std::ofstream(root / "info" / (name + ".trashinfo")) << record_text(name);
    }
    // The fake table is installed only after the trashes are built and stays in place until the
    // test ends.
    FakeMountTable table(mount_line(30, remote, GetParam()) + mount_line(31, beneath, "tmpfs") +
                         mount_line(32, local, "ext4"));

    auto listed = list_trash_items();
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> names;
    for (const auto& item : *listed)
        names.push_back(item.name);
    EXPECT_EQ(names, std::vector<std::string>{"near.txt"});
    auto emptied = empty_trash();
    ASSERT_TRUE(emptied) << emptied.error();
    EXPECT_EQ(*emptied, 1u);
    // Emptying left both trashes under the remote mount untouched.
    EXPECT_TRUE(fs::exists(remote / (".Trash-" + uid_text()) / "files" / "far.txt"));
    EXPECT_TRUE(fs::exists(beneath / (".Trash-" + uid_text()) / "files" / "under.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrashRemoteMounts,
                         testing::Values("nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "ceph",
                                         "fuse.glusterfs", "afs", "davfs", "fuse", "fuseblk", "fuse.rclone"),
                         [](const auto& info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so a type such as fuse.sshfs becomes fuse_sshfs.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Finding, restoring and deleting by home-trash paths, and undoing a move, must all be served from
// the home trash alone, with no read of the mount table. Only a path outside every trash makes all
// trashes be searched.
TEST_F(TrashSafety, ItemsOfTheHomeTrashAreFoundWithoutLookingAtAnyVolume)
{
    auto volume = dir.mkdir("volume");
    // The table lists a local volume, so any read would find something to look at. The read count,
    // not the result, shows whether the table was consulted.
    FakeMountTable table(mount_line(30, volume, "ext4"));
    auto a = trash_at_home("a.txt");
    auto b = trash_at_home("b.txt");
    trash_at_home("c.txt");
    auto before = trash_snapshot();
    auto d = dir.write("work/d.txt");
    ASSERT_TRUE(move_to_trash({d}));
    // The undo record is built from the trash's state before and after d is moved.
    auto record = undo_record_after(before, trash_snapshot(), 1);
    ASSERT_TRUE(record);
    // Reads made during setup, by the moves and snapshots, are dropped so that only the operations
    // below are counted.
    table.forget_reads();

    auto found = find_trash_items({a, b});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->size(), 2u);
    auto restored = restore_from_trash({a});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, 1u);
    auto deleted = delete_from_trash({b});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, 1u);
    auto undone = undo_move_to_trash(record);
    EXPECT_EQ(undone.kind, UndoKind::Restored) << undone.error;
    EXPECT_EQ(table.reads(), 0) << "the mount table was read";

    // A path outside every trash is looked for everywhere, which does read the table.
    restored = restore_from_trash({dir / "work" / "c.txt"});
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, 1u);
    EXPECT_GT(table.reads(), 0);
}

} // namespace
