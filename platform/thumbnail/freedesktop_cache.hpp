#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/thumbnail/image_codec.hpp"

namespace thumbnail {

// The sizes of the freedesktop thumbnail cache, by folder.
enum class CacheFlavor { Normal, Large, XLarge, XXLarge };
std::uint32_t flavor_edge(CacheFlavor flavor);       // 128, 256, 512, 1024
std::string_view flavor_folder(CacheFlavor flavor);  // "normal", "large", "x-large", "xx-large"
// The smallest flavor whose edge is at least `edge` (XXLarge for anything larger).
CacheFlavor flavor_for_edge(std::uint32_t edge);

// What the cache knows about one file.
enum class CacheLookup { Miss, Hit, Failed };
struct CacheAnswer {
    CacheLookup kind = CacheLookup::Miss;
    RgbaImage image;  // when a hit, scaled to the asked edge
};

// The shared thumbnail cache of the desktop ($XDG_CACHE_HOME/thumbnails) as the Thumbnail
// Managing Standard lays it out: files named by the MD5 of the file's URI, PNGs carrying
// "Thumb::URI" and "Thumb::MTime" that must match the file, failures under "fail/APP/".
class FreedesktopCache {
public:
    // `root` is the "thumbnails" folder; `app` names our folder under "fail/".
    FreedesktopCache(std::filesystem::path root, std::string app);

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static std::filesystem::path default_root();
    // Lower-case hexadecimal MD5 of the URI, plus ".png".
    static std::string file_name_for_uri(std::string_view uri);

    // Looks for a preview of `file` (URI and modification time in whole seconds must match) in
    // `flavor`'s folder, then in the larger ones, and for a recorded failure of this program.
    CacheAnswer lookup(const std::filesystem::path& file, std::int64_t mtime_seconds, CacheFlavor flavor,
                       std::uint32_t edge) const;

    // Stores a preview for `file`: a PNG with Thumb::URI, Thumb::MTime, Thumb::Size and Software,
    // written to a unique temporary name in the folder and renamed into place, mode 0600, folders
    // 0700.
    vask_base::Status store(const std::filesystem::path& file, std::int64_t mtime_seconds, std::uint64_t size,
                            CacheFlavor flavor, const RgbaImage& image) const;

    // Records that `file` cannot be previewed by this program until it changes.
    vask_base::Status store_failure(const std::filesystem::path& file, std::int64_t mtime_seconds) const;

    const std::filesystem::path& root() const { return m_root; }

private:
    vask_base::Result<std::string> cacheable_uri(const std::filesystem::path& file) const;

    std::filesystem::path m_root;
    std::string m_app;
};

} // namespace thumbnail
