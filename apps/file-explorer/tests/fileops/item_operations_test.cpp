/*
 * Tests naming and creating items. validate_item_name trims and rejects typed names, and
 * rename_item applies a validated name beside the source without ever replacing an existing item.
 * create_folder numbers repeated names, and open_with_desktop_opener refuses paths that are not
 * UTF-8. Failures are compared with the catalogue text from i18n, so the user-facing wording is
 * pinned as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/item_operations.hpp"
#include "i18n/messages.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::read_file;
namespace fs = std::filesystem;

namespace {

// A row holds a typed name and either the trimmed result or, when expected_name is null, the
// message id of the failure.
struct NameCase {
    const char* typed;
    const char* expected_name; // nullptr when validation fails
    const char* failure_id;
};

class NameValidation : public testing::TestWithParam<NameCase> {};

TEST_P(NameValidation, TrimsAndRefuses)
{
    const auto& c = GetParam();
    auto name = validate_item_name(c.typed);
    if (c.expected_name) {
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, c.expected_name);
    } else {
        ASSERT_FALSE(name);
        EXPECT_EQ(name.error().text, i18n::message(c.failure_id));
    }
}

// Trimming covers tabs, newlines and the multibyte sequences around "wide". "." and ".." are
// refused with the same message as a slash, and bytes that are not UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, NameValidation,
    testing::Values(NameCase{"  report.pdf \t", "report.pdf", nullptr},
                    NameCase{"\xe3\x80\x80wide\xc2\xa0", "wide", nullptr},
                    NameCase{"", nullptr, "files-name-empty"}, NameCase{" \n ", nullptr, "files-name-empty"},
                    NameCase{".", nullptr, "files-name-slash"}, NameCase{" .. ", nullptr, "files-name-slash"},
                    NameCase{"a/b", nullptr, "files-name-slash"}, NameCase{"/", nullptr, "files-name-slash"},
                    NameCase{"caf\xe9", "caf\xe9", nullptr}));

TEST(Rename, TrimmedNameIsUsed)
{
    test_support::TempDir dir;
    auto source = dir.write("old.txt", "x");
    auto outcome = rename_item(source, "  new.txt  ");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, dir / "new.txt");
    EXPECT_EQ(read_file(dir / "new.txt"), "x");
    EXPECT_FALSE(fs::exists(source));
}

TEST(Rename, SameNameDoesNothing)
{
    test_support::TempDir dir;
    auto source = dir.write("same.txt", "x");
    auto before = fileops_test::device_inode(source);
    // The trailing space is trimmed, so the name equals the current one. The unchanged device and
    // inode show the item was left untouched.
    auto outcome = rename_item(source, "same.txt ");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, source);
    EXPECT_EQ(fileops_test::device_inode(source), before);
}

// Any existing item under the new name blocks the rename, even one that is the same file: a link
// to the source, a hard link to it, or a dangling link.
TEST(Rename, RefusesEveryOtherExistingItem)
{
    test_support::TempDir dir;
    auto source = dir.write("mine.txt", "mine");
    dir.write("other.txt", "other");
    fs::create_symlink("nowhere", dir / "dangling");
    fs::create_symlink("mine.txt", dir / "alias"); // resolves to the source, but is a link
    fs::create_hard_link(source, dir / "hard");    // the same file under another path
    for (const char* taken : {"other.txt", "dangling", "alias", "hard"}) {
        auto outcome = rename_item(source, taken);
        ASSERT_FALSE(outcome) << taken;
        EXPECT_EQ(outcome.error().text,
                  i18n::message_with_args("files-name-exists", {{"name", std::string(taken)}}));
    }
    EXPECT_EQ(read_file(dir / "other.txt"), "other");
    EXPECT_EQ(read_file(source), "mine");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST(Rename, NeverReplacesAnItemCreatedWhileItRuns)
{
    test_support::TempDir dir;
    auto source = dir.write("draft.txt", "draft");
    // Another program saves "final.txt" between the check and the rename.
    RenameHooks hooks{[&] { dir.write("final.txt", "saved elsewhere"); }};
    auto outcome = rename_item(source, "final.txt", hooks);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, i18n::message_with_args("files-name-exists", {{"name", "final.txt"}}));
    EXPECT_EQ(read_file(dir / "final.txt"), "saved elsewhere");
    EXPECT_EQ(read_file(source), "draft");
}

TEST(Rename, InvalidNamesFail)
{
    test_support::TempDir dir;
    auto source = dir.write("a.txt", "x");
    EXPECT_EQ(rename_item(source, "..").error().text, i18n::message("files-name-slash"));
    EXPECT_EQ(rename_item(source, "x/y").error().text, i18n::message("files-name-slash"));
    EXPECT_EQ(rename_item(source, "   ").error().text, i18n::message("files-name-empty"));
    // "/" has no parent folder to rename within, which gives its own message.
    EXPECT_EQ(rename_item("/", "x").error().text, i18n::message("files-no-parent"));
    EXPECT_TRUE(fs::exists(source));
}

TEST(Rename, BareNameRenamesInTheCurrentFolder)
{
    test_support::TempDir dir;
    dir.write("bare.txt", "x");
    auto cwd = fs::current_path();
    fs::current_path(dir.path());
    auto outcome = rename_item("bare.txt", "renamed.txt");
    // The working directory is restored before any assertion, so a failure cannot leave later
    // tests running inside the temp folder.
    fs::current_path(cwd);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, fs::path("renamed.txt"));
    EXPECT_TRUE(fs::exists(dir / "renamed.txt"));
}

TEST(Rename, NulByteIsRefusedBeforeAnySystemCall)
{
    test_support::TempDir dir;
    auto source = dir.write("a.txt", "x");
    // The string_view keeps the embedded NUL that a plain C string would cut short. The name is
    // refused with a fixed English text, and no entry is created.
    auto outcome = rename_item(source, std::string_view("b\0c", 3));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "file name contained an unexpected NUL byte");
    EXPECT_EQ(fileops_test::names_in(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(Rename, NamesThatAreNotUtf8)
{
    test_support::TempDir dir;
    auto source = dir.write("caf\xe9.txt", "x");
    auto outcome = rename_item(source, "na\xefve.txt");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->filename().native(), "na\xefve.txt");
    EXPECT_EQ(read_file(*outcome), "x");
    // Renaming back shows that the non-UTF-8 bytes survive in both directions.
    auto back = rename_item(*outcome, "caf\xe9.txt");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, source);
}

TEST(CreateFolder, RepeatedNamesCount)
{
    test_support::TempDir dir;
    std::string base = i18n::message("files-new-folder-default-name");
    // The base name comes from the catalogue. Each call with the same base picks the next free
    // name in the " 2", " 3" pattern.
    for (const std::string& expected : {base, base + " 2", base + " 3"}) {
        auto outcome = create_folder(dir.path(), base);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(*outcome, dir / expected);
        EXPECT_TRUE(fs::is_directory(*outcome));
    }
}

TEST(CreateFolder, EmptyAndSlashNames)
{
    test_support::TempDir dir;
    // Folders have their own empty-name message but share the slash message with renames. Neither
    // failure creates anything.
    EXPECT_EQ(create_folder(dir.path(), "  ").error().text, i18n::message("files-folder-name-empty"));
    EXPECT_EQ(create_folder(dir.path(), "a/b").error().text, i18n::message("files-name-slash"));
    EXPECT_TRUE(fileops_test::names_in(dir.path()).empty());
}

TEST(Open, NonUtf8PathIsRefused)
{
    auto status = open_with_desktop_opener("/tmp/caf\xe9.txt");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text, "the desktop opener takes UTF-8 paths");
}

} // namespace
