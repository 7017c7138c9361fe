#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/rgba_image.hpp"
#include "platform/thumbnail/image_codec.hpp"
#include "platform/thumbnail/thumbnailers.hpp"

namespace thumbnail {

namespace category {
// The families of files that get their own placeholder colour, in a fixed order (positions 0-12).
enum class Category : std::uint8_t {
    Image, Video, Audio, Pdf, Document, Spreadsheet, Presentation, Archive, Code, Text, Font, Executable, Other,
};
inline constexpr std::size_t kCount = 13;
Category category_for_path(const std::filesystem::path& path);
inline std::size_t position(Category c) { return std::size_t(c); }
} // namespace category
using category::Category;

// What a preview is known by. Equal content shares one key (and one preview) across paths; a
// file without a content hash is known by its path, modification time and size. Every key
// carries the service's value (`ThumbnailService::key_value`) so previews made by another
// version or at another size never match.
class ThumbKey {
public:
    static ThumbKey of_content_hash(const std::array<std::uint8_t, 32>& hash, std::uint32_t value);
    static ThumbKey of_path_meta(const std::filesystem::path& path, std::uint64_t mtime_ms, std::uint64_t size,
                                 std::uint32_t value);

    bool is_content_hash() const { return m_content; }
    // The content hash, or a digest of the path, time and size.
    const std::array<std::uint8_t, 32>& digest() const { return m_digest; }
    std::uint32_t value() const { return m_value; }
    std::uint64_t mtime_ms() const { return m_mtime_ms; }
    std::uint64_t size() const { return m_size; }

    friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
    struct Hash {
        std::size_t operator()(const ThumbKey& key) const;
    };

private:
    std::array<std::uint8_t, 32> m_digest{};
    std::uint32_t m_value = 0;
    bool m_content = false;
    std::uint64_t m_mtime_ms = 0;
    std::uint64_t m_size = 0;
};

enum class ThumbStatus { Pending, Ready, Failed };
// The state of one preview; `image` is set when ready.
struct ThumbState {
    ThumbStatus status = ThumbStatus::Pending;
    vask_base::RgbaImage image;
};

// The in-memory cache: at most `max_previews` ready previews (least recently requested dropped
// first), and at most `max_slots` keys known in all (pending, ready and failed together).
struct MemoryCache {
    std::size_t max_previews = 512;
    std::uint32_t max_slots = 4096;
};

struct ServiceOptions {
    unsigned workers = 0;  // 0: one per core, at most 4
    // The desktop's shared cache; unset: FreedesktopCache::default_root().
    std::optional<std::filesystem::path> freedesktop_root;
    // How long a thumbnailer, or a helper decoding one file, may take before it is killed.
    std::chrono::milliseconds thumbnailer_time_limit{10'000};
    // Unset: the thumbnailers installed under the XDG data folders, loaded when first needed.
    std::optional<std::vector<Thumbnailer>> thumbnailers;
    DecodeLimits limits;
    // The program files are decoded in (vask-preview-helper). Unset: $VASK_PREVIEW_HELPER, else
    // the one next to the running program, in the build tree, or installed, the first found.
    std::optional<std::filesystem::path> helper;
    // The address space a helper may use while decoding (0: no bound). Sanitized builds, whose
    // shadow memory takes terabytes of address space, run without it.
    std::uint64_t memory_limit = std::uint64_t(1) << 30;
};

// Makes previews on its own workers and keeps them in memory and on disk. The UI thread only
// asks for states, which never blocks on decoding. Files are decoded, and the desktop's
// thumbnailers run, in helper processes (one per worker, vask-preview-helper), killed past the
// time limit; only previews the service cached itself are read in this process. Destroying the
// service never waits for a preview: the helpers at work are killed.
class ThumbnailService {
public:
    using AttributeReader = std::function<std::optional<std::vector<std::byte>>()>;

    // Creates the service with its cache folder (created with its parents) and the longest edge
    // of its previews.
    static vask_base::Result<std::shared_ptr<ThumbnailService>> create(MemoryCache cache,
                                                                        const std::filesystem::path& folder,
                                                                        std::uint32_t size, ServiceOptions options = {});
    ~ThumbnailService();
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    // The value every key carries.
    std::uint32_t key_value() const;
    std::uint32_t size() const;
    const std::filesystem::path& folder() const;

    // The state of the preview of `path`, queuing its generation when the key is unknown.
    ThumbState request_file(const ThumbKey& key, Category category, const std::filesystem::path& path);
    // The same for a file of a collaborative workspace: the attribute's bytes are the preview when
    // the reader returns some; the file itself is read only when `file` is given.
    ThumbState request_workspace(const ThumbKey& key, Category category, AttributeReader reader,
                                 std::optional<std::filesystem::path> file);

    // Requests not yet finished.
    std::size_t pending() const;
    // Ready previews held in memory now (never more than the cache's `max_previews`).
    std::size_t ready_count() const;
    // How many requests have finished since the service started: a change means a state the UI
    // painted may have changed.
    std::uint64_t finished_count() const;
    // Waits until nothing is pending, or `limit` passes; true when idle.
    bool block_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Starts a new frame of requests: queued work nobody asked for during the previous frame
    // (the view scrolled past it) is dropped before it starts.
    void begin_frame();

    struct Impl;

private:
    explicit ThumbnailService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace thumbnail
