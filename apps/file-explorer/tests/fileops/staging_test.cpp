/*
 * Tests for the staging helpers that transfers build on. StagingGuard creates an owner-only
 * staging folder that holds an owner file and a payload. It removes that folder when it is
 * destroyed unfinished or when it is abandoned, and leaves it alone once it is marked finished.
 * is_staging_name accepts only the prefix followed by lowercase version-four UUID text,
 * no_replace_rename never overwrites, and remove_path deletes links without following them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/staging.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;

namespace {

TEST(StagingGuard, UnfinishedGuardRemovesItsStagingWhenUnwinding)
{
    test_support::TempDir dir;
    fs::path staging;
    try {
        // The guard lives inside the try block, so the thrown exception destroys it while
        // unwinding; the check after the catch shows the destructor removed the staging folder
        // together with the partial payload file.
        auto guard = StagingGuard::create(dir.path(), StagingKind::Copy);
        ASSERT_TRUE(guard) << guard.error().text;
        staging = guard->staging();
        EXPECT_EQ(fs::status(staging).permissions(), fs::perms(0700));
        EXPECT_TRUE(is_staging_name(staging.filename().native(), kStagingPrefix)) << staging;
        // The owner file records its format line and the staging kind as text, here "copy" for
        // StagingKind::Copy.
        EXPECT_EQ(dir.read(fs::relative(staging / kStagingOwnerFile, dir.path()).string()),
                  "vask-files transfer staging 1\nkind copy\n");
        dir.write(fs::relative(guard->payload() / "part.bin", dir.path()).string(), "partial");
        throw std::runtime_error("abandoned mid-copy");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(staging));
}

TEST(StagingGuard, FinishedGuardNeverTouchesTheFileSystem)
{
    test_support::TempDir dir;
    fs::path staging;
    {
        auto guard = StagingGuard::create(dir.path(), StagingKind::Move);
        ASSERT_TRUE(guard);
        staging = guard->staging();
        // Once mark_finished has run, the destructor at the end of the scope does nothing, so the
        // staging folder is still there afterwards.
        guard->mark_finished();
    }
    EXPECT_TRUE(fs::is_directory(staging));
}

TEST(StagingGuard, AbandonRemovesAndKeepsTheMessage)
{
    test_support::TempDir dir;
    auto guard = StagingGuard::create(dir.path(), StagingKind::Copy);
    ASSERT_TRUE(guard);
    // abandon removes the staging and hands back the message it was given, so a caller can clean
    // up and pass its error on in one expression; the guard then counts as finished.
    EXPECT_EQ(guard->abandon("copy failed"), "copy failed");
    EXPECT_TRUE(guard->is_finished());
    EXPECT_FALSE(fs::exists(guard->staging()));
}

TEST(StagingNames, OnlyCanonicalVersionFourUuidsAreOurs)
{
    struct Case {
        const char* name;
        bool ours;
    } cases[] = {
        {".vask-transfer-0f1e2d3c-4b5a-4987-a6b5-c4d3e2f1a0b9", true},
        {".vask-transfer-0f1e2d3c-4b5a-4987-86b5-c4d3e2f1a0b9", true},
        {".vask-transfer-my-own-notes-about-the-move-2024-v02", false},
        {".vask-transfer-0F1E2D3C-4B5A-4987-A6B5-C4D3E2F1A0B9", false}, // upper case
        {".vask-transfer-0f1e2d3c-4b5a-1987-a6b5-c4d3e2f1a0b9", false}, // version 1
        {".vask-transfer-0f1e2d3c-4b5a-4987-c6b5-c4d3e2f1a0b9", false}, // another variant
        {".vask-transfer-0f1e2d3c4b5a4987a6b5c4d3e2f1a0b9----", false},
        {".vask-transfer-0f1e2d3c-4b5a-4987-a6b5-c4d3e2f1a0b", false},
        {"vask-transfer-0f1e2d3c-4b5a-4987-a6b5-c4d3e2f1a0b9x", false},
    };
    // Each row must match exactly: the accepted rows differ only in the variant digit, while the
    // rows for wrong case, wrong version, wrong variant, moved dashes, short length and a missing
    // leading dot are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(is_staging_name(c.name, kStagingPrefix), c.ours) << c.name;
    // A hundred generated names check that random_uuid_text always produces text that the matcher
    // recognises as ours.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(is_staging_name(std::string(kStagingPrefix) + random_uuid_text(), kStagingPrefix));
}

TEST(NoReplaceRename, RefusesExistingTargetAndNulBytes)
{
    test_support::TempDir dir;
    auto a = dir.write("a", "a");
    auto b = dir.write("b", "b");
    // The rename fails with AlreadyExists, and the check that follows shows the target still holds
    // its old content.
    auto taken = no_replace_rename(a, b);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, vask_base::ErrorKind::AlreadyExists);
    EXPECT_EQ(fileops_test::read_file(b), "b");
    // A target name with an embedded NUL is refused with a text error, and the last line shows the
    // same source still renames to a free name.
    auto nul = no_replace_rename(a, fs::path(std::string("c\0d", 3)));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().text, "file name contained an unexpected NUL byte");
    EXPECT_TRUE(no_replace_rename(a, dir / "c"));
}

TEST(RemovePath, MissingIsSuccessAndLinksAreNotFollowed)
{
    test_support::TempDir dir;
    // A path that does not exist counts as already removed.
    EXPECT_TRUE(remove_path(dir / "missing"));
    auto kept = dir.write("kept/file.txt", "keep me");
    auto tree = dir.mkdir("tree/sub");
    // The link inside the tree points at the kept folder; removing the tree deletes only the link,
    // so kept's file survives.
    fs::create_directory_symlink(dir / "kept", tree / "link");
    ASSERT_TRUE(remove_path(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(fileops_test::read_file(kept), "keep me");
}

} // namespace
