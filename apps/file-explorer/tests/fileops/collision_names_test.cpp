/*
 * Checks how a clashing name becomes the next free one. candidate_name rebuilds a name split by
 * name_pieces with a number placed before its last extension. transfer publishes a copy or move
 * under the first candidate that is not taken. Table cases pin the naming rule, and single tests
 * cover repeated copies, dangling links, an inspection error from inspect_destination and running
 * out of numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fileops/collision_names.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "fileops/transfer.hpp"
#include "i18n/messages.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;

namespace {

// One row holds an input name, the candidate number n and the exact name expected for it.
struct CandidateCase {
    const char* name;
    int n;
    const char* expected;
};

class CandidateNames : public testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateNames, BuildsStemNumberExtension)
{
    const auto& c = GetParam();
    EXPECT_EQ(candidate_name(name_pieces(c.name), c.n), c.expected);
}

// n = 1 gives the name unchanged. From 2 on, " n" goes before the last dot only, so
// "archive.tar.gz" with 2 gives "archive.tar 2.gz". A leading-dot name such as ".bashrc" counts as
// having no extension. A trailing dot keeps an empty extension, so "trailing." with 3 gives
// "trailing 3.".
INSTANTIATE_TEST_SUITE_P(Table, CandidateNames,
                         testing::Values(CandidateCase{"notes.txt", 1, "notes.txt"},
                                         CandidateCase{"notes.txt", 2, "notes 2.txt"},
                                         CandidateCase{"Photos", 2, "Photos 2"},
                                         CandidateCase{"archive.tar.gz", 2, "archive.tar 2.gz"},
                                         CandidateCase{".bashrc", 2, ".bashrc 2"},
                                         CandidateCase{"report.pdf", 9999, "report 9999.pdf"},
                                         CandidateCase{"trailing.", 3, "trailing 3."},
                                         CandidateCase{"caf\xe9.txt", 2, "caf\xe9 2.txt"}));

// `folder` makes the source a directory holding one file, so the naming rule is checked for
// directories as well as for plain files.
struct CopyCollisionCase {
    const char* existing; // the source, which also occupies its own name
    const char* expected;
    bool folder;
};

class CopyCollision : public testing::TestWithParam<CopyCollisionCase> {};

TEST_P(CopyCollision, CopyIntoOwnFolderPublishesUnderTheNextName)
{
    const auto& c = GetParam();
    test_support::TempDir dir;
    fs::path source = c.folder ? dir.mkdir(c.existing) : dir.write(c.existing, "content");
    if (c.folder)
        dir.write(std::string(c.existing) + "/inner.txt", "inner");
    // Copying into the source's own folder forces a collision, and the returned path is where the
    // copy was published.
    auto outcome = transfer(source, dir.path(), TransferMode::Copy);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, dir / c.expected);
    EXPECT_TRUE(fs::exists(dir / c.expected));
    // No entry starting with ".vask-transfer-" may remain once the copy is published.
    EXPECT_FALSE(fileops_test::has_staging_entry(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Table, CopyCollision,
                         testing::Values(CopyCollisionCase{"notes.txt", "notes 2.txt", false},
                                         CopyCollisionCase{"Photos", "Photos 2", true},
                                         CopyCollisionCase{"archive.tar.gz", "archive.tar 2.gz", false},
                                         CopyCollisionCase{".bashrc", ".bashrc 2", false}));

TEST(CollisionNames, SecondCopyTakesNameThree)
{
    test_support::TempDir dir;
    auto source = dir.write("notes.txt", "x");
    ASSERT_TRUE(transfer(source, dir.path(), TransferMode::Copy));
    // The first copy took "notes 2.txt", so this copy must skip both the source and that copy and
    // land on 3.
    auto third = transfer(source, dir.path(), TransferMode::Copy);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(*third, dir / "notes 3.txt");
}

TEST(CollisionNames, DanglingLinkTakesItsName)
{
    test_support::TempDir dir;
    auto source = dir.write("src/notes.txt", "x");
    auto dest = dir.mkdir("dest");
    // The link points at a name that does not exist, so following it would find nothing. The test
    // shows the link's own name still counts as taken.
    fs::create_symlink("missing-target", dest / "notes.txt");
    // inspect_destination answers false for the dangling link. Yet transfer below still moves on
    // to "notes 2.txt" and leaves the link in place.
    EXPECT_EQ(inspect_destination(dest / "notes.txt"), vask_base::Result<bool>(false));
    auto outcome = transfer(source, dest, TransferMode::Copy);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, dest / "notes 2.txt");
    EXPECT_TRUE(fs::is_symlink(dest / "notes.txt"));
}

TEST(CollisionNames, InspectionFailureNamesThePath)
{
    test_support::TempDir dir;
    auto file = dir.write("plain", "x");
    // Asking about a child of a plain file makes the lookup fail rather than report the name
    // absent, so the result is an error.
    auto inspected = inspect_destination(file / "child");
    ASSERT_FALSE(inspected);
    // The error text is the catalogue message with the inspected path and the OS error string
    // filled in.
    EXPECT_EQ(inspected.error().text,
              i18n::message_with_args("files-destination-inspect-failed",
                                      {{"path", (file / "child").string()},
                                       {"error", std::string("Not a directory (os error 20)")}}));
}

// Fills name, name 2 … name 9999 and checks both a copy and a move give up with the catalogue text.
TEST(CollisionNames, ExhaustionAfter9999Names)
{
    test_support::TempDir dir;
    auto dest = dir.mkdir("dest");
    // Creates an empty file for every candidate from 1 to kMaxCandidate. It uses candidate_name
    // itself, so the names match exactly what transfer will try.
    for (int n = 1; n <= kMaxCandidate; ++n)
        std::ofstream(dest / candidate_name(name_pieces("a.txt"), n));
    auto source = dir.write("src/a.txt", "payload");
    std::string expected = i18n::message_with_args("files-destination-names-exhausted",
                                                   {{"name", std::string("a.txt")}, {"path", dest.string()}});

    // Every candidate is taken, so the copy fails with the exhaustion message naming the original
    // file and the destination folder.
    auto copied = transfer(source, dest, TransferMode::Copy);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().text, expected);

    auto moved = transfer(source, dest, TransferMode::Move);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text, expected);
    // A failed move must leave the source and its content where they were, with no staging entry
    // on either side.
    EXPECT_EQ(fileops_test::read_file(source), "payload");
    EXPECT_FALSE(fileops_test::has_staging_entry(dest));
    EXPECT_FALSE(fileops_test::has_staging_entry(source.parent_path()));
    // No candidate past kMaxCandidate is ever tried.
    EXPECT_FALSE(fs::exists(dest / "a 10000.txt"));
}

} // namespace
