/*
 * Tests image decoding and encoding: JPEG, PNG and BMP data from a file or from memory is decoded
 * to a picture no larger than a requested edge, EXIF orientation is applied, and PNG text chunks
 * are written and read back in order. DecodeLimits supplies three bounds that are exercised here:
 * input bytes, source pixels, and pixels a format must decode at full size. Test pictures are
 * generated in memory by fixture helpers and encoded with encode_jpeg and encode_png, so no sample
 * files are needed. The last test gives broken and hostile inputs and requires each one to end in
 * an error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/thumbnail/image_codec.hpp"
#include "platform/thumbnail/tests/fixtures.hpp"

namespace thumbnail {
namespace {

using thumbnail_test::bytes_of;
using thumbnail_test::gradient;
using thumbnail_test::pixel;
using thumbnail_test::solid;
using thumbnail_test::TempDir;

// Quality 80. On failure it records a test failure and returns an empty string, so the caller's
// decode fails instead of crashing.
std::string jpeg_of(const RgbaImage& image)
{
    auto jpeg = encode_jpeg(image, 80);
    EXPECT_TRUE(jpeg) << jpeg.error();
    return jpeg ? *jpeg : std::string();
}

// Same as jpeg_of, optionally writing text chunks in the order given.
std::string png_of(const RgbaImage& image, std::span<const std::pair<std::string, std::string>> text = {})
{
    auto png = encode_png(image, text);
    EXPECT_TRUE(png) << png.error();
    return png ? *png : std::string();
}

// The JPEG with an EXIF segment saying how the stored picture is turned, placed right after the
// JFIF segment the writer puts first.
std::string with_exif_orientation(std::string jpeg, std::uint16_t orientation)
{
    // Big-endian TIFF, so the orientation value is written high byte first; the first directory
    // starts right after the 8-byte header.
    std::string tiff = std::string("MM\0\x2a", 4) + thumbnail_test::be32(8);
    tiff += std::string("\x00\x01", 2);                         // one entry
    tiff += std::string("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    // The entry's value field is four bytes; a SHORT fills the first two and the rest is padding.
    tiff += std::string{char(orientation >> 8), char(orientation & 0xff), 0, 0};
    tiff += thumbnail_test::be32(0); // no next directory
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two length bytes but not the marker, hence the +2.
    const auto length = std::uint16_t(body.size() + 2);
    const std::string segment = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + body;
    // By default the segment goes right after the 2-byte start marker; if an APP0 segment follows,
    // it is skipped: for an APP0 length of 16 the insert point is 4 + 16 = 20.
    std::size_t at = 2;
    if (jpeg.compare(2, 2, "\xff\xe0") == 0)
        at = 4 + ((std::size_t((unsigned char)jpeg[4]) << 8) | (unsigned char)jpeg[5]);
    jpeg.insert(at, segment);
    return jpeg;
}

TEST(ImageCodec, LargeJpegDecodesAtReducedSizeWithinTheFullDecodeBound)
{
    TempDir dir;
    // The source is 12 million pixels and the full-decode bound is 1 million, so success shows the
    // JPEG was scaled during decoding: 3000 × 256 / 4000 = 192.
    const auto path = dir.write("big.jpg", jpeg_of(gradient(4000, 3000)));
    // 12 million pixels may not be decoded in full here; JPEG decodes scaled, so it still works.
    const DecodeLimits limits{.max_full_decode_pixels = 1'000'000};
    auto image = decode_image_file(path, 256, limits);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 256u);
    EXPECT_EQ(image->height, 192u);
    ASSERT_EQ(image->pixels->size(), image->byte_size());
    // Red at the left, blue at the right survived.
    EXPECT_GT(pixel(*image, 2, 96)[0], 200);
    EXPECT_GT(pixel(*image, 253, 96)[2], 200);
}

TEST(ImageCodec, ExifOrientationTurnsThePictureUpright)
{
    const std::string jpeg = jpeg_of(gradient(400, 300));
    struct Case {
        std::uint16_t orientation;
        std::uint32_t width, height;
    };
    // Orientations 1 and 3 keep the landscape shape (256 × 192); 6 and 8 include a quarter turn,
    // so width and height swap to 192 × 256.
    for (const Case c : {Case{1, 256, 192}, Case{6, 192, 256}, Case{8, 192, 256}, Case{3, 256, 192}}) {
        auto image = decode_image_bytes(bytes_of(with_exif_orientation(jpeg, c.orientation)), 256);
        ASSERT_TRUE(image) << c.orientation << ": " << image.error();
        EXPECT_EQ(image->width, c.width) << c.orientation;
        EXPECT_EQ(image->height, c.height) << c.orientation;
    }
    // Turned clockwise (6), the red left edge of the stored picture is now at the top.
    auto turned = decode_image_bytes(bytes_of(with_exif_orientation(jpeg, 6)), 256);
    ASSERT_TRUE(turned);
    EXPECT_GT(pixel(*turned, 96, 2)[0], 200);
    EXPECT_GT(pixel(*turned, 96, 253)[2], 200);
}

TEST(ImageCodec, PngIsScaledAndSmallPicturesAreKept)
{
    const std::string big = png_of(gradient(1000, 500));
    // 1000 × 500 at edge 100 keeps the aspect ratio: 100 × 50.
    auto scaled = decode_image_bytes(bytes_of(big), 100);
    ASSERT_TRUE(scaled) << scaled.error();
    EXPECT_EQ(scaled->width, 100u);
    EXPECT_EQ(scaled->height, 50u);

    const std::string small = png_of(solid(20, 10, {10, 20, 30, 128}));
    // A 20 × 10 picture is under the edge of 256 and must come back at its own size, not enlarged.
    auto kept = decode_image_bytes(bytes_of(small), 256);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->width, 20u);
    EXPECT_EQ(kept->height, 10u);
    // Straight alpha: the colour is not multiplied by it.
    const std::array<std::uint8_t, 4> expected{10, 20, 30, 128};
    EXPECT_EQ(pixel(*kept, 5, 5), expected);
}

TEST(ImageCodec, FormatsWithoutScaledDecodingKeepToTheFullDecodeBound)
{
    // Qt's BMP reader cannot decode at a reduced size: a 1200 × 1000 BMP is 1.2 million pixels.
    auto bmp = [] {
        // A 24-bit bottom-up BMP with a 54-byte header; pixel rows are padded to 4 bytes.
        const std::uint32_t w = 1200, h = 1000, row = (w * 3 + 3) / 4 * 4, data = row * h;
        auto le32 = [](std::uint32_t v) {
            return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        };
        // File header: total size, a reserved field, and the pixel data offset, which is 54
        // because no palette follows the header.
        std::string out = "BM" + le32(54 + data) + le32(0) + le32(54);
        out += le32(40) + le32(w) + le32(h) + std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(data) +
               le32(2835) + le32(2835) + le32(0) + le32(0);
        out.append(data, '\x40');
        return out;
    }();
    // 1.2 million pixels exceed a bound of 1 million and are refused, but fit under 2 million; the
    // height then rounds to nearest: 1000 × 128 / 1200 = 106.7, giving 107.
    auto refused = decode_image_bytes(bytes_of(bmp), 128, {.max_full_decode_pixels = 1'000'000});
    EXPECT_FALSE(refused);
    auto decoded = decode_image_bytes(bytes_of(bmp), 128, {.max_full_decode_pixels = 2'000'000});
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, 128u);
    EXPECT_EQ(decoded->height, 107u);
}

TEST(ImageCodec, PngTextChunksRoundTripInOrder)
{
    // The Software value holds non-ASCII UTF-8 bytes that must survive unchanged; the order is
    // checked by where each key appears in the encoded bytes.
    const std::vector<std::pair<std::string, std::string>> text{{"Thumb::URI", "file:///tmp/a%20b.png"},
                                                                {"Thumb::MTime", "1700000000"},
                                                                {"Software", "Files \xc3\xa9"}};
    const std::string png = png_of(solid(300, 200, {1, 2, 3, 255}), text);
    // Written in the order given.
    EXPECT_LT(png.find("Thumb::URI"), png.find("Thumb::MTime"));
    EXPECT_LT(png.find("Thumb::MTime"), png.find("Software"));
    // 300 × 200 read at edge 150 gives 150 × 100; a key that was never written gives nullopt.
    auto read = decode_png_with_text(bytes_of(png), 150);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->image.width, 150u);
    EXPECT_EQ(read->image.height, 100u);
    for (const auto& [key, value] : text)
        EXPECT_EQ(read->value(key), value) << key;
    EXPECT_EQ(read->value("Thumb::Size"), std::nullopt);
    // A JPEG is not taken for a PNG.
    EXPECT_FALSE(decode_png_with_text(bytes_of(jpeg_of(solid(8, 8, {0, 0, 0, 255}))), 64));
}

TEST(ImageCodec, ScaleToFitKeepsTheAspectAndNeverEnlarges)
{
    // 640 × 480 at edge 64 gives 64 × 48. At an edge above the picture's size, the result shares
    // the very same pixel buffer (a pointer comparison), so nothing is copied. 10 × 1000 at edge
    // 100 gives a width of exactly 1.
    const auto image = gradient(640, 480);
    auto scaled = scale_to_fit(image, 64);
    EXPECT_EQ(scaled.width, 64u);
    EXPECT_EQ(scaled.height, 48u);
    EXPECT_EQ(scaled.pixels->size(), scaled.byte_size());
    auto kept = scale_to_fit(image, 1000);
    EXPECT_EQ(kept.pixels, image.pixels);
    auto tall = scale_to_fit(gradient(10, 1000), 100);
    EXPECT_EQ(tall.width, 1u);
    EXPECT_EQ(tall.height, 100u);
}

// Hostile and broken inputs: each fails with an error, none crashes or hangs.
TEST(ImageCodec, HostileFilesFail)
{
    TempDir dir;
    const std::string good_jpeg = jpeg_of(gradient(300, 200));
    const std::string good_png = png_of(gradient(300, 200));
    const auto good = dir.write("good.jpg", good_jpeg);

    struct Case {
        const char* name;
        std::filesystem::path path;
        DecodeLimits limits;
    };
    const auto write = [&](const char* name, std::string_view content) { return dir.write(name, content); };
    // Cases without a third member use the default limits. The bomb is 9 million pixels against a
    // source bound of 4 million; the byte-bound case is the good file with a 100-byte cap.
    std::vector<Case> cases{
        {"truncated JPEG", write("cut.jpg", good_jpeg.substr(0, good_jpeg.size() / 2))},
        {"truncated PNG", write("cut.png", good_png.substr(0, good_png.size() / 2))},
        {"PNG declaring 100000 × 100000", write("huge.png", thumbnail_test::png_declaring(100'000, 100'000))},
        // A few kilobytes that would inflate to 9 million pixels, above the bound set here.
        {"decompression bomb",
         write("bomb.png", png_of(solid(3000, 3000, {9, 9, 9, 255}))),
         {.max_source_pixels = 4'000'000}},
        {"zero bytes", write("empty.jpg", "")},
        {"not a picture", write("text.png", "hello, this is not a picture at all")},
        {"over the byte bound", good, {.max_input_bytes = 100}},
        {"missing", dir / "absent.jpg"},
    };
    // A FIFO has no writer here, so a plain blocking open for reading would wait forever;
    // decode_image_file is expected to refuse it instead.
    const auto fifo = dir / "x.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"FIFO named .jpg", fifo});
    // The link's target decodes fine on its own, so this failure shows that decode_image_file
    // refuses symbolic links rather than following them.
    const auto link = dir / "link.jpg";
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    cases.push_back({"symbolic link to a good picture", link});
    cases.push_back({"folder", dir.path()});

    // The good picture decodes with default limits, so each failure below comes only from what its
    // case changes.
    ASSERT_TRUE(decode_image_file(good, 128)) << "the good picture itself decodes";
    for (const auto& c : cases) {
        auto image = decode_image_file(c.path, 128, c.limits);
        EXPECT_FALSE(image) << c.name << " gave " << (image ? image->width : 0) << " pixels wide";
    }
    // The same bytes from memory fail too.
    EXPECT_FALSE(decode_image_bytes(bytes_of(thumbnail_test::png_declaring(100'000, 100'000)), 128));
    EXPECT_FALSE(decode_png_with_text(bytes_of(good_png.substr(0, 100)), 128));
}

} // namespace
} // namespace thumbnail
