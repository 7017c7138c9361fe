// Picture decoding and encoding over Qt's image readers and writers. This folder is the only
// place the preview library touches Qt; paths never reach Qt (file names are bytes), only the
// bytes read from an already opened descriptor.
#include "platform/thumbnail/image_codec.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <exception>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageIOHandler>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"

namespace thumbnail {

using vask_base::ErrorKind;
using vask_base::failure;
using vask_base::Result;

namespace {

constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::unexpected<vask_base::Error> invalid(std::string text)
{
    return failure(std::move(text), ErrorKind::InvalidData);
}

bool starts_with(std::span<const std::byte> bytes, std::span<const unsigned char> prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool is_png(std::span<const std::byte> bytes)
{
    return starts_with(bytes, kPngSignature);
}

bool is_jpeg(std::span<const std::byte> bytes)
{
    static constexpr std::array<unsigned char, 3> kSoi{0xff, 0xd8, 0xff};
    return starts_with(bytes, kSoi);
}

// What the marker segments of a JPEG tell before it is decoded.
struct JpegLayout {
    // libjpeg pads a JPEG that stops early with grey and calls it a warning, so a truncated file
    // would come out as a half-grey picture. A whole JPEG carries its end marker after its first
    // scan: entropy-coded data never holds FF D9 (a data FF is always followed by 00 or a restart
    // marker), and an embedded EXIF preview's own end marker lies before the first scan.
    bool complete = false;
    // A progressive JPEG keeps the coefficients of the whole picture in memory even when it is
    // decoded at a reduced size, so it is bounded like a picture decoded in full.
    bool progressive = false;
};

JpegLayout scan_jpeg(std::span<const std::byte> bytes)
{
    JpegLayout layout;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 2;
    // Walk the marker segments up to the first start of scan.
    while (i + 4 <= n) {
        if (data[i] != 0xff)
            return layout;
        const unsigned char marker = data[i + 1];
        if (marker == 0xff) { // fill byte
            ++i;
            continue;
        }
        const std::size_t length = (std::size_t(data[i + 2]) << 8) | data[i + 3];
        if (length < 2)
            return layout;
        // Start of frame 2, 6, 10 and 14: the progressive processes.
        if (marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce)
            layout.progressive = true;
        i += 2 + length;
        if (marker == 0xda)
            break;
    }
    // Looked for from the end, where a whole file has it, not through megabytes of coded data.
    for (std::size_t end = n; end >= i + 2; --end)
        if (data[end - 2] == 0xff && data[end - 1] == 0xd9) {
            layout.complete = true;
            break;
        }
    return layout;
}

// The size of `width` × `height` with its longer edge at most `max_edge`, never enlarged, never
// below one pixel.
QSize fit(QSize size, std::uint32_t max_edge)
{
    const std::uint64_t w = std::uint64_t(size.width()), h = std::uint64_t(size.height());
    const std::uint64_t longer = std::max(w, h);
    if (longer <= max_edge)
        return size;
    auto scaled = [&](std::uint64_t edge) {
        return int(std::max<std::uint64_t>(1, (edge * max_edge + longer / 2) / longer));
    };
    return {scaled(w), scaled(h)};
}

// Straight RGBA with tightly packed rows, from any QImage.
Result<RgbaImage> to_rgba(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return failure("the picture could not be converted", ErrorKind::Other);
    const auto width = std::uint32_t(image.width()), height = std::uint32_t(image.height());
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    const std::size_t row_bytes = std::size_t(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels->data() + y * row_bytes, image.constScanLine(int(y)), row_bytes);
    return RgbaImage{width, height, std::move(pixels)};
}

// A QImage viewing `image`'s pixels (read-only: Qt copies before any change).
QImage view_of(const RgbaImage& image)
{
    return QImage(image.pixels->data(), int(image.width), int(image.height), qsizetype(image.width) * 4,
                  QImage::Format_RGBA8888);
}

// Qt's allocation limit in whole megabytes, enough for the largest picture decoded in full.
int allocation_limit_mb(const DecodeLimits& limits)
{
    const std::uint64_t bytes = limits.max_full_decode_pixels * 4;
    const std::uint64_t mb = bytes / (1u << 20) + 1;
    return int(std::min<std::uint64_t>(mb, INT_MAX));
}

// Decodes with the reader set up so that the picture's declared size is checked first and the
// pixels come out with their longer edge at most `max_edge`.
Result<QImage> decode_with_qt(std::span<const std::byte> bytes, std::uint32_t max_edge,
                              const DecodeLimits& limits, const char* format)
{
    if (max_edge == 0)
        return failure("a preview needs a size", ErrorKind::InvalidInput);
    if (bytes.empty())
        return invalid("the file is empty");
    if (bytes.size() > limits.max_input_bytes || bytes.size() > std::size_t(INT_MAX))
        return invalid(fmt::format("the picture is larger than {} bytes", limits.max_input_bytes));
    const JpegLayout jpeg = is_jpeg(bytes) ? scan_jpeg(bytes) : JpegLayout{.complete = true};
    if (!jpeg.complete)
        return failure("the JPEG picture ends early", ErrorKind::UnexpectedEof);

    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return failure("the picture could not be read", ErrorKind::Other);
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(allocation_limit_mb(limits));
    reader.setAutoTransform(true);

    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return invalid(
            fmt::format("not a picture this program reads ({})", reader.errorString().toStdString()));
    const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
    if (pixels > limits.max_source_pixels)
        return invalid(fmt::format("the picture declares {}×{} pixels, more than {}", size.width(),
                                   size.height(), limits.max_source_pixels));

    // The target is reckoned on the stored size: the reader scales before it turns the picture
    // upright, and fitting a longer edge is the same either way round.
    const QSize target = fit(size, max_edge);
    const bool scaled_decode = target != size && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scaled_decode)
        reader.setScaledSize(target);
    if ((!scaled_decode || jpeg.progressive) && pixels > limits.max_full_decode_pixels)
        return invalid(fmt::format("the picture has {}×{} pixels, more than this format may decode in full",
                                   size.width(), size.height()));

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return invalid(
            fmt::format("the picture could not be decoded ({})", reader.errorString().toStdString()));
    // The reader may have turned the picture upright; fit what came out.
    const QSize upright = fit(image.size(), max_edge);
    if (upright != image.size()) {
        QImage scaled = image.scaled(upright, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const auto& key : image.textKeys())
            scaled.setText(key, image.text(key));
        image = std::move(scaled);
    }
    return image;
}

// A PNG chunk: length, type, data and the CRC of type and data.
std::uint32_t crc32_of(std::string_view type, std::string_view data)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::string_view part : {type, data})
        for (unsigned char b : part)
            c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void append_be32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xff));
}

void append_chunk(std::string& out, std::string_view type, std::string_view data)
{
    append_be32(out, std::uint32_t(data.size()));
    out.append(type);
    out.append(data);
    append_be32(out, crc32_of(type, data));
}

// A tEXt chunk when the value is ASCII, else an uncompressed iTXt chunk holding UTF-8. Keywords
// are 1 to 79 printable Latin-1 characters.
Result<std::string> text_chunk(const std::pair<std::string, std::string>& entry)
{
    const auto& [key, value] = entry;
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ')
        return failure(fmt::format("\"{}\" cannot name a PNG text", key), ErrorKind::InvalidInput);
    for (unsigned char c : key)
        if (c < 0x20 || c > 0x7e)
            return failure(fmt::format("\"{}\" cannot name a PNG text", key), ErrorKind::InvalidInput);
    if (value.find('\0') != std::string::npos)
        return failure("a PNG text cannot hold a NUL byte", ErrorKind::InvalidInput);
    const bool ascii =
        std::all_of(value.begin(), value.end(), [](char c) { return (unsigned char)c < 0x80; });
    std::string chunk;
    if (ascii) {
        append_chunk(chunk, "tEXt", key + '\0' + value);
    } else {
        // keyword, NUL, compression flag 0, method 0, empty language tag, NUL, empty translated
        // keyword, NUL, text
        std::string data = key;
        data.append(std::string_view("\0\0\0\0\0", 5));
        data.append(value);
        append_chunk(chunk, "iTXt", data);
    }
    return chunk;
}

Result<std::string> write_with_qt(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return failure("the picture could not be written", ErrorKind::Other);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return failure(
            fmt::format("the picture could not be encoded ({})", writer.errorString().toStdString()));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string to_std(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

} // namespace

std::optional<std::string> PngText::value(std::string_view key) const
{
    for (const auto& [k, v] : text)
        if (k == key)
            return v;
    return std::nullopt;
}

Result<RgbaImage> decode_image_file(const std::filesystem::path& path, std::uint32_t max_edge,
                                    const DecodeLimits& limits)
{
    // Never a link; a FIFO opens at once without a writer and is then refused as not regular.
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_valid())
        return vask_base::last_os_failure();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return vask_base::last_os_failure();
    if (!S_ISREG(st.st_mode))
        return failure("not a regular file", ErrorKind::InvalidInput);
    if (std::uint64_t(st.st_size) > limits.max_input_bytes)
        return invalid(fmt::format("the file is larger than {} bytes", limits.max_input_bytes));
    auto bytes = vask_base::read_all(fd.get(), std::size_t(limits.max_input_bytes));
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode_image_bytes(std::as_bytes(std::span(*bytes)), max_edge, limits);
}

Result<RgbaImage> decode_image_bytes(std::span<const std::byte> bytes, std::uint32_t max_edge,
                                     const DecodeLimits& limits)
{
    try {
        auto decoded = decode_with_qt(bytes, max_edge, limits, nullptr);
        if (!decoded)
            return std::unexpected(decoded.error());
        return to_rgba(*decoded);
    } catch (const std::exception& e) {
        spdlog::warn("picture decoding failed: {}", e.what());
        return failure(fmt::format("the picture could not be decoded ({})", e.what()));
    }
}

Result<PngText> decode_png_with_text(std::span<const std::byte> bytes, std::uint32_t max_edge,
                                     const DecodeLimits& limits)
{
    if (!is_png(bytes))
        return invalid("not a PNG picture");
    try {
        auto decoded = decode_with_qt(bytes, max_edge, limits, "png");
        if (!decoded)
            return std::unexpected(decoded.error());
        auto image = to_rgba(*decoded);
        if (!image)
            return std::unexpected(image.error());
        PngText out{.image = std::move(*image)};
        // The decoded picture carries every text chunk, those after the pixels included.
        for (const QString& key : decoded->textKeys())
            out.text.emplace_back(to_std(key), to_std(decoded->text(key)));
        return out;
    } catch (const std::exception& e) {
        spdlog::warn("PNG decoding failed: {}", e.what());
        return failure(fmt::format("the picture could not be decoded ({})", e.what()));
    }
}

Result<std::string> encode_png(const RgbaImage& image,
                               std::span<const std::pair<std::string, std::string>> text)
{
    if (image.is_null() || image.pixels->size() < image.byte_size())
        return failure("there is no picture to encode", ErrorKind::InvalidInput);
    try {
        // Always 8-bit RGBA, as the shared thumbnail cache requires of its PNGs. Qt turns a PNG
        // quality q into zlib level (100 - q) * 9 / 91: 80 is level 1, several times faster than
        // the default level 6 for previews only a few percent larger, and previews are written
        // once while the user waits for them.
        auto png = write_with_qt(view_of(image), "png", 80);
        if (!png)
            return png;
        // Qt's writer orders its texts by key; the chunks are placed by hand, in the order given,
        // right after the header chunk (8 bytes of signature, then IHDR: 4 + 4 + 13 + 4).
        constexpr std::size_t kAfterHeader = 8 + 25;
        if (png->size() < kAfterHeader)
            return failure("the PNG writer gave too little");
        std::string chunks;
        for (const auto& entry : text) {
            auto chunk = text_chunk(entry);
            if (!chunk)
                return std::unexpected(chunk.error());
            chunks += *chunk;
        }
        png->insert(kAfterHeader, chunks);
        return png;
    } catch (const std::exception& e) {
        return failure(fmt::format("the picture could not be encoded ({})", e.what()));
    }
}

Result<std::string> encode_jpeg(const RgbaImage& image, int quality)
{
    if (image.is_null() || image.pixels->size() < image.byte_size())
        return failure("there is no picture to encode", ErrorKind::InvalidInput);
    try {
        return write_with_qt(view_of(image).convertToFormat(QImage::Format_RGB888), "jpeg",
                             std::clamp(quality, 0, 100));
    } catch (const std::exception& e) {
        return failure(fmt::format("the picture could not be encoded ({})", e.what()));
    }
}

RgbaImage scale_to_fit(const RgbaImage& image, std::uint32_t max_edge)
{
    if (image.is_null() || image.pixels->size() < image.byte_size() || max_edge == 0)
        return image;
    const QSize target = fit(QSize(int(image.width), int(image.height)), max_edge);
    if (target == QSize(int(image.width), int(image.height)))
        return image;
    try {
        auto scaled = to_rgba(view_of(image).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return scaled ? *scaled : image;
    } catch (const std::exception& e) {
        spdlog::warn("scaling a picture failed: {}", e.what());
        return image;
    }
}

} // namespace thumbnail
