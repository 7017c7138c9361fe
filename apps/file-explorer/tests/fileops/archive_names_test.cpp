/*
 * Checks the naming rules behind archive handling, one table per rule. The tables cover which
 * names count as archives and when a path on disk is one. They also cover how a path splits into
 * an archive and an inner path, and how stored entry names are cleaned. Further tables cover how
 * entry counts and sizes are capped, which format an extension picks, where an archive extracts
 * to, and how an inner path resolves against member records. Each row prints its input on failure,
 * so a bad row names itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/archive.hpp"
#include "fileops/archive_internal.hpp"
#include "model/location.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;

namespace {

// Matching ignores case and accepts .zip, .tar, .tgz and .tar.gz only as the final suffix, with a
// trailing slash tolerated; .zip, .tar.gz and tar.gz are refused, as are .gz alone, .tar.bz2, a
// suffix buried mid-name and a name ending in a dot.
TEST(ArchiveNames, NameRuleTable)
{
    struct Case {
        const char* name;
        bool archive;
    };
    const Case cases[] = {
        {"trip.zip", true},     {"TRIP.ZIP", true},   {"a.tar", true},
        {"a.TgZ", true},        {"a.tar.gz", true},   {"a.TAR.GZ", true},
        {"dir/a.tar.gz", true}, {"trip.zip/", true},  {"\xff\xfe.zip", true},
        {"a.gz", false},        {"a.tar.bz2", false}, {"a.zip.txt", false},
        {".zip", false},        {".tar.gz", false},   {"zip", false},
        {"a.tgz.gz", false},    {"", false},          {"/", false},
        {"a.zip.", false},      {"tar.gz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_archive_name(c.name), c.archive) << c.name;
}

TEST(ArchiveNames, IsArchiveNeedsARegularFileAndFollowsLinks)
{
    test_support::TempDir dir;
    auto zip = dir.write("trip.zip", "not really a zip");
    dir.write("notes.txt", "x");
    dir.mkdir("folder.zip");
    fs::create_symlink(zip, dir / "link.tar");
    fs::create_symlink(dir / "missing.zip", dir / "dangling.zip");
    fs::create_symlink(dir / "notes.txt", dir / "named.tgz");
    EXPECT_TRUE(is_archive(zip));
    EXPECT_TRUE(is_archive(dir / "link.tar"));
    EXPECT_TRUE(is_archive(dir / "named.tgz"));
    EXPECT_FALSE(is_archive(dir / "notes.txt"));
    EXPECT_FALSE(is_archive(dir / "folder.zip"));
    EXPECT_FALSE(is_archive(dir / "dangling.zip"));
    EXPECT_FALSE(is_archive(dir / "missing.tar"));
}

TEST(ArchiveNames, SplitFindsTheNearestArchiveAncestor)
{
    test_support::TempDir dir;
    auto zip = dir.write("trip.zip", "zip bytes");
    dir.mkdir("plain/sub");
    struct Case {
        fs::path path;
        std::optional<std::pair<fs::path, fs::path>> split;
    };
    // Each path walks up to the closest ancestor that is an archive file on disk, and the rest
    // becomes the inner path with . parts and the trailing slash dropped, so zip /
    // "photos/./coast/" gives photos/coast. missing.zip/x finds no ancestor because that file does
    // not exist, and the empty path and / give nothing.
    const Case cases[] = {
        {zip, std::pair{zip, fs::path()}},
        {zip / "", std::pair{zip, fs::path()}},
        {zip / "photos", std::pair{zip, fs::path("photos")}},
        {zip / "photos/coast/a.jpg", std::pair{zip, fs::path("photos/coast/a.jpg")}},
        {zip / "photos/./coast/", std::pair{zip, fs::path("photos/coast")}},
        {dir / "plain/sub", std::nullopt},
        {dir / "missing.zip/x", std::nullopt},
        {fs::path("/"), std::nullopt},
        {fs::path(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto split = archive_split(c.path);
        ASSERT_EQ(split.has_value(), c.split.has_value()) << c.path;
        if (split) {
            EXPECT_EQ(split->archive, c.split->first) << c.path;
            EXPECT_EQ(split->inner, c.split->second) << c.path;
        }
    }
}

TEST(ArchiveNames, SanitisingTable)
{
    using archive_detail::sanitise_entry_path;
    // Only / separates components: backslashes are ordinary bytes, so a\..\b and ..\evil pass
    // unchanged, while . parts and doubled or trailing slashes drop out.
    const std::pair<const char*, const char*> kept[] = {
        {"a/b.txt", "a/b.txt"},   {"./a//b/", "a/b"},       {"dir/", "dir"},
        {"a\\..\\b", "a\\..\\b"}, {"..\\evil", "..\\evil"}, {"C:\\x", "C:\\x"},
        {"a/./b/.", "a/b"},       {"...", "..."},           {"\xff/\xfe", "\xff/\xfe"},
    };
    for (const auto& [stored, joined] : kept) {
        auto result = sanitise_entry_path(stored);
        ASSERT_TRUE(result) << stored << ": " << result.error();
        EXPECT_EQ(*result, joined);
    }
    // Any .. component is refused even when it would stay inside, as a/../b shows, and so is a
    // leading slash; a name that cleans down to nothing reports an empty entry instead.
    const std::pair<const char*, const char*> refused[] = {
        {"../../evil", "archive entry escapes its destination"},
        {"/etc/x", "archive entry escapes its destination"},
        {"a/../b", "archive entry escapes its destination"},
        {"a/..", "archive entry escapes its destination"},
        {"//x", "archive entry escapes its destination"},
        {"", "empty archive entry"},
        {".", "empty archive entry"},
        {"./", "empty archive entry"},
        {".//.", "empty archive entry"},
    };
    for (const auto& [stored, text] : refused) {
        auto result = sanitise_entry_path(stored);
        ASSERT_FALSE(result) << stored;
        EXPECT_EQ(result.error().text, text) << stored;
    }
}

TEST(ArchiveNames, LimitsCountEntriesAndSizes)
{
    using archive_detail::EntryLimits;
    {
        EntryLimits limits;
        // The first 100,000 entries are accepted and the next is refused, so the cap counts
        // entries whatever their sizes.
        for (int i = 0; i < 100'000; ++i)
            ASSERT_TRUE(limits.count(0));
        auto over = limits.count(0);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().text, "archive has too many entries");
    }
    {
        EntryLimits limits;
        EXPECT_TRUE(limits.count(17'179'869'184ull)); // exactly 16 GiB is allowed
        auto over = limits.count(1);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().text, "archive expands beyond the safety limit");
        // The refused entry is not counted: counted() stays at the one accepted entry.
        EXPECT_EQ(limits.counted(), 1u);
    }
    {
        EntryLimits limits;
        ASSERT_TRUE(limits.count(16));
        // 16 + (UINT64_MAX - 8) is 2^64 + 7, which wraps, so the sum must be reported as an
        // overflow rather than slipping under the 16 GiB limit.
        auto overflow = limits.count(UINT64_MAX - 8);
        ASSERT_FALSE(overflow);
        EXPECT_EQ(overflow.error().text, "archive size overflow");
    }
}

TEST(ArchiveNames, FormatFollowsTheExtension)
{
    using archive_detail::archive_format;
    using archive_detail::ArchiveFormat;
    EXPECT_EQ(archive_format("a.ZIP"), ArchiveFormat::Zip);
    EXPECT_EQ(archive_format("a.tar.gz"), ArchiveFormat::GzipTar);
    EXPECT_EQ(archive_format("a.Tgz"), ArchiveFormat::GzipTar);
    // A lone .gz picks the gzip tar reader here, although has_archive_name refuses that name;
    // anything unmatched, even no extension, falls back to plain tar.
    EXPECT_EQ(archive_format("a.gz"), ArchiveFormat::GzipTar);
    EXPECT_EQ(archive_format("a.tar"), ArchiveFormat::Tar);
    EXPECT_EQ(archive_format("noextension"), ArchiveFormat::Tar);
}

TEST(ArchiveNames, ExtractionDestinationTable)
{
    test_support::TempDir dir;
    dir.mkdir("taken");
    dir.mkdir("taken 2");
    dir.write("file", "occupies the name");
    fs::create_symlink(dir / "taken", dir / "linked");
    struct Case {
        fs::path archive;
        fs::path expected;
    };
    // Suffix removal is case-sensitive and leaves .tgz alone. trip.ZIP and trip.tgz keep their
    // full names, trip.zip.tar.gz.gz comes down to trip, and trip.tar.zip loses only .zip. A name
    // held by a folder, file or symlink gets the next free number, so taken becomes taken 3 past
    // the existing taken 2. The escaped-byte name falls back to Archive, and a relative archive
    // still lands in the given folder.
    const Case cases[] = {
        {dir / "trip.zip", dir / "trip"},         {dir / "trip.tar.gz", dir / "trip"},
        {dir / "trip.tar", dir / "trip"},         {dir / "trip.zip.tar.gz.gz", dir / "trip"},
        {dir / "trip.tgz", dir / "trip.tgz"},     {dir / "trip.ZIP", dir / "trip.ZIP"},
        {dir / "trip.tar.zip", dir / "trip.tar"}, {dir / "taken.zip", dir / "taken 3"},
        {dir / "file.tar", dir / "file 2"},       {dir / "linked.tar", dir / "linked 2"},
        {dir / "caf\xe9.zip", dir / "Archive"},   {fs::path("bare.zip"), dir / "bare"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extraction_destination(c.archive, dir.path()), c.expected) << c.archive;
}

TEST(ArchiveNames, OpenResolvesRecordsAndImplicitFolders)
{
    const std::vector<ArchiveEntryRecord> records = {
        {"Read me.txt", 9, false},
        {"Photos/Coast/IMG_2048.jpg", 100, false},
        {"Docs", 0, true},
    };
    struct Case {
        const char* inner;
        ArchiveOpen open;
    };
    // Empty inner is the root. A path is a folder when a record says so, or when it is a
    // whole-component prefix of a deeper record, so Photos and Photos/Coast are folders but Photo
    // is not. Files, unknown names and ../Docs all fall through to NeedsExtract.
    const Case cases[] = {
        {"", ArchiveOpen::Root},
        {"Docs", ArchiveOpen::Folder},
        {"Photos", ArchiveOpen::Folder},
        {"Photos/Coast", ArchiveOpen::Folder},
        {"Photos/Coast/", ArchiveOpen::Folder},
        {"Read me.txt", ArchiveOpen::NeedsExtract},
        {"Photos/Coast/IMG_2048.jpg", ArchiveOpen::NeedsExtract},
        {"Photo", ArchiveOpen::NeedsExtract},
        {"Missing", ArchiveOpen::NeedsExtract},
        {"../Docs", ArchiveOpen::NeedsExtract},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_archive_open(records, c.inner), c.open) << c.inner;
}

} // namespace
