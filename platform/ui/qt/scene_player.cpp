#include "platform/ui/qt/scene_player.hpp"

#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/icons.hpp"

namespace vask_ui::qt {

namespace {
QColor to_qt(Color c) { return QColor(c.r, c.g, c.b, c.a); }
QRectF to_qt(Rect r) { return QRectF(r.x, r.y, r.width, r.height); }
QPointF to_qt(Point p) { return QPointF(p.x, p.y); }

QPainterPath to_qt(const PathData& data)
{
    QPainterPath path;
    for (const auto& e : data.elements) {
        switch (e.op) {
        case PathData::Op::MoveTo: path.moveTo(to_qt(e.points[0])); break;
        case PathData::Op::LineTo: path.lineTo(to_qt(e.points[0])); break;
        case PathData::Op::CubicTo: path.cubicTo(to_qt(e.points[0]), to_qt(e.points[1]), to_qt(e.points[2])); break;
        case PathData::Op::Close: path.closeSubpath(); break;
        }
    }
    return path;
}

// Pictures converted to the painter's premultiplied format, one per picture id, kept while they
// are drawn: an entry not drawn in the last few frames, or the oldest beyond the bound, goes.
class ImageCache {
public:
    const QImage& get(const cmd::Image& c)
    {
        auto& entry = m_entries[c.id];
        if (entry.image.isNull() || !same_pixels(entry.pixels, c.image.pixels)) {
            const QImage straight(c.image.pixels->data(), int(c.image.width), int(c.image.height),
                                  qsizetype(c.image.width) * 4, QImage::Format_RGBA8888);
            entry.image = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            entry.pixels = c.image.pixels;
        }
        entry.last_frame = m_frame;
        return entry.image;
    }

    void end_frame()
    {
        std::erase_if(m_entries, [&](const auto& item) { return item.second.last_frame + kKeepFrames < m_frame; });
        if (m_entries.size() > kMaxEntries) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> by_age; // (last frame, id)
            by_age.reserve(m_entries.size());
            for (const auto& [id, entry] : m_entries)
                by_age.emplace_back(entry.last_frame, id);
            std::ranges::sort(by_age);
            for (std::size_t i = 0; i < m_entries.size() - kMaxEntries && i < by_age.size(); ++i)
                m_entries.erase(by_age[i].second);
        }
        ++m_frame;
    }

private:
    static constexpr std::uint64_t kKeepFrames = 8;
    static constexpr std::size_t kMaxEntries = 600;
    struct Entry {
        QImage image;
        // The pixels converted, should an id ever be reused; weak, so the converted copy does not
        // keep the original alive, yet never mistaken for a new buffer at the same address.
        std::weak_ptr<const std::vector<std::uint8_t>> pixels;
        std::uint64_t last_frame = 0;
    };
    static bool same_pixels(const std::weak_ptr<const std::vector<std::uint8_t>>& a,
                            const std::shared_ptr<const std::vector<std::uint8_t>>& b)
    {
        return !a.owner_before(b) && !b.owner_before(a);
    }

    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_frame = 0;
};

// Rasters drawn once and then copied pixel for pixel, by key; the least recently drawn goes
// beyond the bound.
template <typename Key>
class RasterCache {
public:
    const QImage* find(const Key& key)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        it->second.last_use = ++m_uses;
        return &it->second.image;
    }

    const QImage& insert(const Key& key, QImage image)
    {
        if (m_entries.size() >= kMaxEntries) {
            auto oldest = std::ranges::min_element(m_entries, {}, [](const auto& item) { return item.second.last_use; });
            m_entries.erase(oldest);
        }
        auto& entry = m_entries[key];
        entry = {std::move(image), ++m_uses};
        return entry.image;
    }

private:
    static constexpr std::size_t kMaxEntries = 256;
    struct Entry {
        QImage image;
        std::uint64_t last_use = 0;
    };
    std::map<Key, Entry> m_entries;
    std::uint64_t m_uses = 0;
};

// Icons by kind, logical size, device size and colours. Line widths are set in logical pixels,
// so the key holds the logical size as well as the device size.
struct IconKey {
    std::uint16_t kind;
    int device_width, device_height;
    long logical_width, logical_height; // sixteenths of a logical pixel
    std::uint32_t color, accent;
    auto operator<=>(const IconKey&) const = default;
};

// Rounded rectangles (cards, tiles, selection and hover backgrounds), filled or outlined, by their
// geometry in device pixels: a tile's outline costs the raster painter far more than copying its
// pixels. Geometry is kept to an eighth of a device pixel, position included (as its fraction
// of a pixel), so that the copy shades the same pixels as painting the shape there would.
struct RoundedKey {
    enum class Shape : std::uint8_t { Fill, Outline };
    Shape shape;
    int width, height;       // eighths of a device pixel
    int offset_x, offset_y;  // the position's fraction of a device pixel, in eighths
    int radius, pen;         // eighths of a device pixel; no pen for a fill
    std::uint32_t color;
    auto operator<=>(const RoundedKey&) const = default;
};

// What the player keeps between frames. Each thread that paints has its own, so painting needs
// no lock.
struct PlayerCaches {
    ImageCache images;
    RasterCache<IconKey> icons;
    RasterCache<RoundedKey> rounded;
};

PlayerCaches& caches()
{
    thread_local PlayerCaches s_caches;
    return s_caches;
}

std::uint32_t packed(Color c) { return std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 8 | c.a; }

void play_commands(const Scene& scene, QPainter& painter);

// Larger icons are painted as shapes: few are on screen at once and their rasters would be big.
constexpr int kMaxIconRaster = 256;
// Rounded rectangles up to this size in device pixels are copied from rasters; larger ones (list
// rows, panels) are few and would make big rasters.
constexpr int kMaxShapeRaster = 256;

struct Player {
    QPainter& p;
    float text_scale;
    std::vector<int> saves;

    void operator()(const cmd::FillRect& c)
    {
        if (c.radius > 0 && draw_rounded_raster(RoundedKey::Shape::Fill, c.rect, c.radius, 0, c.color))
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(to_qt(c.color));
        if (c.radius > 0)
            p.drawRoundedRect(to_qt(c.rect), c.radius, c.radius);
        else
            p.drawRect(to_qt(c.rect));
    }
    void operator()(const cmd::StrokeRect& c)
    {
        // A translucent painter blends the pixels where an outline's segments overlap twice,
        // which a copy of the finished outline would not: that one is painted.
        if (c.radius > 0 && c.width > 0 && p.opacity() >= 1 &&
            draw_rounded_raster(RoundedKey::Shape::Outline, c.rect, c.radius, c.width, c.color))
            return;
        QPen pen(to_qt(c.color), c.width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Stroke inside the rectangle so borders line up with fills.
        QRectF r = to_qt(c.rect).adjusted(c.width / 2, c.width / 2, -c.width / 2, -c.width / 2);
        if (c.radius > 0)
            p.drawRoundedRect(r, c.radius, c.radius);
        else
            p.drawRect(r);
    }
    // Copies a raster of the rounded rectangle when the painter only scales (the same in both
    // directions) and moves, and the rectangle is not large; false when it must be painted.
    bool draw_rounded_raster(RoundedKey::Shape shape, Rect rect, float radius, float pen, Color color)
    {
        const QTransform to_device = p.deviceTransform();
        const qreal scale = to_device.m11();
        if (to_device.type() > QTransform::TxScale || scale <= 0 || std::abs(to_device.m22() - scale) > 1e-9 ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver)
            return false;
        const QRectF device = to_device.mapRect(to_qt(rect));
        if (!(device.width() > 0 && device.height() > 0 && device.width() <= kMaxShapeRaster &&
              device.height() <= kMaxShapeRaster))
            return false;
        const auto eighths = [](qreal v) { return int(std::lround(v * 8)); };
        // Whole device pixels of the position, and its fraction in eighths.
        int x = int(std::floor(device.x())), y = int(std::floor(device.y()));
        int offset_x = eighths(device.x() - x), offset_y = eighths(device.y() - y);
        if (offset_x == 8)
            ++x, offset_x = 0;
        if (offset_y == 8)
            ++y, offset_y = 0;
        const RoundedKey key{shape,    eighths(device.width()), eighths(device.height()), offset_x, offset_y,
                             eighths(radius * scale), shape == RoundedKey::Shape::Outline ? eighths(pen * scale) : 0,
                             packed(color)};
        if (key.width <= 0 || key.height <= 0 || key.radius <= 0 ||
            (shape == RoundedKey::Shape::Outline && key.pen <= 0))
            return false;
        const QImage* raster = caches().rounded.find(key);
        if (!raster)
            raster = &caches().rounded.insert(key, raster_rounded(key));
        // The raster has a margin of one pixel all round for the antialiased edge.
        draw_at_device_pixel(to_device, QPoint(x - 1, y - 1), *raster);
        return true;
    }
    static QImage raster_rounded(const RoundedKey& key)
    {
        const auto pixels = [](int eighths) { return qreal(eighths) / 8; };
        const int w = (key.offset_x + key.width + 7) / 8 + 2, h = (key.offset_y + key.height + 7) / 8 + 2;
        QImage raster(w, h, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Qt::transparent);
        QPainter painter(&raster);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF r(1 + pixels(key.offset_x), 1 + pixels(key.offset_y), pixels(key.width), pixels(key.height));
        const QColor color = QColor::fromRgba(QRgb(key.color >> 8 | (key.color & 0xff) << 24));
        if (key.shape == RoundedKey::Shape::Fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        } else {
            const qreal pen = pixels(key.pen);
            painter.setPen(QPen(color, pen));
            painter.setBrush(Qt::NoBrush);
            r.adjust(pen / 2, pen / 2, -pen / 2, -pen / 2);
        }
        painter.drawRoundedRect(r, pixels(key.radius), pixels(key.radius));
        return raster;
    }
    // Draws `raster` with its top left corner at the device pixel `at`, one raster pixel to one
    // device pixel, whatever display scale the device applies.
    void draw_at_device_pixel(const QTransform& to_device, QPoint at, const QImage& raster)
    {
        if (to_device.isIdentity()) {
            p.drawImage(at, raster);
            return;
        }
        const QTransform world = p.worldTransform();
        const QTransform display_scale = world.inverted() * to_device;
        p.setWorldTransform(display_scale.inverted());
        p.drawImage(at, raster);
        p.setWorldTransform(world);
    }
    void operator()(const cmd::Line& c)
    {
        QPen pen(to_qt(c.color), c.width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(to_qt(c.from), to_qt(c.to));
    }
    void operator()(const cmd::FillPath& c)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(to_qt(c.color));
        p.drawPath(to_qt(c.path));
    }
    void operator()(const cmd::StrokePath& c)
    {
        QPen pen(to_qt(c.color), c.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(to_qt(c.path));
    }
    void operator()(const cmd::Text& c)
    {
        p.setFont(font_for(c.style, text_scale));
        p.setPen(to_qt(c.color));
        p.drawText(to_qt(c.box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromUtf8(c.text));
    }
    void operator()(const cmd::Shadow& c)
    {
        // A soft shadow from widening translucent layers, one per couple of pixels of blur so
        // that wide shadows fade smoothly instead of showing rings.
        p.setPen(Qt::NoPen);
        const int steps = std::clamp(int(c.blur / 2), 4, 16);
        for (int i = steps; i >= 1; --i) {
            float grow = c.blur * float(i) / steps;
            QColor color = to_qt(c.color);
            color.setAlphaF(color.alphaF() / steps);
            p.setBrush(color);
            QRectF r = to_qt(c.rect).adjusted(-grow, -grow + c.blur / 2, grow, grow + c.blur / 2);
            p.drawRoundedRect(r, c.radius + grow, c.radius + grow);
        }
    }
    void operator()(const cmd::Image& c)
    {
        if (c.image.is_null() || c.image.pixels->size() < c.image.byte_size() || c.box.width <= 0 || c.box.height <= 0)
            return;
        const QImage& picture = caches().images.get(c);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (c.radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(to_qt(c.box), c.radius, c.radius);
            p.setClipPath(clip, Qt::IntersectClip);
        }
        p.drawImage(to_qt(c.box), picture, to_qt(c.source));
        p.restore();
    }
    void operator()(const cmd::Icon& c)
    {
        // The raster is copied at whole device pixels, which needs a painter that only scales
        // and moves; anything else (or a very large icon) gets the shapes themselves.
        const QTransform to_device = p.deviceTransform();
        const QRectF device = to_device.mapRect(to_qt(c.box));
        const int w = int(std::lround(device.width())), h = int(std::lround(device.height()));
        if (to_device.type() > QTransform::TxScale || w <= 0 || h <= 0 || w > kMaxIconRaster || h > kMaxIconRaster ||
            !p.worldTransform().isInvertible()) {
            paint_icon_shapes(c);
            return;
        }
        const IconKey key{c.kind, w, h, std::lround(c.box.width * 16), std::lround(c.box.height * 16),
                          packed(c.color), packed(c.accent)};
        const QImage* raster = caches().icons.find(key);
        if (!raster)
            raster = &caches().icons.insert(key, raster_icon(c, w, h));
        draw_at_device_pixel(to_device, QPoint(int(std::lround(device.x())), int(std::lround(device.y()))), *raster);
    }
    void paint_icon_shapes(const cmd::Icon& c)
    {
        Scene shapes;
        icons::draw_paths(shapes, icons::IconKind(c.kind), c.box, {c.color, c.accent});
        play_commands(shapes, p);
    }
    static QImage raster_icon(const cmd::Icon& c, int w, int h)
    {
        QImage raster(w, h, QImage::Format_ARGB32_Premultiplied);
        raster.fill(Qt::transparent);
        Scene shapes;
        icons::draw_paths(shapes, icons::IconKind(c.kind), {0, 0, c.box.width, c.box.height}, {c.color, c.accent});
        QPainter painter(&raster);
        painter.scale(w / c.box.width, h / c.box.height);
        play_commands(shapes, painter);
        return raster;
    }
    void operator()(const cmd::PushClip& c)
    {
        p.save();
        p.setClipRect(to_qt(c.rect), Qt::IntersectClip);
    }
    void operator()(const cmd::PopClip&) { p.restore(); }
    void operator()(const cmd::PushLayer& c)
    {
        p.save();
        p.setOpacity(p.opacity() * c.alpha);
    }
    void operator()(const cmd::PopLayer&) { p.restore(); }
};
} // namespace

QFont font_for(const TextStyle& style, float text_scale)
{
    QFont font;
    font.setPixelSize(std::max(1, int(style.size * text_scale + 0.5f)));
    font.setWeight(style.weight == FontWeight::Bold     ? QFont::DemiBold
                   : style.weight == FontWeight::Medium ? QFont::Medium
                                                        : QFont::Normal);
    return font;
}

namespace {
void play_commands(const Scene& scene, QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Player player{painter, 1.0f, {}};
    for (const auto& command : scene.commands())
        std::visit(player, command);
}
} // namespace

void play(const Scene& scene, QPainter& painter)
{
    play_commands(scene, painter);
    caches().images.end_frame();
}

} // namespace vask_ui::qt
