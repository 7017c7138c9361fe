#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/base/rgba_image.hpp"

namespace thumbnail {

using vask_base::RgbaImage;

// Bounds every decode keeps to, whatever the file claims.
struct DecodeLimits {
    // Largest source a picture may declare (width × height); larger ones fail without decoding.
    std::uint64_t max_source_pixels = 100'000'000;
    // Largest source decoded in full when its format cannot decode at a reduced size.
    std::uint64_t max_full_decode_pixels = 40'000'000;
    // Largest file or member read into memory.
    std::uint64_t max_input_bytes = 256ull << 20;
};

// Decodes the picture in a regular file (never a link, FIFO or device) so that its longer edge is
// at most `max_edge` (never enlarged), EXIF orientation applied. Formats that can decode at a
// reduced size (JPEG) do so instead of decoding in full and scaling.
vask_base::Result<RgbaImage> decode_image_file(const std::filesystem::path& path, std::uint32_t max_edge,
                                               const DecodeLimits& limits = {});

// The same for a picture held in memory (an attribute's bytes, an archive member).
vask_base::Result<RgbaImage> decode_image_bytes(std::span<const std::byte> bytes, std::uint32_t max_edge,
                                                const DecodeLimits& limits = {});

// A PNG with text chunks, as the freedesktop thumbnail cache stores them.
struct PngText {
    RgbaImage image;
    std::vector<std::pair<std::string, std::string>> text;
    std::optional<std::string> value(std::string_view key) const;
};

// Reads a PNG and its text chunks ("Thumb::URI", "Thumb::MTime", ...), scaled as decode does.
vask_base::Result<PngText> decode_png_with_text(std::span<const std::byte> bytes, std::uint32_t max_edge,
                                                const DecodeLimits& limits = {});

// Encodes a picture as PNG with the given text chunks (in this order).
vask_base::Result<std::string> encode_png(const RgbaImage& image,
                                          std::span<const std::pair<std::string, std::string>> text = {});

// Encodes a picture as JPEG (demonstration data and benchmarks).
vask_base::Result<std::string> encode_jpeg(const RgbaImage& image, int quality = 85);

// Scales a picture so its longer edge is at most `max_edge`, smoothly; smaller pictures are kept.
RgbaImage scale_to_fit(const RgbaImage& image, std::uint32_t max_edge);

} // namespace thumbnail
