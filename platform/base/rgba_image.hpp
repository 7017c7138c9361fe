#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vask_base {

// A decoded picture: straight (not premultiplied) RGBA, 8 bits per channel, rows of width × 4
// bytes without padding. The pixels are shared and never changed once made, so a picture passes
// between threads and layers without copying.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;

    bool is_null() const { return width == 0 || height == 0 || !pixels; }
    std::size_t byte_size() const { return std::size_t(width) * height * 4; }
};

} // namespace vask_base
