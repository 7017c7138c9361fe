#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "model/directory_entry.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

namespace file_explorer {

// The preview service the explorer runs with: "thumbnails" in the configuration folder, else
// "vask-file-explorer-thumbnails" in the temporary folder; none when neither can be made.
std::shared_ptr<thumbnail::ThumbnailService> make_thumbnail_service(const std::optional<std::filesystem::path>& config_dir,
                                                                    thumbnail::ServiceOptions options = {});

// The key of an entry's preview: its content hash when it has one, else its path, time and size.
thumbnail::ThumbKey thumb_key_for(const DirectoryEntry& entry, std::uint32_t value);

// Whether a file of a collaborative workspace has its content on this device.
bool content_on_device(const DirectoryEntry& entry);

// The placeholder label of a name: the first four characters of its extension, ASCII letters
// upper-cased; empty when it has no extension or the extension is not UTF-8.
std::string placeholder_label(std::string_view file_name_bytes);

// The placeholder colour of a category.
vask_ui::Color category_color(thumbnail::Category category);

// The explorer's preview state, kept across rebuilt file views: the service, and the toolkit
// images made from its previews (at most as many as the service keeps in memory).
class Thumbnails {
public:
    explicit Thumbnails(std::shared_ptr<thumbnail::ThumbnailService> service);

    thumbnail::ThumbnailService* service() const { return m_service.get(); }
    // Requests still pending, or none without a service.
    std::optional<std::size_t> pending() const;

    // Starts a frame: work for items no longer painted may be dropped before it starts.
    void begin_frame();
    // A preview finished since the last frame began: the view should be painted again.
    bool has_news() const;

    // Paints one file item's preview, or its placeholder in a grid; false when the caller should
    // draw the icon instead (list rows without a ready preview). `in_workspace` selects the
    // request that reads the service's preview attribute.
    bool paint_file_item(vask_ui::Scene& scene, const DirectoryEntry& entry, vask_ui::Rect box, bool grid,
                         bool in_workspace, float zoom, const vask_ui::Theme& theme, const vask_ui::TextRenderer& text);

    // Asks for an item's preview ahead of it scrolling into view.
    void prefetch(const DirectoryEntry& entry, bool in_workspace);

private:
    thumbnail::ThumbState request(const thumbnail::ThumbKey& key, const DirectoryEntry& entry, bool in_workspace);

    struct Image {
        std::uint64_t id = 0;
        vask_base::RgbaImage image;
        std::uint64_t last_frame = 0;
    };
    std::shared_ptr<thumbnail::ThumbnailService> m_service;
    std::unordered_map<thumbnail::ThumbKey, Image, thumbnail::ThumbKey::Hash> m_images;
    std::uint64_t m_frame = 0;
    std::uint64_t m_seen_finished = 0;
};

// Paints the placeholder card of a file without a preview.
void paint_placeholder(vask_ui::Scene& scene, const DirectoryEntry& entry, vask_ui::Rect box, float zoom,
                       const vask_ui::TextRenderer& text);

} // namespace file_explorer
