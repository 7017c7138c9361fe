/*
 * Supplies file previews for the file view and paints coloured placeholders where none is ready.
 * make_thumbnail_service builds the shared service with a disk cache folder, and thumb_key_for
 * derives the key each preview is stored under. Thumbnails wraps that service per view:
 * begin_frame is called once per frame before paint_file_item or prefetch, stamping a frame
 * counter and snapshotting the finished count that has_news compares against. Ready previews are
 * turned into toolkit images held in m_images, bounded by kMaxImages and evicting the one painted
 * longest ago.
 */
#include "views/thumbnails.hpp"

#include <algorithm>
#include <array>
#include <spdlog/spdlog.h>
#include <vector>

#include "model/sync_facets.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/image_store.hpp"

namespace file_explorer {

using vask_ui::Color;
using vask_ui::Rect;

namespace {

// Toolkit images kept at once; the same bound as the service's previews in memory.
constexpr std::size_t kMaxImages = 512;

// Maps a fraction to a byte with rounding and clamping: 0.16 gives 40.8 + 0.5, truncated to 41;
// 0.5 gives 128; values outside 0 to 1 pin to 0 or 255.
std::uint8_t channel(float fraction) { return std::uint8_t(std::clamp(fraction, 0.f, 1.f) * 255.f + 0.5f); }

} // namespace

std::shared_ptr<thumbnail::ThumbnailService> make_thumbnail_service(const std::optional<std::filesystem::path>& config_dir,
                                                                    thumbnail::ServiceOptions options)
{
    // Folders are tried in order: the config folder's thumbnails directory first, then a folder
    // under the system temporary directory.
    std::vector<std::filesystem::path> folders;
    if (config_dir)
        folders.push_back(*config_dir / "thumbnails");
    std::error_code ec;
    const auto temporary = std::filesystem::temp_directory_path(ec);
    // When the temporary directory cannot be found, /tmp is used instead.
    folders.push_back((ec ? std::filesystem::path("/tmp") : temporary) / "vask-file-explorer-thumbnails");
    for (const auto& folder : folders) {
        auto service = thumbnail::ThumbnailService::create(thumbnail::MemoryCache{512, 4096}, folder, 256, options);
        if (service)
            return *service;
        // Each failed folder is logged and the next one tried; when every folder fails the caller
        // gets a null service and Thumbnails paints placeholders only.
        spdlog::warn("previews cannot be cached in {}: {}", folder.string(), service.error().text);
    }
    return nullptr;
}

thumbnail::ThumbKey thumb_key_for(const DirectoryEntry& entry, std::uint32_t value)
{
    // A known content hash keys the preview by content alone, so files with equal content share
    // one preview whatever their path.
    if (const auto& hash = entry.sync().content_hash)
        return thumbnail::ThumbKey::of_content_hash(*hash, value);
    std::uint64_t mtime_ms = 0;
    // Missing or pre-epoch times give 0. Example: 5 seconds and 250,000,000 nanoseconds give 5250
    // milliseconds.
    if (entry.modified && entry.modified->seconds >= 0)
        mtime_ms = std::uint64_t(entry.modified->seconds) * 1000 + entry.modified->nanoseconds / 1'000'000;
    return thumbnail::ThumbKey::of_path_meta(entry.path(), mtime_ms, entry.size, value);
}

bool content_on_device(const DirectoryEntry& entry)
{
    const auto& facets = entry.sync();
    // Availability, when reported, decides on its own: only resident content counts as on the
    // device.
    if (facets.availability)
        return std::holds_alternative<Resident>(facets.availability->residency.value);
    // With no availability, a file with no sync state or one in the Local state counts as on the
    // device.
    return !facets.sync_state || *facets.sync_state == SyncState::Local;
}

std::string placeholder_label(std::string_view name)
{
    const auto dot = name.rfind('.');
    // No dot, a leading dot only (as in ".profile") or a trailing dot gives no label.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    const std::string_view extension = name.substr(dot + 1);
    // Checking validity first keeps the lead-byte lengths below from stepping past the end of the
    // extension.
    if (!vask_base::is_valid_utf8(extension))
        return {};
    std::string label;
    std::size_t characters = 0;
    // At most four characters are kept, counted as whole UTF-8 sequences: "photo.jpeg" gives
    // "JPEG", "notes.markdown" gives "MARK" and "a.tar.gz" gives "GZ".
    for (std::size_t i = 0; i < extension.size() && characters < 4;) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(extension[i]);
        if (lead >= 0xf0)
            length = 4;
        else if (lead >= 0xe0)
            length = 3;
        else if (lead >= 0xc0)
            length = 2;
        std::string piece(extension.substr(i, length));
        // Only ASCII lowercase letters are uppercased; other characters are copied as they are.
        if (length == 1 && piece[0] >= 'a' && piece[0] <= 'z')
            piece[0] = char(piece[0] - 32);
        label += piece;
        i += length;
        ++characters;
    }
    return label;
}

Color category_color(thumbnail::Category category)
{
    static constexpr std::array<std::array<float, 3>, thumbnail::category::kCount> kColors = {{
        {0.231f, 0.655f, 0.463f}, {0.545f, 0.361f, 0.965f}, {0.878f, 0.333f, 0.604f}, {0.898f, 0.282f, 0.302f},
        {0.816f, 0.541f, 0.180f}, {0.243f, 0.482f, 0.918f}, {0.184f, 0.639f, 0.420f}, {0.910f, 0.439f, 0.227f},
        {0.690f, 0.482f, 0.243f}, {0.165f, 0.627f, 0.706f}, {0.478f, 0.510f, 0.565f}, {0.486f, 0.424f, 0.941f},
        {0.541f, 0.576f, 0.627f},
    }};
    // The modulo keeps any category position inside the table; colours are fully opaque.
    const auto& c = kColors[thumbnail::category::position(category) % kColors.size()];
    return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
}

void paint_placeholder(vask_ui::Scene& scene, const DirectoryEntry& entry, Rect box, float zoom,
                       const vask_ui::TextRenderer& text)
{
    const Color c = category_color(thumbnail::category::category_for_path(entry.file_name_bytes()));
    const float radius = 8 * zoom;
    // A faint tint of the category colour fills the box, with a half-opaque border in the same
    // colour.
    scene.fill_rect(box, c.with_alpha(channel(0.16f)), radius);
    scene.stroke_rect(box, c.with_alpha(channel(0.5f)), 1, radius);
    const float icon = box.height / 2;
    // The icon is half the box height, centred across and set 14% of the height below the top.
    vask_ui::icons::draw(scene, vask_ui::icons::icon_for(entry.mime_type, false),
                         {box.x + (box.width - icon) / 2, box.y + 0.14f * box.height, icon, icon}, c);
    const std::string label = placeholder_label(entry.file_name_bytes());
    if (label.empty())
        return;
    // Font size is a fifth of the box height clamped to 8 to 13: a 100-pixel box gives 13, a
    // 30-pixel box gives 8.
    const vask_ui::TextStyle style{std::clamp(0.2f * box.height, 8.f, 13.f), vask_ui::FontWeight::Bold};
    const float width = text.width(label, style);
    const float top = box.bottom() - 0.14f * box.height - style.size;
    scene.text(label, {box.x + (box.width - width) / 2, top, width + 1, style.size}, style, c);
}

Thumbnails::Thumbnails(std::shared_ptr<thumbnail::ThumbnailService> service) : m_service(std::move(service)) {}

std::optional<std::size_t> Thumbnails::pending() const
{
    // Without a service there is no queue to report, which differs from a reported zero.
    if (!m_service)
        return std::nullopt;
    return m_service->pending();
}

void Thumbnails::begin_frame()
{
    ++m_frame;
    if (m_service) {
        // The snapshot is taken before the service's own begin_frame, so has_news reports previews
        // finished since this frame started.
        m_seen_finished = m_service->finished_count();
        m_service->begin_frame();
    }
}

bool Thumbnails::has_news() const { return m_service && m_service->finished_count() != m_seen_finished; }

thumbnail::ThumbState Thumbnails::request(const thumbnail::ThumbKey& key, const DirectoryEntry& entry, bool in_workspace)
{
    const auto category = thumbnail::category::category_for_path(entry.file_name_bytes());
    // Callers must hold a non-null service; prefetch and paint_file_item check it first.
    if (!in_workspace)
        return m_service->request_file(key, category, entry.path());
    // Inside a workspace the service's stored preview comes first; the file is read only when its
    // content is on this device, never to fetch it.
    auto path = entry.path();
    // The reader copies the path so it stays usable whenever the service calls it, and turns the
    // stored attribute into bytes, or nothing when it is absent.
    auto reader = [path]() -> std::optional<std::vector<std::byte>> {
        auto value = read_thumbnail_attribute(path.c_str());
        if (!value)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const std::byte*>(value->data());
        return std::vector<std::byte>(bytes, bytes + value->size());
    };
    std::optional<std::filesystem::path> file;
    if (content_on_device(entry))
        file = path;
    return m_service->request_workspace(key, category, std::move(reader), std::move(file));
}

void Thumbnails::prefetch(const DirectoryEntry& entry, bool in_workspace)
{
    // Directories have no preview; the state returned is not needed, the request alone queues the
    // work.
    if (m_service && !entry.is_dir)
        (void)request(thumb_key_for(entry, m_service->key_value()), entry, in_workspace);
}

bool Thumbnails::paint_file_item(vask_ui::Scene& scene, const DirectoryEntry& entry, Rect box, bool grid,
                                 bool in_workspace, float zoom, const vask_ui::Theme& theme,
                                 const vask_ui::TextRenderer& text)
{
    // The bool tells the caller whether this painted the item: false for directories, and in list
    // view whenever no preview is ready.
    if (entry.is_dir)
        return false;
    if (!m_service) {
        if (grid)
            paint_placeholder(scene, entry, box, zoom, text);
        return grid;
    }
    const auto key = thumb_key_for(entry, m_service->key_value());
    const auto state = request(key, entry, in_workspace);
    if (state.status != thumbnail::ThumbStatus::Ready || state.image.is_null()) {
        if (grid)
            paint_placeholder(scene, entry, box, zoom, text);
        return grid;
    }
    auto found = m_images.find(key);
    if (found == m_images.end()) {
        // When the map is full, the image painted in the earliest frame is dropped first, found by
        // a linear scan.
        if (m_images.size() >= kMaxImages) {
            auto oldest = std::min_element(m_images.begin(), m_images.end(), [](const auto& a, const auto& b) {
                return a.second.last_frame < b.second.last_frame;
            });
            m_images.erase(oldest);
        }
        // Each new image gets a fresh toolkit id; the frame stamp is refreshed on every paint so
        // recently painted images survive eviction.
        found = m_images.emplace(key, Image{vask_ui::image_store::next_image_id(), state.image, m_frame}).first;
    }
    found->second.last_frame = m_frame;
    const float radius = (grid ? 8.f : 4.f) * zoom;
    vask_ui::image_store::paint_image_cover(scene, found->second.id, found->second.image, box, radius);
    // The border is grown half a pixel outward with a matching radius so it frames the image
    // instead of covering its edge.
    scene.stroke_rect({box.x - 0.5f, box.y - 0.5f, box.width + 1, box.height + 1}, theme.border, 1, radius + 0.5f);
    return true;
}

} // namespace file_explorer
