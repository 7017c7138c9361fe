#pragma once

// Small helpers the preview tests share: a temporary folder, pictures made in memory, and the
// pieces of hand-made PNG files.

#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rgba_image.hpp"

namespace thumbnail_test {

// A fresh folder under the system's temporary folder, removed with everything in it when dropped.
class TempDir {
  public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "thumbnail-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Creates a file (and its parents) holding `content`; returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const
    {
        auto path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
        return path;
    }

  private:
    std::filesystem::path m_path;
};

inline std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text));
}

// A picture whose colour runs from red at the left to blue at the right, so that scaling keeps
// something to look at.
inline vask_base::RgbaImage gradient(std::uint32_t width, std::uint32_t height)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = pixels->data() + (std::size_t(y) * width + x) * 4;
            p[0] = std::uint8_t(255 - x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(x * 255 / width);
            p[3] = 255;
        }
    return {width, height, std::move(pixels)};
}

// A picture of one colour.
inline vask_base::RgbaImage solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels->size(); i += 4)
        std::copy(rgba.begin(), rgba.end(), pixels->begin() + std::ptrdiff_t(i));
    return {width, height, std::move(pixels)};
}

// The red, green, blue and alpha of one pixel.
inline std::array<std::uint8_t, 4> pixel(const vask_base::RgbaImage& image, std::uint32_t x, std::uint32_t y)
{
    const auto* p = image.pixels->data() + (std::size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

inline std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

inline std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

// One PNG chunk with its length and CRC.
inline std::string png_chunk(std::string_view type, std::string_view data)
{
    std::string body = std::string(type) + std::string(data);
    return be32(std::uint32_t(data.size())) + body + be32(crc32(body));
}

// A zlib stream holding `data` in one stored (uncompressed) block.
inline std::string zlib_stored(std::string_view data)
{
    std::string out = "\x78\x01";
    out.push_back('\x01'); // final block, stored
    const auto n = std::uint16_t(data.size());
    out.push_back(char(n & 0xff));
    out.push_back(char(n >> 8));
    out.push_back(char(~n & 0xff));
    out.push_back(char((~n >> 8) & 0xff));
    out.append(data);
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + be32((b << 16) | a);
}

// A grey PNG that declares `width` × `height` but carries only a few bytes of pixels.
inline std::string png_declaring(std::uint32_t width, std::uint32_t height)
{
    std::string ihdr = be32(width) + be32(height);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5); // 8 bits, grey, deflate, no filter, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", zlib_stored(std::string(64, '\0'))) + png_chunk("IEND", "");
}

} // namespace thumbnail_test
