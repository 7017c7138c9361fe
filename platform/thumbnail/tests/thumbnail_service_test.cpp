#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "fixtures.hpp"
#include "platform/base/file_uri.hpp"
#include "platform/base/hex.hpp"
#include "platform/thumbnail/freedesktop_cache.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

namespace {

using namespace std::chrono_literals;
using thumbnail::Category;
using thumbnail::ThumbKey;
using thumbnail::ThumbnailService;
using thumbnail::ThumbStatus;
using thumbnail_test::TempDir;

struct ServiceTest : ::testing::Test {
    TempDir dir;

    std::shared_ptr<ThumbnailService> make(thumbnail::MemoryCache cache = {}, unsigned workers = 2)
    {
        thumbnail::ServiceOptions options;
        options.workers = workers;
        options.freedesktop_root = dir / "desktop-cache";
        options.thumbnailers = std::vector<thumbnail::Thumbnailer>{};
        auto service = ThumbnailService::create(cache, dir / "cache", 256, std::move(options));
        EXPECT_TRUE(service.has_value());
        return service ? *service : nullptr;
    }

    std::filesystem::path jpeg(std::string_view name, std::uint32_t w, std::uint32_t h)
    {
        auto bytes = thumbnail::encode_jpeg(thumbnail_test::gradient(w, h), 80);
        EXPECT_TRUE(bytes.has_value());
        return dir.write(name, *bytes);
    }

    static ThumbKey key_of(const ThumbnailService& service, const std::filesystem::path& path)
    {
        struct stat st{};
        ::stat(path.c_str(), &st);
        return ThumbKey::of_path_meta(path, std::uint64_t(st.st_mtim.tv_sec) * 1000, std::uint64_t(st.st_size),
                                      service.key_value());
    }

    static thumbnail::ThumbState settle(ThumbnailService& service, const ThumbKey& key, const std::filesystem::path& path)
    {
        (void)service.request_file(key, Category::Image, path);
        EXPECT_TRUE(service.block_until_idle(30s));
        return service.request_file(key, Category::Image, path);
    }
};

TEST_F(ServiceTest, MakesAPreviewAndSharesItThroughTheDesktopCache)
{
    const auto photo = jpeg("photo.jpg", 1600, 1200);
    {
        auto service = make();
        const auto state = settle(*service, key_of(*service, photo), photo);
        ASSERT_EQ(state.status, ThumbStatus::Ready);
        EXPECT_EQ(state.image.width, 256u);
        EXPECT_EQ(state.image.height, 192u);
        EXPECT_EQ(service->pending(), 0u);
    }
    // The shared cache holds it under the MD5 of the URI, private to the user.
    const auto cached = dir / "desktop-cache/large" /
                        thumbnail::FreedesktopCache::file_name_for_uri(vask_base::file_uri_from_path(photo));
    struct stat st{};
    ASSERT_EQ(::stat(cached.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second start finds it there: the file's content is no longer a picture, but its time and
    // the URI still match, so the preview comes from the cache.
    struct stat before{};
    ::stat(photo.c_str(), &before);
    dir.write("photo.jpg", std::string(before.st_size, 'x'));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    auto again = make();
    EXPECT_EQ(settle(*again, key_of(*again, photo), photo).status, ThumbStatus::Ready);
}

TEST_F(ServiceTest, AFileThatCannotBePreviewedFailsOnceAndIsRecorded)
{
    const auto broken = dir.write("broken.png", "\x89PNG\r\n\x1a\n truncated");
    auto service = make();
    const auto key = key_of(*service, broken);
    EXPECT_EQ(settle(*service, key, broken).status, ThumbStatus::Failed);
    // The failure is remembered in memory (no new work) and in the shared cache's fail folder.
    EXPECT_EQ(service->request_file(key, Category::Image, broken).status, ThumbStatus::Failed);
    EXPECT_EQ(service->pending(), 0u);
    const auto name = thumbnail::FreedesktopCache::file_name_for_uri(vask_base::file_uri_from_path(broken));
    EXPECT_TRUE(std::filesystem::exists(dir / "desktop-cache/fail/vask-files" / name));
}

TEST_F(ServiceTest, EqualContentIsGeneratedOnceAndTheAttributeWins)
{
    auto service = make();
    std::atomic<int> reads{0};
    const std::string stored = *thumbnail::encode_png(thumbnail_test::gradient(40, 30));
    auto reader = [&]() -> std::optional<std::vector<std::byte>> {
        ++reads;
        auto bytes = thumbnail_test::bytes_of(stored);
        return std::vector<std::byte>(bytes.begin(), bytes.end());
    };
    std::array<std::uint8_t, 32> hash{};
    hash[0] = 7;
    const auto key = ThumbKey::of_content_hash(hash, service->key_value());
    // Two paths with the same content hash: one job. The file given does not exist, so the
    // preview can only have come from the attribute.
    (void)service->request_workspace(key, Category::Image, reader, dir / "missing-a.png");
    (void)service->request_workspace(key, Category::Image, reader, dir / "missing-b.png");
    ASSERT_TRUE(service->block_until_idle(30s));
    const auto state = service->request_workspace(key, Category::Image, reader, dir / "missing-b.png");
    ASSERT_EQ(state.status, ThumbStatus::Ready);
    EXPECT_EQ(state.image.width, 40u);
    EXPECT_EQ(reads.load(), 1);
}

TEST_F(ServiceTest, OnlineOnlyFilesAreNeverReadToMakeAPreview)
{
    auto service = make();
    // A file whose content is not on this device: no attribute, no path. It fails without the
    // file ever being named to the service.
    std::array<std::uint8_t, 32> hash{};
    hash[1] = 9;
    const auto key = ThumbKey::of_content_hash(hash, service->key_value());
    auto none = []() -> std::optional<std::vector<std::byte>> { return std::nullopt; };
    (void)service->request_workspace(key, Category::Image, none, std::nullopt);
    ASSERT_TRUE(service->block_until_idle(30s));
    EXPECT_EQ(service->request_workspace(key, Category::Image, none, std::nullopt).status, ThumbStatus::Failed);

    // With the content here and no attribute, the file is used and the preview lands in our own
    // cache folder under the content hash.
    const auto photo = jpeg("local.jpg", 300, 300);
    hash[1] = 10;
    const auto local = ThumbKey::of_content_hash(hash, service->key_value());
    (void)service->request_workspace(local, Category::Image, none, photo);
    ASSERT_TRUE(service->block_until_idle(30s));
    EXPECT_EQ(service->request_workspace(local, Category::Image, none, photo).status, ThumbStatus::Ready);
    std::vector<std::string> cached;
    for (const auto& item : std::filesystem::directory_iterator(dir / "cache"))
        cached.push_back(item.path().filename().string());
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_TRUE(cached[0].starts_with(vask_base::to_hex(hash))) << cached[0];
}

TEST_F(ServiceTest, MemoryHoldsNoMorePreviewsThanItsBound)
{
    auto service = make(thumbnail::MemoryCache{3, 64});
    std::vector<std::filesystem::path> photos;
    for (int i = 0; i < 8; ++i)
        photos.push_back(jpeg(fmt::format("p{}.jpg", i), 64, 48));
    for (const auto& photo : photos)
        (void)service->request_file(key_of(*service, photo), Category::Image, photo);
    ASSERT_TRUE(service->block_until_idle(30s));
    EXPECT_EQ(service->ready_count(), 3u);
    // The three held are the most recently requested; asking for one of them is answered from
    // memory without new work.
    const auto finished = service->finished_count();
    EXPECT_EQ(service->request_file(key_of(*service, photos[7]), Category::Image, photos[7]).status,
              ThumbStatus::Ready);
    // Asking for all again re-queues what was dropped, and the bound still holds once done.
    for (const auto& photo : photos)
        (void)service->request_file(key_of(*service, photo), Category::Image, photo);
    ASSERT_TRUE(service->block_until_idle(30s));
    EXPECT_GT(service->finished_count(), finished);
    EXPECT_EQ(service->ready_count(), 3u);
}

TEST_F(ServiceTest, WorkScrolledPastIsDroppedBeforeItStarts)
{
    auto service = make({}, 1);
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    bool started = false;
    auto blocking = [&]() -> std::optional<std::vector<std::byte>> {
        std::unique_lock lock(mutex);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return std::nullopt;
    };
    auto none = []() -> std::optional<std::vector<std::byte>> { return std::nullopt; };
    auto key = [&](std::uint8_t n) {
        std::array<std::uint8_t, 32> hash{};
        hash[0] = n;
        return ThumbKey::of_content_hash(hash, service->key_value());
    };
    (void)service->request_workspace(key(1), Category::Image, blocking, std::nullopt);
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return started; });
    }
    for (std::uint8_t n = 2; n < 6; ++n)
        (void)service->request_workspace(key(n), Category::Image, none, std::nullopt);
    EXPECT_EQ(service->pending(), 5u);
    // Frame 1 asks again for item 5 only; after the next frame everything else unstarted is gone.
    service->begin_frame();
    (void)service->request_workspace(key(5), Category::Image, none, std::nullopt);
    service->begin_frame();
    EXPECT_EQ(service->pending(), 2u); // the running one and item 5
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(service->block_until_idle(30s));
    EXPECT_EQ(service->pending(), 0u);
}

TEST(ThumbKeyTest, KeysFollowContentOrPathTimeAndSize)
{
    std::array<std::uint8_t, 32> hash{};
    hash[3] = 1;
    EXPECT_EQ(ThumbKey::of_content_hash(hash, 5), ThumbKey::of_content_hash(hash, 5));
    EXPECT_NE(ThumbKey::of_content_hash(hash, 5), ThumbKey::of_content_hash(hash, 6));
    const auto a = ThumbKey::of_path_meta("/a/b.png", 1000, 10, 5);
    EXPECT_EQ(a, ThumbKey::of_path_meta("/a/b.png", 1000, 10, 5));
    EXPECT_NE(a, ThumbKey::of_path_meta("/a/b.png", 1001, 10, 5));
    EXPECT_NE(a, ThumbKey::of_path_meta("/a/b.png", 1000, 11, 5));
    EXPECT_NE(a, ThumbKey::of_path_meta("/a/c.png", 1000, 10, 5));
}

TEST(CategoryTest, ExtensionsPickTheirFamily)
{
    using thumbnail::category::category_for_path;
    const std::pair<const char*, Category> cases[] = {
        {"a.JPG", Category::Image},      {"b.tar.gz", Category::Archive}, {"c.pdf", Category::Pdf},
        {"d.epub", Category::Document},  {"e.rs", Category::Code},        {"README", Category::Other},
        {".bashrc", Category::Other},    {"f.xlsx", Category::Spreadsheet}, {"g.ttf", Category::Font},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(category_for_path(name), expected) << name;
}

} // namespace
