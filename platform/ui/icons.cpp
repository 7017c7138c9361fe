/*
 * Sorts files into icon families by MIME type, names each family for icon themes and for text, and
 * paints the icons. The draw overloads differ only in where the two colours come from: the theme
 * for folders, a fixed table for the other kinds, or one colour and a darker shade of it. They all
 * hand the kind and colours to the scene as a numbered icon. draw_paths instead builds the picture
 * itself from rectangles, lines and paths on a grid of 16 units laid over a square box.
 */
#include "platform/ui/icons.hpp"

#include <algorithm>

namespace vask_ui::icons {

// File and Text share the same theme icon name, so they look alike wherever icons come from a
// theme.
std::string_view icon_name(IconKind kind)
{
    switch (kind) {
    case IconKind::Folder: return "folder";
    case IconKind::File: return "text-x-generic";
    case IconKind::Text: return "text-x-generic";
    case IconKind::Document: return "x-office-document";
    case IconKind::Spreadsheet: return "x-office-spreadsheet";
    case IconKind::Presentation: return "x-office-presentation";
    case IconKind::Pdf: return "application-pdf";
    case IconKind::Image: return "image-x-generic";
    case IconKind::Audio: return "audio-x-generic";
    case IconKind::Video: return "video-x-generic";
    case IconKind::Archive: return "package-x-generic";
    case IconKind::Code: return "text-x-script";
    case IconKind::Executable: return "application-x-executable";
    case IconKind::Font: return "font-x-generic";
    }
    // Every case returns, so this is reached only for a value outside the enumerators.
    return "text-x-generic";
}

// The lower-case family name, one word per kind, with "file" for anything unknown.
std::string_view kind_name(IconKind kind)
{
    switch (kind) {
    case IconKind::Folder: return "folder";
    case IconKind::File: return "file";
    case IconKind::Text: return "text";
    case IconKind::Document: return "document";
    case IconKind::Spreadsheet: return "spreadsheet";
    case IconKind::Presentation: return "presentation";
    case IconKind::Pdf: return "pdf";
    case IconKind::Image: return "image";
    case IconKind::Audio: return "audio";
    case IconKind::Video: return "video";
    case IconKind::Archive: return "archive";
    case IconKind::Code: return "code";
    case IconKind::Executable: return "executable";
    case IconKind::Font: return "font";
    }
    return "file";
}

// The tests run in order and the first match wins, so order decides overlaps. "text/csv" becomes
// Spreadsheet before the text checks are reached. "application/epub+zip" becomes Document before
// the "zip" test can call it an Archive. A directory is a Folder whatever its MIME type.
IconKind icon_for(std::string_view mime, bool is_dir)
{
    if (is_dir)
        return IconKind::Folder;
    // A plain substring test anywhere in the type, so "tar" or "rar" match any type that contains
    // those letters.
    auto has = [&](std::string_view part) { return mime.find(part) != std::string_view::npos; };
    if (mime.starts_with("image/"))
        return IconKind::Image;
    if (mime.starts_with("audio/"))
        return IconKind::Audio;
    if (mime.starts_with("video/"))
        return IconKind::Video;
    if (mime.starts_with("font/"))
        return IconKind::Font;
    if (mime == "application/pdf" || mime == "application/postscript")
        return IconKind::Pdf;
    if (has("spreadsheet") || has("excel") || mime == "text/csv")
        return IconKind::Spreadsheet;
    if (has("presentation") || has("powerpoint"))
        return IconKind::Presentation;
    if (has("wordprocessing") || has("msword") || has("opendocument.text") || mime == "application/rtf" ||
        mime == "application/epub+zip")
        return IconKind::Document;
    // This comes after the document checks, which keeps zip-based office and book formats from
    // landing here.
    if (has("zip") || has("tar") || has("compressed") || has("x-xz") || has("bzip") || has("zstd") || has("rar") ||
        has("lzip") || has("lzma") || has("package") || has("cd-image") || has("disk-image"))
        return IconKind::Archive;
    // This comes before the code check, so "text/x-shellscript" is shown as Executable, not Code.
    if (has("shellscript") || has("msdownload") || has("appimage") || has("x-msi"))
        return IconKind::Executable;
    if (mime.starts_with("text/x-") || mime == "text/rust" || mime == "text/javascript" || mime == "application/json" ||
        mime == "application/xml" || mime == "text/html" || mime == "text/css" || has("x-python") || has("x-php") ||
        has("x-ruby") || has("x-perl") || mime == "application/sql" || mime == "application/yaml" ||
        mime == "application/toml" || mime == "application/wasm")
        return IconKind::Code;
    // Any text type none of the checks above claimed.
    if (mime.starts_with("text/"))
        return IconKind::Text;
    return IconKind::File;
}

namespace {

// The fixed shades of the file families: {glyph, page edge}.
IconColors file_colors(IconKind kind)
{
    // The two shades are the same for every kind except Archive, whose page edge is lighter than
    // its glyph. Kinds without a case here (File, Text, Folder) get grey. Folders normally take
    // their colours from the theme through colors_for instead.
    switch (kind) {
    case IconKind::Document: return {Color::rgb(0x3d7be0), Color::rgb(0x3d7be0)};
    case IconKind::Spreadsheet: return {Color::rgb(0x2e9a5a), Color::rgb(0x2e9a5a)};
    case IconKind::Presentation: return {Color::rgb(0xe07b2e), Color::rgb(0xe07b2e)};
    case IconKind::Pdf: return {Color::rgb(0xd64545), Color::rgb(0xd64545)};
    case IconKind::Image: return {Color::rgb(0x8e5bd6), Color::rgb(0x8e5bd6)};
    case IconKind::Audio: return {Color::rgb(0xd6458e), Color::rgb(0xd6458e)};
    case IconKind::Video: return {Color::rgb(0x6b4fd6), Color::rgb(0x6b4fd6)};
    case IconKind::Archive: return {Color::rgb(0x8a6a2a), Color::rgb(0xb08a3c)};
    case IconKind::Code: return {Color::rgb(0x4a5a6e), Color::rgb(0x4a5a6e)};
    case IconKind::Executable: return {Color::rgb(0x4a5a6e), Color::rgb(0x4a5a6e)};
    case IconKind::Font: return {Color::rgb(0x5a6270), Color::rgb(0x5a6270)};
    default: return {Color::rgb(0x9aa3ad), Color::rgb(0x9aa3ad)};
    }
}

// The unit u is a sixteenth of the box width, so a 32-pixel box gives u = 2 and a tab 12 by 6 at
// (2, 6). The front face, in the main colour, covers the lower part of the accent-coloured back
// and leaves its top strip and the tab showing. A faint white line near the front's top edge is
// never thinner than 0.5.
void draw_folder(Scene& scene, Rect b, IconColors colors)
{
    float u = b.width / 16;
    Rect tab{b.x + 1 * u, b.y + 3 * u, 6 * u, 3 * u};
    Rect back{b.x + 1 * u, b.y + 4 * u, 14 * u, 10 * u};
    Rect front{b.x + 1 * u, b.y + 5.5f * u, 14 * u, 8.5f * u};
    scene.fill_rect(tab, colors.accent, 1 * u);
    scene.fill_rect(back, colors.accent, 1.2f * u);
    scene.fill_rect(front, colors.main, 1.2f * u);
    scene.line({front.x + 1 * u, front.y + 0.6f * u}, {front.right() - 1 * u, front.y + 0.6f * u},
               Color::rgb(0xffffff, 90), std::max(0.5f, 0.4f * u));
}

// A page with its top-right corner folded by 3.5 units: at u = 2 it spans x 6 to 26 and y 2 to 30,
// and the fold cuts 7 pixels each way. The outline is at least 0.75 wide, so it stays visible on
// tiny icons.
void draw_page(Scene& scene, Rect b, float u, Color edge)
{
    float l = b.x + 3 * u, t = b.y + 1 * u, r = b.x + 13 * u, bot = b.y + 15 * u, fold = 3.5f * u;
    PathData page;
    page.move_to({l, t}).line_to({r - fold, t}).line_to({r, t + fold}).line_to({r, bot}).line_to({l, bot}).close();
    scene.fill_path(page, Color::rgb(0xffffff));
    scene.stroke_path(page, edge, std::max(0.75f, 0.45f * u));
    PathData corner;
    corner.move_to({r - fold, t}).line_to({r - fold, t + fold}).line_to({r, t + fold}).close();
    // The fold triangle is the edge colour made more transparent, drawn over the white page.
    scene.fill_path(corner, edge.with_alpha(110));
}

// Glyphs are centred at (8, 10) units, below the page's folded corner. Their stroke width is at
// least 0.75. Kinds without a case (File, Folder) leave the page blank.
void draw_glyph(Scene& scene, IconKind kind, Rect b, float u, Color color)
{
    float cx = b.x + 8 * u, cy = b.y + 10 * u;
    float w = std::max(0.75f, 0.9f * u);
    switch (kind) {
    case IconKind::Text:
    case IconKind::Document:
        // Four lines of text 2 units apart; the last one ends at 9 units instead of 11, like the
        // short last line of a paragraph.
        for (int i = 0; i < 4; ++i)
            scene.line({b.x + 5 * u, b.y + (6.5f + 2 * i) * u}, {b.x + (i == 3 ? 9 : 11) * u, b.y + (6.5f + 2 * i) * u},
                       color, w);
        break;
    case IconKind::Spreadsheet:
        scene.stroke_rect({b.x + 5 * u, b.y + 6 * u, 6 * u, 7 * u}, color, w);
        scene.line({b.x + 8 * u, b.y + 6 * u}, {b.x + 8 * u, b.y + 13 * u}, color, w);
        scene.line({b.x + 5 * u, b.y + 9.5f * u}, {b.x + 11 * u, b.y + 9.5f * u}, color, w);
        break;
    case IconKind::Presentation:
        scene.fill_rect({b.x + 5 * u, b.y + 7 * u, 6 * u, 4.5f * u}, color, 0.5f * u);
        break;
    case IconKind::Pdf:
        scene.fill_rect({b.x + 4.5f * u, b.y + 9 * u, 7 * u, 3.5f * u}, color, 0.6f * u);
        break;
    case IconKind::Image: {
        PathData hill;
        hill.move_to({b.x + 4.5f * u, b.y + 13 * u})
            .line_to({b.x + 7.5f * u, b.y + 8.5f * u})
            .line_to({b.x + 9.5f * u, b.y + 11 * u})
            .line_to({b.x + 10.5f * u, b.y + 10 * u})
            .line_to({b.x + 11.5f * u, b.y + 13 * u})
            .close();
        scene.fill_path(hill, color);
        scene.fill_rect({b.x + 9.5f * u, b.y + 5.5f * u, 2 * u, 2 * u}, color.with_alpha(170), u);
        break;
    }
    case IconKind::Audio: {
        scene.fill_rect({cx - 2.6f * u, cy + 1 * u, 2.4f * u, 2 * u}, color, u);
        scene.line({cx - 0.3f * u, cy + 2 * u}, {cx - 0.3f * u, cy - 3.5f * u}, color, w);
        scene.line({cx - 0.3f * u, cy - 3.5f * u}, {cx + 2.5f * u, cy - 2.5f * u}, color, w);
        break;
    }
    case IconKind::Video: {
        PathData play;
        play.move_to({cx - 2 * u, cy - 3 * u}).line_to({cx + 3 * u, cy}).line_to({cx - 2 * u, cy + 3 * u}).close();
        scene.fill_path(play, color);
        break;
    }
    case IconKind::Archive:
        // A zipper: five 1-unit squares that alternate between x = 7 and x = 8 units, stepping
        // down 1.6 units from y = 2, above a rounded pull tab at y = 10.
        for (int i = 0; i < 5; ++i)
            scene.fill_rect({b.x + (i % 2 ? 8 : 7) * u, b.y + (2 + 1.6f * i) * u, 1 * u, 1 * u}, color);
        scene.stroke_rect({b.x + 6.5f * u, b.y + 10 * u, 3 * u, 3 * u}, color, w, 0.5f * u);
        break;
    case IconKind::Code: {
        PathData left, right;
        left.move_to({cx - 1.5f * u, cy - 2.5f * u}).line_to({cx - 3.5f * u, cy}).line_to({cx - 1.5f * u, cy + 2.5f * u});
        right.move_to({cx + 1.5f * u, cy - 2.5f * u}).line_to({cx + 3.5f * u, cy}).line_to({cx + 1.5f * u, cy + 2.5f * u});
        scene.stroke_path(left, color, w);
        scene.stroke_path(right, color, w);
        break;
    }
    case IconKind::Executable: {
        scene.stroke_rect({cx - 3 * u, cy - 2.5f * u, 6 * u, 5 * u}, color, w, 0.6f * u);
        scene.line({cx - 1.8f * u, cy - 0.8f * u}, {cx - 0.6f * u, cy}, color, w);
        scene.line({cx - 0.6f * u, cy}, {cx - 1.8f * u, cy + 0.8f * u}, color, w);
        break;
    }
    case IconKind::Font: {
        PathData a;
        a.move_to({cx - 3 * u, cy + 3 * u}).line_to({cx, cy - 3.5f * u}).line_to({cx + 3 * u, cy + 3 * u});
        scene.stroke_path(a, color, w);
        scene.line({cx - 1.6f * u, cy + 0.8f * u}, {cx + 1.6f * u, cy + 0.8f * u}, color, w);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Folders follow the theme (body and tab); every other kind uses the fixed family shades.
IconColors colors_for(IconKind kind, const Theme& theme)
{
    if (kind == IconKind::Folder)
        return {theme.folder, theme.folder_tab};
    return file_colors(kind);
}

// Each channel is scaled to 82% using int arithmetic, so 200 becomes 16400 / 100 = 164; 255 * 82 =
// 20910 cannot overflow. Alpha is kept as it is.
IconColors tinted(Color color)
{
    // The second shade is the colour a little darker, as the theme's folder tab is to its body.
    auto darker = [](std::uint8_t v) { return std::uint8_t(v * 82 / 100); };
    return {color, Color{darker(color.r), darker(color.g), darker(color.b), color.a}};
}

void draw(Scene& scene, IconKind kind, Rect box, IconColors colors)
{
    // The enumerator's value is the icon number the scene receives, so reordering IconKind changes
    // which number each kind sends.
    scene.icon(std::uint16_t(kind), box, colors.main, colors.accent);
}

void draw(Scene& scene, IconKind kind, Rect box, const Theme& theme) { draw(scene, kind, box, colors_for(kind, theme)); }

void draw(Scene& scene, IconKind kind, Rect box, Color color) { draw(scene, kind, box, tinted(color)); }

// The drawing is fitted to the largest centred square: a 40 by 24 box gives side 24, shifted 8 to
// the right. Folders use both colours as given. Other kinds draw the page edge from the accent at
// alpha 150 and the glyph in the main colour.
void draw_paths(Scene& scene, IconKind kind, Rect box, IconColors colors)
{
    float side = std::min(box.width, box.height);
    Rect b{box.x + (box.width - side) / 2, box.y + (box.height - side) / 2, side, side};
    if (kind == IconKind::Folder) {
        draw_folder(scene, b, colors);
        return;
    }
    float u = side / 16;
    draw_page(scene, b, u, colors.accent.with_alpha(150));
    draw_glyph(scene, kind, b, u, colors.main);
}

} // namespace vask_ui::icons
