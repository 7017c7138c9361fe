/*
 * Tests the freedesktop-style thumbnail cache: how a file's URI maps to a cache file name, how an
 * edge picks a size folder, and how store, store_failure and lookup behave together. Each test
 * gets a fresh fixture whose temporary directory holds the cache root and one sample file, so a
 * test's lookups see only that test's stores. A lookup answers Hit, Miss or Failed, and a Hit is
 * expected to come back already scaled to the edge the caller asked for.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base/file_uri.hpp"
#include "platform/thumbnail/freedesktop_cache.hpp"
#include "platform/thumbnail/tests/fixtures.hpp"

namespace thumbnail {
namespace {

using thumbnail_test::bytes_of;
using thumbnail_test::gradient;
using thumbnail_test::TempDir;

// Members are built in declaration order, so dir exists before root, cache and file are derived
// from it. The program name files-test is the folder under fail/ where this cache's failures go.
struct CacheFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path root = dir / "cache" / "thumbnails";
    FreedesktopCache cache{root, "files-test"};
    // The content is 7 bytes, the size the tests pass to store and expect back as Thumb::Size.
    std::filesystem::path file = dir.write("photos/a b.jpg", "content");
    // Whole seconds, as the cache is expected to write them into Thumb::MTime ("1700000000").
    std::int64_t mtime = 1'700'000'000;
};

TEST_F(CacheFixture, NamesFilesByTheMd5OfTheUri)
{
    // The example of the Thumbnail Managing Standard.
    EXPECT_EQ(FreedesktopCache::file_name_for_uri("file:///home/jens/photos/me.png"),
              "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // The boundaries are inclusive at the top: 256 is still Large, and one pixel more (257) moves
    // to XLarge.
    EXPECT_EQ(flavor_for_edge(100), CacheFlavor::Normal);
    EXPECT_EQ(flavor_for_edge(256), CacheFlavor::Large);
    EXPECT_EQ(flavor_for_edge(257), CacheFlavor::XLarge);
    EXPECT_EQ(flavor_for_edge(5000), CacheFlavor::XXLarge);
    EXPECT_EQ(flavor_folder(CacheFlavor::XLarge), "x-large");
}

TEST_F(CacheFixture, StoredPreviewIsFoundAndCarriesTheStandardKeys)
{
    // A 400 × 300 picture stored as Large is written 256 wide, and a lookup at edge 200 scales it
    // again, keeping the aspect: 200 × 300 / 400 = 150.
    ASSERT_TRUE(cache.store(file, mtime, 7, CacheFlavor::Large, gradient(400, 300)));
    auto answer = cache.lookup(file, mtime, CacheFlavor::Large, 200);
    ASSERT_EQ(answer.kind, CacheLookup::Hit);
    EXPECT_EQ(answer.image.width, 200u);
    EXPECT_EQ(answer.image.height, 150u);

    // Reads the stored file directly instead of through lookup, so the test checks the PNG text
    // keys exactly as another program would find them.
    const std::string uri = vask_base::file_uri_from_path(file);
    const auto stored = root / "large" / FreedesktopCache::file_name_for_uri(uri);
    std::string bytes(std::filesystem::file_size(stored), '\0');
    std::ifstream(stored, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    auto png = decode_png_with_text(bytes_of(bytes), 1024);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->image.width, 256u) << "scaled to the flavor's edge";
    EXPECT_EQ(png->value("Thumb::URI"), uri);
    EXPECT_EQ(png->value("Thumb::MTime"), "1700000000");
    EXPECT_EQ(png->value("Thumb::Size"), "7");
    EXPECT_EQ(png->value("Software"), "Files");

    // The preview must be readable only by its owner (0600), and its folder usable only by its
    // owner (0700).
    struct stat st {};
    ASSERT_EQ(::stat(stored.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((root / "large").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Exactly one name may remain in the folder; a temporary file left over from the write would
    // show up as a second entry.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "large"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{stored.filename().string()}) << "no temporary file is left";
}

TEST_F(CacheFixture, MismatchesMiss)
{
    // Stored as Normal; a later mtime, another path, or a request for a larger flavor must all
    // miss, because only a preview of the same or a larger flavor may serve.
    ASSERT_TRUE(cache.store(file, mtime, 7, CacheFlavor::Normal, gradient(64, 64)));
    EXPECT_EQ(cache.lookup(file, mtime + 1, CacheFlavor::Normal, 128).kind, CacheLookup::Miss)
        << "changed time";
    EXPECT_EQ(cache.lookup(dir / "photos/other.jpg", mtime, CacheFlavor::Normal, 128).kind,
              CacheLookup::Miss);
    EXPECT_EQ(cache.lookup(file, mtime, CacheFlavor::Large, 256).kind, CacheLookup::Miss)
        << "only smaller ones";

    // A preview at the right name whose Thumb::URI names another file is not taken.
    const auto other = dir / "photos/other.jpg";
    // Written by hand at the very name the cache derives for file, but claiming another file's
    // URI, so a hit needs the embedded Thumb::URI to match, not just the file name.
    auto foreign = encode_png(gradient(64, 64), std::vector<std::pair<std::string, std::string>>{
                                                    {"Thumb::URI", vask_base::file_uri_from_path(other)},
                                                    {"Thumb::MTime", std::to_string(mtime)}});
    ASSERT_TRUE(foreign);
    const auto name = FreedesktopCache::file_name_for_uri(vask_base::file_uri_from_path(file));
    dir.write("cache/thumbnails/normal/" + name, *foreign);
    EXPECT_EQ(cache.lookup(file, mtime, CacheFlavor::Normal, 128).kind, CacheLookup::Miss) << "wrong URI";
}

TEST_F(CacheFixture, LargerFlavorServesASmallerRequest)
{
    // An 800 × 400 XLarge preview answers a Normal request at edge 128, scaled down to 128 × 64 to
    // keep the 2:1 aspect.
    ASSERT_TRUE(cache.store(file, mtime, 7, CacheFlavor::XLarge, gradient(800, 400)));
    auto answer = cache.lookup(file, mtime, CacheFlavor::Normal, 128);
    ASSERT_EQ(answer.kind, CacheLookup::Hit);
    EXPECT_EQ(answer.image.width, 128u);
    EXPECT_EQ(answer.image.height, 64u);
}

TEST_F(CacheFixture, RecordedFailureIsReportedUntilTheFileChanges)
{
    // Failures live under fail/<program name>/ with the same MD5 name; they report Failed only
    // while the mtime matches, and another program name sees a plain Miss.
    EXPECT_EQ(cache.lookup(file, mtime, CacheFlavor::Normal, 128).kind, CacheLookup::Miss);
    ASSERT_TRUE(cache.store_failure(file, mtime));
    EXPECT_TRUE(std::filesystem::exists(
        root / "fail/files-test" / FreedesktopCache::file_name_for_uri(vask_base::file_uri_from_path(file))));
    EXPECT_EQ(cache.lookup(file, mtime, CacheFlavor::Normal, 128).kind, CacheLookup::Failed);
    EXPECT_EQ(cache.lookup(file, mtime + 1, CacheFlavor::Normal, 128).kind, CacheLookup::Miss);
    // Another program's failures are its own.
    FreedesktopCache other(root, "someone-else");
    EXPECT_EQ(other.lookup(file, mtime, CacheFlavor::Normal, 128).kind, CacheLookup::Miss);
}

TEST_F(CacheFixture, FilesInsideTheCacheAreNeverPreviewed)
{
    // A file under the cache root is refused by store and store_failure and missed by lookup, so
    // the cache never makes previews of its own previews.
    const auto inside = dir.write("cache/thumbnails/normal/x.png", "x");
    EXPECT_FALSE(cache.store(inside, mtime, 1, CacheFlavor::Normal, gradient(8, 8)));
    EXPECT_FALSE(cache.store_failure(inside, mtime));
    EXPECT_EQ(cache.lookup(inside, mtime, CacheFlavor::Normal, 128).kind, CacheLookup::Miss);
}

} // namespace
} // namespace thumbnail
