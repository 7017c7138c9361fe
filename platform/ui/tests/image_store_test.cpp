/*
 * Checks image drawing and icons by recording into a Scene and reading its commands or text dump.
 * picture builds a flat RGBA buffer; paint_image_cover records one Image command whose source
 * rectangle is cropped from the picture's centre to the box's aspect ratio and which shares the
 * picture's pixels, and it records nothing for a null picture or an empty box. next_image_id is
 * sampled a hundred times for distinct non-zero ids. icons::draw records one Icon command in theme
 * or given colours, and draw_paths expands an icon into fills and strokes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/ui/icons.hpp"
#include "platform/ui/image_store.hpp"

namespace vask_ui {
namespace {

vask_base::RgbaImage picture(std::uint32_t width, std::uint32_t height)
{
    // Four bytes per pixel, each 0x80; the size is multiplied in std::size_t, and the buffer is
    // held through a shared pointer to const so commands can share it.
    return {width, height, std::make_shared<const std::vector<std::uint8_t>>(std::size_t(width) * height * 4, 0x80)};
}

// The one image command `scene` holds.
const cmd::Image& only_image(const Scene& scene)
{
    // EXPECT lets a wrong count be reported; an empty scene then throws from at, and a command of
    // another kind throws from std::get.
    EXPECT_EQ(scene.commands().size(), 1u);
    return std::get<cmd::Image>(scene.commands().at(0));
}

TEST(ImageStore, IdsAreUniqueAndNeverZero)
{
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = image_store::next_image_id();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

struct CoverCase {
    const char* what;
    std::uint32_t width, height;
    Rect box;
    Rect source;
};

TEST(ImageStore, CoverKeepsTheAspectRatioAndCropsAroundTheCentre)
{
    const CoverCase cases[] = {
        // 200×100 into a square: the full height, the middle 100 columns.
        {"wide picture, square box", 200, 100, {10, 20, 50, 50}, {50, 0, 100, 100}},
        // 100×300 into 200×100: the full width, the middle 50 rows.
        {"tall picture, wide box", 100, 300, {0, 0, 200, 100}, {0, 125, 100, 50}},
        // The same shape as the box: all of it.
        {"exact fit", 64, 48, {5, 5, 32, 24}, {0, 0, 64, 48}},
        // A picture smaller than its box is scaled up, not framed.
        {"small square, tall box", 10, 10, {0, 0, 40, 80}, {2.5f, 0, 5, 10}},
    };
    // The source spans the picture's full height or width, whichever limits the box's aspect
    // ratio, and is centred along the other side: the tall case keeps width 100, height 100 / 2 =
    // 50 and offset (300 - 50) / 2 = 125.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        const auto image = picture(c.width, c.height);
        image_store::paint_image_cover(scene, 7, image, c.box, 6);
        const auto& command = only_image(scene);
        EXPECT_EQ(command.id, 7u);
        EXPECT_EQ(command.box, c.box);
        EXPECT_FLOAT_EQ(command.source.x, c.source.x);
        EXPECT_FLOAT_EQ(command.source.y, c.source.y);
        EXPECT_FLOAT_EQ(command.source.width, c.source.width);
        EXPECT_FLOAT_EQ(command.source.height, c.source.height);
        EXPECT_FLOAT_EQ(command.radius, 6);
        // Compares the shared pointers, so the command must hold the picture's own buffer.
        EXPECT_EQ(command.image.pixels, image.pixels) << "the pixels are shared, not copied";
        // The source keeps the box's aspect ratio.
        EXPECT_NEAR(command.source.width / command.source.height, c.box.width / c.box.height, 1e-4);
    }
}

TEST(ImageStore, DumpsThePictureIdBoxSourceAndRadius)
{
    Scene scene;
    image_store::paint_image_cover(scene, 42, picture(200, 100), {10, 20, 50, 50}, 4);
    // Every coordinate prints with one decimal, after the id come the box, then the source, then
    // the radius.
    EXPECT_EQ(scene.dump(), "image #42 10.0,20.0 50.0x50.0 src 50.0,0.0 100.0x100.0 r4.0\n");
}

TEST(ImageStore, NothingIsRecordedForANullPictureOrAnEmptyBox)
{
    Scene scene;
    // A default-constructed picture has no pixel buffer; the next call has a box of zero width.
    image_store::paint_image_cover(scene, 1, {}, {0, 0, 10, 10}, 0);
    image_store::paint_image_cover(scene, 2, picture(10, 10), {0, 0, 0, 10}, 0);
    EXPECT_TRUE(scene.commands().empty()) << scene.dump();
}

TEST(Icons, AreOneCommandInTheThemeOrAGivenColour)
{
    const auto& theme = Theme::light();
    Scene scene;
    icons::draw(scene, icons::IconKind::Folder, {0, 0, 32, 32}, theme);
    icons::draw(scene, icons::IconKind::Pdf, {40, 0, 16, 16}, theme);
    // Given one colour, the accent is derived from it, here each channel about four fifths of the
    // given value; the PDF icon from the theme shows the same colour twice.
    icons::draw(scene, icons::IconKind::Image, {60, 0, 16, 16}, Color::rgb(0x336699));
    EXPECT_EQ(scene.dump(), "icon folder 0.0,0.0 32.0x32.0 #5b9be6ff #3f7fcfff\n"
                            "icon pdf 40.0,0.0 16.0x16.0 #d64545ff #d64545ff\n"
                            "icon image 60.0,0.0 16.0x16.0 #336699ff #29537dff\n");
    const auto& folder = std::get<cmd::Icon>(scene.commands()[0]);
    EXPECT_EQ(folder.color, theme.folder);
    EXPECT_EQ(folder.accent, theme.folder_tab);
}

TEST(Icons, ShapesForTheRasterFollowTheColours)
{
    // The folder's front in the main shade, its tab and back in the accent.
    Scene scene;
    const icons::IconColors colors{Color::rgb(0x112233), Color::rgb(0x445566)};
    icons::draw_paths(scene, icons::IconKind::Folder, {0, 0, 16, 16}, colors);
    const auto dump = scene.dump();
    // Searched as substrings, so the folder may record further commands around these two.
    EXPECT_NE(dump.find("fill 1.0,3.0 6.0x3.0 r1.0 #445566ff"), std::string::npos) << dump;
    EXPECT_NE(dump.find("fill 1.0,5.5 14.0x8.5 r1.2 #112233ff"), std::string::npos) << dump;
    // A file's glyph in the main shade, the page's edge in the translucent accent.
    scene.clear();
    icons::draw_paths(scene, icons::IconKind::Video, {0, 0, 16, 16}, colors);
    // The whole sequence is fixed: a white six-element fill and an accent stroke of six elements,
    // then two four-element fills, the last in the main colour.
    EXPECT_EQ(scene.dump(), "fill-path 6 elements #ffffffff\n"
                            "stroke-path 6 elements w0.8 #44556696\n"
                            "fill-path 4 elements #4455666e\n"
                            "fill-path 4 elements #112233ff\n");
}

} // namespace
} // namespace vask_ui
