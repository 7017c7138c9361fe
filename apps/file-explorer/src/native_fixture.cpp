// Demonstration folders for the screenshot scenarios, built in the temporary folder. These are
// developer facilities: a folder that cannot be written stops the process with the step named.
#include "native_fixture.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sys/xattr.h>

#include "files_app/file_explorer_widget.hpp"
#include "fileops/archive.hpp"
#include "platform/base/uuid.hpp"
#include "platform/thumbnail/image_codec.hpp"
#include "platform/ui/diag.hpp"

#include <fmt/format.h>

namespace file_explorer {

namespace {

// Writes `content` to `path`, creating its folders; stops the process when it cannot.
void write_demo_file(const std::filesystem::path& path, std::string_view content, std::string_view step)
{
    // A failure to create the folders is not reported here; it shows up as the stream failing,
    // which the one check after writing catches along with open and write errors.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path);
    out << content;
    if (!out)
        vask_ui::diag::fatal(std::string(step) + ": cannot write " + path.string());
}

// A fresh, empty folder `name` in the temporary folder.
std::filesystem::path fresh_demo_folder(std::string_view name)
{
    // Leftovers from an earlier run are removed first, so each scenario starts from the same
    // contents. The creation sets the error code anew, so only a failed creation stops the
    // process.
    const auto folder = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec)
        vask_ui::diag::fatal(std::string(name) + ": " + ec.message());
    return folder;
}

} // namespace

std::filesystem::path build_archive_demo()
{
    const auto tmp = std::filesystem::temp_directory_path();
    const auto source = fresh_demo_folder("vask-files-archive-demo");
    const auto archive = tmp / "vask-files-archive-demo.zip";
    std::error_code ec;
    // An archive from an earlier run is removed beforehand; its absence is no reason to stop.
    std::filesystem::remove(archive, ec);
    const std::pair<const char*, const char*> files[] = {
        {"Photos/Coast/IMG_2048.jpg", "jpeg"}, {"Photos/Coast/IMG_2051.jpg", "jpeg"},
        {"Documents/Itinerary.pdf", "%PDF-1.4"}, {"Documents/Packing list.txt", "passport, charger"},
        {"Read me.txt", "A trip archive"},
    };
    for (const auto& [name, content] : files)
        write_demo_file(source / name, content, "archive demo");
    // Only the two folders and the loose text file are passed, so the archive holds them at its
    // top level rather than the source folder itself.
    auto created = compress_to_zip({source / "Photos", source / "Documents", source / "Read me.txt"}, tmp);
    if (!created)
        vask_ui::diag::fatal("archive demo: " + created.error().text);
    // The archive gets a fixed name the scenario can find; the source folder is deleted only
    // afterwards.
    std::filesystem::rename(*created, archive, ec);
    if (ec)
        vask_ui::diag::fatal("archive demo: " + ec.message());
    std::filesystem::remove_all(source, ec);
    return archive;
}


std::filesystem::path build_drag_demo()
{
    const auto folder = fresh_demo_folder("vask-files-drag-demo");
    const std::pair<const char*, const char*> files[] = {
        {"Design/logo.svg", "<svg/>"},        {"Development/main.cpp", "int main() {}"},
        {"Music/playlist.m3u", "#EXTM3U"},    {"Photos/beach.jpg", "jpeg"},
        {"notes.txt", "Remember the milk"},   {"roadmap.md", "# Roadmap"},
        {"budget.csv", "month,amount"},
    };
    for (const auto& [name, content] : files)
        write_demo_file(folder / name, content, "drag demo");
    return folder;
}

std::filesystem::path build_drag_demo_config() { return fresh_demo_folder("vask-files-drag-demo-config"); }

std::filesystem::path build_history_demo()
{
    const auto folder = fresh_demo_folder("vask-files-history-demo");
    const auto file = folder / "Launch brief.md";
    write_demo_file(file, "# Launch brief\n\nCurrent plan\n", "history demo");
    constexpr const char* kRecord = "5f0c7a1e-3b2d-4c8e-9a6f-1d2e3f4a5b6c";
    constexpr const char* kCreated = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";
    constexpr const char* kEdited = "8b9c0d1e-2f3a-4b4c-9d5e-6f7a8b9c0d1e";
    constexpr const char* kWorkspace = "9c0d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
    // Builds a JSON array of 32 single digits from `seed`: element i is (seed·31 + i·7) mod 10, so
    // seed 1 gives [1,8,5,2,9,...]. It fills the 32-element fields (person, device, hashes) of the
    // version JSON.
    auto key = [](int seed) {
        std::string out = "[";
        for (int i = 0; i < 32; ++i)
            out += (i ? "," : "") + std::to_string((seed * 31 + i * 7) % 10);
        return out + "]";
    };
    // Timestamps count back from the moment of building, so the versions always appear one day
    // (86,400,000 ms) and one hour (3,600,000 ms) old.
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    auto version = [&](const char* id, const char* parents, std::int64_t age_ms, const char* provenance, int hash) {
        return fmt::format(R"({{"id":"{}","record_id":"{}","parents":{},"actor":{{"person":{},"device":{}}},)"
                           R"("timestamp_ms":{},"content_hash":{},"metadata_hash":{},"provenance":"{}"}})",
                           id, kRecord, parents, key(1), key(2), now_ms - age_ms, key(hash), key(5), provenance);
    };
    // The projection lists versions oldest first, the history page newest first.
    const auto created = version(kCreated, "[]", 86'400'000, "Create", 4);
    // The edit names the creation as its only parent and the creation has none. Every version
    // carries kRecord, none lists itself among its parents, and the total of 2 covers the two
    // listed versions, so the projection passes the history reader's checks.
    const auto edited = version(kEdited, fmt::format(R"(["{}"])", kCreated).c_str(), 3'600'000, "Edit", 3);
    const auto versions = fmt::format("[{},{}]", created, edited);
    const auto newest_first = fmt::format("[{},{}]", edited, created);
    const std::string projection = fmt::format(
        R"({{"schema_version":1,"record_id":"{}","total_versions":2,"versions_truncated":false,"heads":["{}"],)"
        R"("versions":{},"conflicts_truncated":false,"conflicts":[]}})",
        kRecord, kEdited, versions);
    // What the service would answer for the history view: the page of both versions and their
    // recorded contents.
    const std::string page = fmt::format(
        R"({{"schema_version":1,"result":{{"Ok":{{"kind":"Page","scope":{{"workspace_id":"{}","mount_lifetime":{},)"
        R"("record_id":"{}","frontier":"{}"}},"versions":{},"total_versions":2,"heads":["{}"],)"
        R"("current_revision":"{}","next_after":null}}}}}})",
        kWorkspace, key(6), kRecord, kEdited, newest_first, kEdited, kEdited);
    // The record-id attribute holds the 16 raw bytes of the UUID, the exact length the record-id
    // reader requires.
    const auto record = *vask_base::Uuid::parse(kRecord);
    const std::pair<std::string, std::string> attributes[] = {
        {"user.vask.record-id", std::string(record.bytes.begin(), record.bytes.end())},
        {"user.vask.history", projection},
        {"user.vask.history-read.page.32", page},
        {std::string("user.vask.history-content.") + kEdited, "# Launch brief\n\nCurrent plan\n"},
        {std::string("user.vask.history-content.") + kCreated, "# Launch brief\n\nFirst outline\n"},
    };
    // lsetxattr acts on the file itself without following a link, and flag 0 creates or replaces.
    // A temporary folder whose file system refuses user attributes stops the process here.
    for (const auto& [name, value] : attributes)
        if (::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            vask_ui::diag::fatal("history demo: cannot set " + name + " on " + file.string());
    return folder;
}

std::filesystem::path build_sync_demo()
{
    const auto folder = fresh_demo_folder("vask-files-sync-demo");
    const std::pair<const char*, const char*> files[] = {
        {"Design brief.md", "local"},      {"meeting-notes.txt", "local"},      {"Q3 budget.ods", "projected"},
        {"architecture.pdf", "projected"}, {"launch-video.mp4", "downloading"}, {"dataset.parquet", "downloading"},
    };
    for (const auto& [name, state] : files) {
        const auto path = folder / name;
        write_demo_file(path, "", "sync demo");
        // The length leaves out the terminating NUL. The sync state reader trims only whitespace,
        // so a stored NUL would leave the word unrecognised.
        if (::lsetxattr(path.c_str(), "user.vask.sync", state, std::char_traits<char>::length(state), 0) != 0)
            vask_ui::diag::fatal("sync demo: cannot write the sync state of " + path.string());
    }
    std::error_code ec;
    // This folder gets no attribute; read_sync_facets reads no sync state for folders.
    std::filesystem::create_directory(folder / "shared-assets", ec);
    if (ec)
        vask_ui::diag::fatal("sync demo: " + ec.message());
    return folder;
}

void show_remote_account_demo(FileExplorerWidget& explorer)
{
    using remote::RemoteKind;
    using remote::RemoteStatus;
    // Two fixed accounts, one ready and one needing sign-in. The listing below goes to the first,
    // whose identifier it repeats.
    explorer.feature<remote::Feature>().use_fixed_accounts({
        {"shot-remote-account", "Personal cloud", "cloud.example.org", RemoteKind::Nextcloud, RemoteStatus::Ready},
        {"shot-team-archive", "Team archive", "dav.example.net", RemoteKind::WebDav, RemoteStatus::SignInRequired},
    });
    const std::string base = "https://cloud.example.org/remote.php/dav/files/ada/";
    auto entry = [&](std::string name, bool folder, std::optional<std::uint64_t> size) {
        // Folder links get a trailing slash and files none; sizes are given only for files.
        return RemoteEntry{name, size, std::nullopt, std::nullopt, base + name + (folder ? "/" : ""), folder};
    };
    RemoteListing listing{{entry("Photos", true, std::nullopt), entry("Invoices", true, std::nullopt),
                           entry("Holiday plan.odt", false, 48213), entry("Reading list.md", false, 1204),
                           entry("Tax return 2025.pdf", false, 391022)}};
    explorer.apply(action::ApplyRemoteResult{"shot-remote-account", std::move(listing), {}});
}

namespace {

// A generated picture: each pixel's colour from `shade` (x and y from 0 to 1).
template <typename Shade>
vask_base::RgbaImage generated_picture(std::uint32_t width, std::uint32_t height, Shade shade)
{
    // The picture takes four bytes per pixel, row after row. The product is taken in size_t so
    // width times height does not wrap in 32 bits; 640×480 takes 1,228,800 bytes.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // x and y run from 0 up to just under 1, as fractions of width and height. Distances
            // in the shades are measured in those fractions, so a circle on a non-square picture
            // comes out as an ellipse.
            const auto [r, g, b] = shade(float(x) / float(width), float(y) / float(height));
            auto* p = pixels->data() + (std::size_t(y) * width + x) * 4;
            // Channels are clamped to 0–1 and truncated when scaled: 1.0 gives 255 and 0.5 gives
            // 127. Alpha is always opaque.
            p[0] = std::uint8_t(std::clamp(r, 0.f, 1.f) * 255);
            p[1] = std::uint8_t(std::clamp(g, 0.f, 1.f) * 255);
            p[2] = std::uint8_t(std::clamp(b, 0.f, 1.f) * 255);
            p[3] = 255;
        }
    return {width, height, std::move(pixels)};
}

struct Rgb {
    float r, g, b;
};
// A linear blend: t 0 gives a, t 1 gives b, and t 0.5 the midpoint of each channel.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Five scenes, told apart at a glance: a sunset, a harbour, a forest path, a bloom, a study.
vask_base::RgbaImage demo_picture(int which, std::uint32_t width, std::uint32_t height)
{
    // Scenes 0 to 3 each have a case; every other value, negatives included, draws the study.
    switch (which) {
    case 0:
        return generated_picture(width, height, [](float x, float y) {
            // t is 1 − y, so the top row is purple and the bottom orange. The sun disc (radius
            // 0.12, down to y 0.74) is drawn next, and the water below 0.68 last, covering the
            // disc's lower part.
            Rgb sky = mix({0.98f, 0.62f, 0.28f}, {0.45f, 0.22f, 0.52f}, 1 - y);
            const float sun = std::hypot(x - 0.5f, y - 0.62f);
            if (sun < 0.12f)
                sky = {1.f, 0.86f, 0.45f};
            if (y > 0.68f)
                sky = mix({0.18f, 0.16f, 0.35f}, {0.08f, 0.08f, 0.2f}, (y - 0.68f) / 0.32f);
            return std::tuple{sky.r, sky.g, sky.b};
        });
    case 1:
        return generated_picture(width, height, [](float x, float y) {
            Rgb c = y < 0.55f ? mix({0.62f, 0.8f, 0.95f}, {0.85f, 0.92f, 0.98f}, y / 0.55f)
                              : mix({0.1f, 0.35f, 0.55f}, {0.05f, 0.2f, 0.35f}, (y - 0.55f) / 0.45f);
            // Within the band from 0.35 to 0.58, x·9 splits the width into nine columns, each
            // coloured over its first 45%, with green rising from left to right.
            if (y > 0.35f && y < 0.58f && std::fmod(x * 9, 1.f) < 0.45f)
                c = {0.85f, 0.3f + 0.3f * x, 0.25f};
            return std::tuple{c.r, c.g, c.b};
        });
    case 2:
        return generated_picture(width, height, [](float x, float y) {
            Rgb c = mix({0.15f, 0.35f, 0.18f}, {0.35f, 0.6f, 0.3f}, y);
            // The path's half-width grows from 0.05 at the top to 0.35 at the bottom.
            if (std::abs(x - 0.5f) < 0.05f + 0.3f * y)
                c = mix({0.55f, 0.45f, 0.3f}, {0.7f, 0.6f, 0.42f}, y);
            return std::tuple{c.r, c.g, c.b};
        });
    case 3:
        return generated_picture(width, height, [](float x, float y) {
            const float d = std::hypot(x - 0.5f, y - 0.5f);
            // The cosine of six times the angle gives six petals whose edge swings between 0.20
            // and 0.36 from the centre, outside the 0.08 centre disc.
            const float petals = 0.28f + 0.08f * std::cos(std::atan2(y - 0.5f, x - 0.5f) * 6);
            Rgb c = d < 0.08f ? Rgb{0.98f, 0.8f, 0.2f} : d < petals ? Rgb{0.9f, 0.4f, 0.6f} : Rgb{0.9f, 0.95f, 0.88f};
            return std::tuple{c.r, c.g, c.b};
        });
    default:
        return generated_picture(width, height, [](float x, float y) {
            Rgb c{0.93f, 0.89f, 0.8f};
            // Later tests override earlier ones: the floor below 0.7 comes first, then a blue
            // rectangle and a white one.
            if (y > 0.7f)
                c = {0.55f, 0.38f, 0.25f};
            if (x > 0.15f && x < 0.45f && y > 0.25f && y < 0.7f)
                c = {0.3f, 0.45f, 0.65f};
            if (x > 0.6f && x < 0.85f && y > 0.15f && y < 0.45f)
                c = {0.95f, 0.95f, 0.98f};
            return std::tuple{c.r, c.g, c.b};
        });
    }
}

void write_picture(const std::filesystem::path& path, const vask_base::RgbaImage& picture, std::string_view step)
{
    // Only .jpg, .jpeg and .JPG are encoded as JPEG; every other extension, .JPEG included, gets
    // PNG.
    const bool jpeg = path.extension() == ".jpg" || path.extension() == ".jpeg" || path.extension() == ".JPG";
    auto bytes = jpeg ? thumbnail::encode_jpeg(picture, 88) : thumbnail::encode_png(picture);
    if (!bytes)
        vask_ui::diag::fatal(std::string(step) + ": cannot encode " + path.string() + ": " + bytes.error().text);
    write_demo_file(path, *bytes, step);
}

// A one-page PDF titled `title` showing it in large type, with its cross-reference table.
std::string one_page_pdf(std::string_view title)
{
    // The stream sets 36-point type at 72,700, then fills a green rectangle below it. Because text
    // ends with a newline, "endstream" follows it directly and /Length is text.size().
    const std::string text = fmt::format("BT /F1 36 Tf 72 700 Td ({}) Tj ET\n0.2 0.5 0.3 rg 72 400 468 220 re f\n", title);
    // Objects are numbered from 1 in this order: catalog 1, pages 2, page 3, content 4, font 5,
    // info 6. The fixed references such as "2 0 R", "5 0 R" and "/Info 6 0 R" depend on that
    // order.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}endstream", text.size(), text),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        fmt::format("<< /Title ({}) >>", title),
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before its header is appended; the first is 9, the
        // length of "%PDF-1.4\n".
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, with free entry 0 heading it. Each
    // entry is exactly 20 bytes, for example "0000000009 00000 n " with its newline.
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (auto offset : offsets)
        pdf += fmt::format("{:010} 00000 n \n", offset);
    // startxref gives the byte position of the "xref" keyword, recorded before the table was
    // appended.
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 6 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

// An EPUB titled `title` whose cover is `cover` (a PNG), zipped from a folder laid out as the
// format asks.
void write_epub(const std::filesystem::path& path, std::string_view title, const vask_base::RgbaImage& cover)
{
    const auto staging = fresh_demo_folder("vask-files-thumbnails-demo-epub");
    // mimetype is written first and passed first to the zip, since the format asks for it as the
    // archive's first entry; container.xml points readers at content.opf.
    write_demo_file(staging / "mimetype", "application/epub+zip", "thumbnails demo");
    write_demo_file(staging / "META-INF/container.xml",
                    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
                    R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)"
                    R"(</rootfiles></container>)",
                    "thumbnails demo");
    // The cover is named both by the cover meta and by the cover-image property, so readers
    // looking for either form find images/cover.png.
    write_demo_file(staging / "OEBPS/content.opf",
                    fmt::format(R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">)"
                                R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>{}</dc:title>)"
                                R"(<dc:identifier id="id">urn:vask:demo:lantern-keeper</dc:identifier><meta name="cover" content="cover"/></metadata>)"
                                R"(<manifest><item id="cover" href="images/cover.png" media-type="image/png" properties="cover-image"/>)"
                                R"(<item id="text" href="text.xhtml" media-type="application/xhtml+xml"/></manifest>)"
                                R"(<spine><itemref idref="text"/></spine></package>)",
                                title),
                    "thumbnails demo");
    write_demo_file(staging / "OEBPS/text.xhtml",
                    fmt::format(R"(<html xmlns="http://www.w3.org/1999/xhtml"><body><h1>{}</h1></body></html>)", title),
                    "thumbnails demo");
    // The .png extension makes write_picture encode PNG, matching the image/png media type
    // declared in the package.
    write_picture(staging / "OEBPS/images/cover.png", cover, "thumbnails demo");
    auto zipped = compress_to_zip({staging / "mimetype", staging / "META-INF", staging / "OEBPS"}, staging);
    if (!zipped)
        vask_ui::diag::fatal("thumbnails demo: cannot zip the EPUB: " + zipped.error().text);
    std::error_code ec;
    // The archive is created inside the staging folder, so it is moved out before that folder is
    // removed.
    std::filesystem::rename(*zipped, path, ec);
    if (ec)
        vask_ui::diag::fatal("thumbnails demo: " + ec.message());
    std::filesystem::remove_all(staging, ec);
}

} // namespace

std::filesystem::path build_thumbnails_demo()
{
    const auto folder = fresh_demo_folder("vask-files-thumbnails-demo");
    std::error_code ec;
    std::filesystem::create_directory(folder / "Camera Roll", ec);
    if (ec)
        vask_ui::diag::fatal("thumbnails demo: " + ec.message());
    struct Picture {
        const char* name;
        std::uint32_t width, height;
    };
    const Picture pictures[] = {{"sunset.png", 640, 480}, {"harbour.jpg", 640, 480}, {"forest-path.png", 480, 640},
                                {"bloom.jpg", 600, 600},  {"study.png", 720, 480}};
    // Picture i is drawn with scene i, so the names follow the scene order, and each extension
    // decides between PNG and JPEG.
    for (int i = 0; i < 5; ++i)
        write_picture(folder / pictures[i].name, demo_picture(i, pictures[i].width, pictures[i].height), "thumbnails demo");
    write_demo_file(folder / "Field guide.pdf", one_page_pdf("Field Guide"), "thumbnails demo");
    // The EPUB cover reuses the sunset scene at portrait size, 400×600.
    write_epub(folder / "The Lantern-Keeper.epub", "The Lantern-Keeper", demo_picture(0, 400, 600));
    const std::pair<const char*, const char*> files[] = {
        {"launch-clip.mp4", "ftypmp42"}, {"release.zip", "PK"}, {"main.rs", "fn main() {}"},
        {"README.md", "# Readme"}, {"theme.mp3", "ID3"}, {"Report.docx", "PK"}, {"Budget.xlsx", "PK"},
        {"config.json", "{}"}, {"Inter.ttf", "true"},
    };
    for (const auto& [name, content] : files)
        write_demo_file(folder / name, content, "thumbnails demo");
    return folder;
}

std::filesystem::path build_thumbnails_fs_demo()
{
    const auto folder = fresh_demo_folder("vask-files-thumbnails-fs-demo");
    const std::pair<const char*, int> items[] = {
        {"Sunset over bay.png", 0}, {"Harbour.jpg", 1}, {"Trail map.pdf", 2}, {"Cover art.png", 3}, {"Studio.jpg", 4},
    };
    for (const auto& [name, which] : items) {
        const auto path = folder / name;
        // Trail map.pdf gets a one-page PDF as its content, yet scene 2 is still drawn for its
        // stored preview.
        if (path.extension() == ".pdf")
            write_demo_file(path, one_page_pdf("Trail Map"), "thumbnails-fs demo");
        else
            write_picture(path, demo_picture(which, 320, 240), "thumbnails-fs demo");
        // The stored preview is small: the attribute shares one block with the item's others.
        auto preview = thumbnail::encode_png(demo_picture(which, 64, 48));
        // The 64×48 PNG is stored in user.vask.thumb, where read_thumbnail_attribute reads it
        // back. When encoding fails, lsetxattr is never called, and either failure stops the
        // process.
        if (!preview || ::lsetxattr(path.c_str(), "user.vask.thumb", preview->data(), preview->size(), 0) != 0)
            vask_ui::diag::fatal("thumbnails-fs demo: cannot store the preview of " + path.string());
    }
    return folder;
}

} // namespace file_explorer
