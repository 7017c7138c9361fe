#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "platform/ui/icons.hpp"
#include "platform/ui/image_store.hpp"
#include "platform/ui/qt/scene_player.hpp"

namespace vask_ui {
namespace {

// `scene` painted onto a transparent canvas of `size` logical pixels at display scale `scale`.
QImage paint(const Scene& scene, QSize size, qreal scale)
{
    QImage canvas(size * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    qt::play(scene, painter);
    painter.end();
    return canvas;
}

// How two pictures of the same size differ: the largest difference of one channel, and how many
// pixels differ by more than rounding.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            out.largest = std::max(out.largest, d);
            out.pixels += d > 2;
        }
    return out;
}

TEST(ScenePlayer, IconRastersLookLikeTheirShapesAtScalesOneAndTwo)
{
    const auto& theme = Theme::light();
    for (qreal scale : {1.0, 2.0}) {
        for (auto kind : {icons::IconKind::Folder, icons::IconKind::Image, icons::IconKind::Code}) {
            SCOPED_TRACE(std::string(icons::kind_name(kind)) + " at " + std::to_string(scale));
            Scene raster, shapes;
            for (Rect box : {Rect{4, 6, 16, 16}, Rect{30, 2, 48, 48}}) {
                icons::draw(raster, kind, box, theme);
                icons::draw_paths(shapes, kind, box, icons::colors_for(kind, theme));
            }
            // Painted twice: the second frame copies the cached rasters.
            paint(raster, {80, 56}, scale);
            const QImage cached = paint(raster, {80, 56}, scale);
            const QImage reference = paint(shapes, {80, 56}, scale);
            // The same shapes on the same pixel grid; the rasterizer may shade a corner pixel a
            // little differently when the shapes start at the origin.
            const auto difference = compare(cached, reference);
            EXPECT_LE(difference.largest, 16);
            EXPECT_LE(difference.pixels, 4);
            EXPECT_NE(cached.pixel(QPoint(40, 20) * scale), 0u) << "the large icon is painted";
        }
    }
}

TEST(ScenePlayer, IconsInATintAreThatColour)
{
    Scene scene;
    icons::draw(scene, icons::IconKind::Folder, {0, 0, 32, 32}, Color::rgb(0x20a040));
    const QImage canvas = paint(scene, {32, 32}, 1);
    // The middle of the folder's front.
    EXPECT_EQ(QColor(canvas.pixel(16, 20)), QColor(0x20, 0xa0, 0x40));
}

vask_base::RgbaImage halves(std::uint32_t width, std::uint32_t height, QColor left, QColor right)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const QColor& c = x < width / 2 ? left : right;
            auto* p = pixels->data() + (std::size_t(y) * width + x) * 4;
            p[0] = std::uint8_t(c.red()), p[1] = std::uint8_t(c.green()), p[2] = std::uint8_t(c.blue()),
            p[3] = std::uint8_t(c.alpha());
        }
    return {width, height, std::move(pixels)};
}

TEST(ScenePlayer, PicturesCoverTheirBoxInsideRoundedCorners)
{
    // 40×10, left half red, right half blue, into a 20×20 box: the middle 10×10 is shown, half
    // red, half blue, scaled up twice.
    const auto picture = halves(40, 10, QColor(255, 0, 0), QColor(0, 0, 255));
    Scene scene;
    image_store::paint_image_cover(scene, image_store::next_image_id(), picture, {10, 10, 20, 20}, 6);
    for (qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage canvas = paint(scene, {40, 40}, scale);
        EXPECT_EQ(QColor(canvas.pixel(QPoint(14, 20) * scale)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(canvas.pixel(QPoint(26, 20) * scale)), QColor(0, 0, 255));
        EXPECT_EQ(qAlpha(canvas.pixel(QPoint(10, 10) * scale)), 0) << "the corner is cut";
        EXPECT_EQ(qAlpha(canvas.pixel(QPoint(5, 20) * scale)), 0) << "nothing outside the box";
    }
}

TEST(ScenePlayer, TranslucentPicturesArePremultipliedOnce)
{
    const auto picture = halves(2, 2, QColor(255, 255, 255, 128), QColor(255, 255, 255, 128));
    Scene scene;
    image_store::paint_image_cover(scene, image_store::next_image_id(), picture, {0, 0, 8, 8}, 0);
    const QImage canvas = paint(scene, {8, 8}, 1);
    const QColor c = canvas.pixelColor(4, 4);
    EXPECT_NEAR(c.alpha(), 128, 1);
    EXPECT_NEAR(c.red(), 255, 2);
}

TEST(ScenePlayer, ANewPictureUnderAnOldIdIsConvertedAgain)
{
    const auto id = image_store::next_image_id();
    Scene red, blue;
    image_store::paint_image_cover(red, id, halves(2, 2, Qt::red, Qt::red), {0, 0, 8, 8}, 0);
    image_store::paint_image_cover(blue, id, halves(2, 2, Qt::blue, Qt::blue), {0, 0, 8, 8}, 0);
    EXPECT_EQ(QColor(paint(red, {8, 8}, 1).pixel(4, 4)), QColor(Qt::red));
    EXPECT_EQ(QColor(paint(blue, {8, 8}, 1).pixel(4, 4)), QColor(Qt::blue));
}

} // namespace
} // namespace vask_ui

namespace vask_ui {
namespace {

// Rounded rectangles as the player painted them before it copied rasters: the shapes themselves.
QImage paint_rounded_directly(const Scene& scene, QSize size, qreal scale)
{
    QImage canvas(size * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& command : scene.commands()) {
        if (const auto* fill = std::get_if<cmd::FillRect>(&command)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(fill->color.r, fill->color.g, fill->color.b, fill->color.a));
            const QRectF r(fill->rect.x, fill->rect.y, fill->rect.width, fill->rect.height);
            painter.drawRoundedRect(r, fill->radius, fill->radius);
        } else if (const auto* stroke = std::get_if<cmd::StrokeRect>(&command)) {
            const QColor color(stroke->color.r, stroke->color.g, stroke->color.b, stroke->color.a);
            painter.setPen(QPen(color, stroke->width));
            painter.setBrush(Qt::NoBrush);
            const float inset = stroke->width / 2;
            const QRectF r(stroke->rect.x + inset, stroke->rect.y + inset, stroke->rect.width - 2 * inset,
                           stroke->rect.height - 2 * inset);
            painter.drawRoundedRect(r, stroke->radius, stroke->radius);
        }
    }
    painter.end();
    return canvas;
}

// Placeholder cards, tile backgrounds and badges: translucent and opaque, at whole and half
// pixels (which stay on an eighth of a device pixel at every scale tried).
Scene rounded_shapes()
{
    Scene scene;
    scene.fill_rect({4, 4, 59.5f, 59.5f}, Color::rgb(0x3070c0, 41), 8);
    scene.stroke_rect({4, 4, 59.5f, 59.5f}, Color::rgb(0x3070c0, 128), 1, 8);
    scene.fill_rect({70.5f, 5.5f, 96.5f, 120}, Color::rgb(0xdde8f8), 8);
    scene.stroke_rect({71, 7, 40, 24}, Color::rgb(0x202020), 1.5f, 6);
    scene.fill_rect({20.5f, 80, 17.5f, 17.5f}, Color::rgb(0xffffff), 8.75f);
    // A radius beyond half the height.
    scene.stroke_rect({8.5f, 100.5f, 50, 20}, Color::rgb(0xc03030, 200), 2, 30);
    return scene;
}

TEST(ScenePlayer, RoundedRectanglesLookLikeTheirShapesAtScalesOneToTwo)
{
    const Scene scene = rounded_shapes();
    for (qreal scale : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage first = paint(scene, {180, 130}, scale);
        // The second frame copies the rasters the first one made.
        const QImage cached = paint(scene, {180, 130}, scale);
        const QImage reference = paint_rounded_directly(scene, {180, 130}, scale);
        EXPECT_EQ(cached, first);
        // The same shapes on the same pixel grid, moved by whole pixels: the rasterizer may shade
        // a pixel or two of a corner a little differently.
        const auto difference = compare(cached, reference);
        EXPECT_LE(difference.largest, 16);
        EXPECT_LE(difference.pixels, 12);
        // The middle of the opaque card and of the translucent one, and outside every shape.
        EXPECT_EQ(QColor(cached.pixel(QPoint(110, 60) * scale)), QColor(0xdd, 0xe8, 0xf8));
        EXPECT_NEAR(qAlpha(cached.pixel(QPoint(34, 34) * scale)), 41, 1);
        EXPECT_EQ(qAlpha(cached.pixel(QPoint(175, 128) * scale)), 0);
    }
}

TEST(ScenePlayer, RoundedRectanglesAnywhereStayWithinASixteenthOfAPixel)
{
    // Positions and sizes are kept to an eighth of a device pixel, so an edge may move by up to
    // a sixteenth: its pixels shade a little differently, no more.
    Scene scene;
    scene.fill_rect({4.3f, 4.7f, 59.8f, 59.8f}, Color::rgb(0x3070c0, 41), 8);
    scene.stroke_rect({4.3f, 4.7f, 59.8f, 59.8f}, Color::rgb(0x3070c0, 128), 1, 8);
    scene.fill_rect({70.3f, 5.6f, 96.55f, 50.25f}, Color::rgb(0x000000), 7.9f);
    scene.stroke_rect({70.3f, 60.6f, 96.55f, 50.25f}, Color::rgb(0x000000), 1.1f, 7.9f);
    for (qreal scale : {1.0, 1.3, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage cached = paint(scene, {180, 130}, scale);
        const QImage reference = paint_rounded_directly(scene, {180, 130}, scale);
        const auto difference = compare(cached, reference);
        EXPECT_LE(difference.largest, 40);
        EXPECT_EQ(cached.copy(QRect(QPoint(80, 20) * scale, QSize(70, 30) * scale)),
                  reference.copy(QRect(QPoint(80, 20) * scale, QSize(70, 30) * scale)))
            << "the same inside";
    }
}

TEST(ScenePlayer, RoundedRectanglesFollowATurnedOrTranslucentPainter)
{
    Scene scene;
    scene.fill_rect({10, 10, 40, 30}, Color::rgb(0x000000), 6);
    scene.stroke_rect({10, 10, 40, 30}, Color::rgb(0xff0000), 1, 6);
    for (int turn : {0, 30}) {
        SCOPED_TRACE(turn);
        for (int frame = 0; frame < 2; ++frame) {
            QImage via_player(64, 64, QImage::Format_ARGB32_Premultiplied), direct = via_player;
            via_player.fill(Qt::transparent);
            direct.fill(Qt::transparent);
            for (QImage* canvas : {&via_player, &direct}) {
                QPainter painter(canvas);
                painter.translate(32, 32);
                painter.rotate(turn);
                painter.translate(-30, -25);
                painter.setOpacity(0.5);
                if (canvas == &via_player) {
                    qt::play(scene, painter);
                } else {
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Qt::black);
                    painter.drawRoundedRect(QRectF(10, 10, 40, 30), 6, 6);
                    painter.setPen(QPen(Qt::red, 1));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRoundedRect(QRectF(10.5, 10.5, 39, 29), 6, 6);
                }
            }
            const auto difference = compare(via_player, direct);
            EXPECT_LE(difference.largest, 16);
            EXPECT_LE(difference.pixels, 4);
            EXPECT_NEAR(qAlpha(via_player.pixel(32, 32)), 128, 2) << "half the opacity, in the middle";
        }
    }
}

} // namespace
} // namespace vask_ui
