#pragma once

#include <string_view>

#include "platform/ui/scene.hpp"
#include "platform/ui/theme.hpp"

namespace vask_ui::icons {

// The families of items that get their own icon.
enum class IconKind {
    Folder, File, Text, Document, Spreadsheet, Presentation, Pdf, Image, Audio, Video, Archive, Code, Executable, Font,
};

// The two shades an icon is painted in: `main` for the body (a folder's front, a page's glyph),
// `accent` for the second shade (a folder's tab, a page's edge).
struct IconColors {
    Color main;
    Color accent;
};

// The icon for an item of MIME type `mime` (a folder when `is_dir`).
IconKind icon_for(std::string_view mime, bool is_dir);

// The freedesktop icon name of the family, for surfaces that draw icons themselves (search results).
std::string_view icon_name(IconKind kind);

// A short lower-case name of the family ("folder", "pdf"), for scene dumps.
std::string_view kind_name(IconKind kind);

// The shades the theme paints `kind` in: the theme's folder colours, a fixed colour per file family.
IconColors colors_for(IconKind kind, const Theme& theme);

// The shades of an icon painted in one colour (placeholder cards tinted by category).
IconColors tinted(Color color);

// Records the icon filling the square centred in `box` as one command; the player rasters each
// kind, size and colour pair once and copies it after that.
void draw(Scene& scene, IconKind kind, Rect box, const Theme& theme);
void draw(Scene& scene, IconKind kind, Rect box, Color color);
void draw(Scene& scene, IconKind kind, Rect box, IconColors colors);

// Records the icon as vector shapes filling the square centred in `box`: what the player rasters.
void draw_paths(Scene& scene, IconKind kind, Rect box, IconColors colors);

} // namespace vask_ui::icons
