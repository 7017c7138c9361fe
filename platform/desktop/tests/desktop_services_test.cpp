/*
 * Tests the user-dirs parser and its places list. Also checks that persist::open gives each
 * opening a fresh 16-byte actor while keeping stored values, and that it starts over when the
 * state file is corrupt.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/desktop/persist.hpp"
#include "platform/desktop/sysdirs.hpp"

namespace vask_desktop {
namespace {

TEST(UserDirs, ParsesTheUsersFile)
{
    // One line per case: a home-relative value, an absolute one, a relative one that must be
    // refused, and a bare "$HOME/" that must resolve to home itself.
    auto dirs = sysdirs::UserDirs::parse("# comment\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                         "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                         "XDG_VIDEOS_DIR=\"relative\"\n"
                                         "XDG_DESKTOP_DIR=\"$HOME/\"\n",
                                         "/home/u");
    using sysdirs::UserDirKind;
    EXPECT_EQ(dirs.path(UserDirKind::Documents), "/home/u/Dokumente");
    EXPECT_EQ(dirs.path(UserDirKind::Music), "/srv/music");
    EXPECT_EQ(dirs.path(UserDirKind::Videos), "/home/u/Videos"); // invalid entries fall back
    EXPECT_EQ(dirs.path(UserDirKind::Desktop), "/home/u");
    // The trailing slash checks that classify normalises both sides before comparing.
    EXPECT_EQ(dirs.classify("/home/u/Dokumente/"), UserDirKind::Documents);
    EXPECT_FALSE(dirs.classify("/home/u/Other"));
}

TEST(UserDirs, ContentPlacesThatExist)
{
    auto home = std::filesystem::temp_directory_path() / "vask-userdirs-test";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Downloads");
    std::filesystem::create_directories(home / "Bilder");
    // Downloads exists under its fallback name and Pictures under a configured one. Documents,
    // Music and Videos do not exist, so only two places remain, in content_places' order.
    auto dirs = sysdirs::UserDirs::parse("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home);
    auto places = dirs.content_places();
    // The folder is removed before the assertions, so a failing assertion does not leave it
    // behind. places holds only paths, so they can still be compared.
    std::filesystem::remove_all(home);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].first, sysdirs::UserDirKind::Downloads);
    EXPECT_EQ(places[1].second, home / "Bilder");
}

TEST(Persist, KeepsValuesAcrossOpensWithAFreshActorEach)
{
    auto folder = std::filesystem::temp_directory_path() / "vask-persist-test";
    std::filesystem::remove_all(folder);
    std::vector<std::uint8_t> first_actor;
    {
        auto doc = persist::open({"app", folder});
        ASSERT_EQ(doc->actor().size(), 16u);
        first_actor = doc->actor();
        doc->set("k", "v");
    }
    {
        auto doc = persist::open({"app", folder});
        EXPECT_EQ(doc->actor().size(), 16u);
        EXPECT_NE(doc->actor(), first_actor) << "each opening is a new writer session";
        EXPECT_EQ(doc->get("k"), "v");
        doc->set_actor({'x'});
    }
    // Replaces the state file with text that is not JSON. The next open must still succeed and
    // report a 16-byte actor.
    std::ofstream(folder / "state.json") << "{ not json";
    auto doc = persist::open({"app", folder});
    EXPECT_EQ(doc->actor().size(), 16u) << "a broken file starts a new document";
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vask_desktop
