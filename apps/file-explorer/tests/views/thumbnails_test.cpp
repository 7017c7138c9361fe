#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <regex>

#include "files_app/explorer_fixture.hpp"
#include "native_observer.hpp"
#include "platform/thumbnail/image_codec.hpp"
#include "views/thumbnails.hpp"

namespace file_explorer {
namespace {

using namespace std::chrono_literals;

// A picture of one colour, encoded.
std::string picture(std::string_view format, std::uint32_t w, std::uint32_t h, std::uint8_t red)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
        (*pixels)[i] = red;
        (*pixels)[i + 3] = 255;
    }
    vask_base::RgbaImage image{w, h, pixels};
    auto bytes = format == "png" ? thumbnail::encode_png(image) : thumbnail::encode_jpeg(image);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : std::string();
}

void set_attribute(const std::filesystem::path& path, const char* name, std::string_view value)
{
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path;
}

// The names of the images a scene draws, by the box's position: one line per image command.
std::size_t image_count(const vask_ui::Scene& scene)
{
    std::size_t n = 0;
    for (const auto& command : scene.commands())
        n += std::holds_alternative<vask_ui::cmd::Image>(command);
    return n;
}

TEST(PlaceholderLabel, TakesTheFirstFourCharactersOfTheExtension)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"archive.tar.gz", "GZ"}, {"photo.jpeg", "JPEG"}, {"notes.markdown", "MARK"}, {"README", ""},
        {".bashrc", ""},          {"trailing.", ""},      {"bad.\xff\xfe", ""},        {"caf.\xc3\xa9t\xc3\xa9s", "\xc3\xa9T\xc3\xa9S"},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(placeholder_label(name), label) << name;
}

TEST(ContentOnDevice, AvailabilityDecidesElseTheSyncState)
{
    auto entry_with = [](std::optional<SyncState> state, std::optional<bool> resident) {
        DirectoryEntry entry;
        entry.name = "a.png";
        if (state)
            entry.edit_sync().sync_state = state;
        if (resident) {
            AvailabilityProjection availability{};
            if (*resident)
                availability.residency.value = Resident{};
            else
                availability.residency.value = NotResident{};
            entry.edit_sync().availability = availability;
        }
        return entry;
    };
    EXPECT_TRUE(content_on_device(entry_with(std::nullopt, std::nullopt)));
    EXPECT_TRUE(content_on_device(entry_with(SyncState::Local, std::nullopt)));
    EXPECT_FALSE(content_on_device(entry_with(SyncState::Projected, std::nullopt)));
    EXPECT_FALSE(content_on_device(entry_with(SyncState::Downloading, std::nullopt)));
    EXPECT_TRUE(content_on_device(entry_with(SyncState::Projected, true)));
    EXPECT_FALSE(content_on_device(entry_with(SyncState::Local, false)));
}

TEST(ThumbnailServiceSetup, FallsBackToTheTemporaryFolder)
{
    test_support::TempDir dir;
    // The configuration "folder" is a file: nothing can be made inside it.
    const auto config = dir.write("config", "not a folder");
    auto service = make_thumbnail_service(config);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->folder(), std::filesystem::temp_directory_path() / "vask-file-explorer-thumbnails");
    auto inside = make_thumbnail_service(dir.path());
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->folder(), dir.path() / "thumbnails");
}

struct ThumbnailView : testing::ExplorerWindow {
    // Paints until the service has nothing pending, then once more.
    vask_ui::Scene settle()
    {
        paint();
        auto* service = explorer->thumbnails().service();
        EXPECT_NE(service, nullptr);
        if (service)
            EXPECT_TRUE(service->block_until_idle(30s));
        return paint();
    }
};

TEST_F(ThumbnailView, GridShowsPreviewsForFilesAndNeverForFolders)
{
    dir.write("root/photo.png", picture("png", 400, 300, 200));
    const auto folder = dir.mkdir("root/Album");
    set_attribute(folder, "user.vask.thumb", picture("png", 32, 32, 10));
    dir.write("root/notes.txt", "plain words");
    start();
    explorer->apply(action::SetViewMode{ViewMode::Grid});
    const auto scene = settle();
    EXPECT_EQ(image_count(scene), 1u) << scene.dump();
    // The snapshot tells how much is still pending.
    EXPECT_EQ(view_state(*explorer)["thumbnail_pending"], 0);
    // A list row shows the same preview in its small icon box.
    explorer->apply(action::SetViewMode{ViewMode::List});
    EXPECT_EQ(image_count(paint()), 1u);
}

TEST_F(ThumbnailView, OnlineOnlyFilesShowTheStoredPreviewOrThePlaceholder)
{
    // Both files hold a real picture; neither is on this device, so only the attribute may be used.
    const auto stored = dir.write("root/stored.jpg", picture("jpg", 300, 200, 90));
    set_attribute(stored, "user.vask.sync", "projected");
    set_attribute(stored, "user.vask.thumb", picture("png", 48, 32, 250));
    const auto bare = dir.write("root/bare.jpg", picture("jpg", 300, 200, 90));
    set_attribute(bare, "user.vask.sync", "projected");
    start();
    explorer->apply(action::SetViewMode{ViewMode::Grid});
    const auto scene = settle();
    ASSERT_EQ(image_count(scene), 1u) << scene.dump();
    for (const auto& command : scene.commands())
        if (const auto* image = std::get_if<vask_ui::cmd::Image>(&command)) {
            EXPECT_EQ(image->image.width, 48u); // the stored preview, not one made from the file
            EXPECT_EQ((*image->image.pixels)[0], 250);
        }
    // The other one is a placeholder card labelled with its extension.
    EXPECT_NE(scene.dump().find("\"JPG\""), std::string::npos) << scene.dump();
}

TEST_F(ThumbnailView, OutsideWorkspacesPreviewsComeFromTheFiles)
{
    test_support::ScopedEnv no_roots{"VASK_WORKSPACE_ROOTS", ""};
    const auto photo = dir.write("root/photo.jpg", picture("jpg", 640, 480, 120));
    // Outside a workspace the attribute means nothing.
    set_attribute(photo, "user.vask.thumb", picture("png", 20, 20, 1));
    start();
    explorer->open_path(root);
    explorer->apply(action::SetViewMode{ViewMode::Grid});
    const auto scene = settle();
    ASSERT_EQ(image_count(scene), 1u);
    for (const auto& command : scene.commands())
        if (const auto* image = std::get_if<vask_ui::cmd::Image>(&command))
            EXPECT_EQ(image->image.width, 256u);
    // The previews went into the fixture's stand-in of the desktop's cache.
    EXPECT_TRUE(std::filesystem::exists(dir / "cache/thumbnails/large"));
}

} // namespace
} // namespace file_explorer
