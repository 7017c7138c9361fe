/*
 * Turns a Scene's recorded commands into text for tests to compare. Dumper visits the SceneCommand
 * variant, and each overload formats its command's fields with the r, p and c helpers. dump()
 * applies it to every command in recorded order, appending to one string.
 */
#include "platform/ui/scene.hpp"

#include <fmt/format.h>

#include "platform/ui/icons.hpp"

namespace vask_ui {

namespace {
std::string r(const Rect& v) { return fmt::format("{:.1f},{:.1f} {:.1f}x{:.1f}", v.x, v.y, v.width, v.height); }
std::string p(const Point& v) { return fmt::format("{:.1f},{:.1f}", v.x, v.y); }
// Eight hex digits in r, g, b, a order; for example (255, 0, 128, 255) gives "#ff0080ff".
std::string c(const Color& v) { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", v.r, v.g, v.b, v.a); }

struct Dumper {
    std::string& out;
    void operator()(const cmd::FillRect& x) { out += fmt::format("fill {} r{:.1f} {}\n", r(x.rect), x.radius, c(x.color)); }
    void operator()(const cmd::StrokeRect& x)
    {
        out += fmt::format("stroke {} r{:.1f} w{:.1f} {}\n", r(x.rect), x.radius, x.width, c(x.color));
    }
    void operator()(const cmd::Line& x) { out += fmt::format("line {} {} w{:.1f} {}\n", p(x.from), p(x.to), x.width, c(x.color)); }
    // Only the element count is printed, so two paths with equal counts and colours dump alike.
    void operator()(const cmd::FillPath& x) { out += fmt::format("fill-path {} elements {}\n", x.path.elements.size(), c(x.color)); }
    void operator()(const cmd::StrokePath& x)
    {
        out += fmt::format("stroke-path {} elements w{:.1f} {}\n", x.path.elements.size(), x.width, c(x.color));
    }
    void operator()(const cmd::Text& x)
    {
        out += fmt::format("text \"{}\" {} s{:.1f} {}\n", x.text, r(x.box), x.style.size, c(x.color));
    }
    void operator()(const cmd::Shadow& x) { out += fmt::format("shadow {} blur{:.1f} {}\n", r(x.rect), x.blur, c(x.color)); }
    void operator()(const cmd::Image& x)
    {
        // The id and rectangles are printed, not the pixels.
        out += fmt::format("image #{} {} src {} r{:.1f}\n", x.id, r(x.box), r(x.source), x.radius);
    }
    void operator()(const cmd::Icon& x)
    {
        out += fmt::format("icon {} {} {} {}\n", icons::kind_name(icons::IconKind(x.kind)), r(x.box), c(x.color),
                           c(x.accent));
    }
    void operator()(const cmd::PushClip& x) { out += fmt::format("clip {}\n", r(x.rect)); }
    void operator()(const cmd::PopClip&) { out += "unclip\n"; }
    // Alpha gets two decimals, unlike the one-decimal geometry.
    void operator()(const cmd::PushLayer& x) { out += fmt::format("layer {:.2f}\n", x.alpha); }
    void operator()(const cmd::PopLayer&) { out += "unlayer\n"; }
};
} // namespace

std::string Scene::dump() const
{
    std::string out;
    // std::visit calls the overload for the held alternative, so Dumper needs one for every
    // SceneCommand type to compile.
    for (const auto& command : m_commands)
        std::visit(Dumper{out}, command);
    // An empty scene gives an empty string.
    return out;
}

} // namespace vask_ui
