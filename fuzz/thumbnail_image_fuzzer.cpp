// Feeds arbitrary bytes to the picture decoders of the previews, as a file, an attribute or an
// archive member would arrive, with small bounds: each must give a picture no larger than asked
// or an error, never crash, hang or allocate past its bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/thumbnail/image_codec.hpp"

namespace {

constexpr thumbnail::DecodeLimits kLimits{
    .max_source_pixels = 4'000'000, .max_full_decode_pixels = 1'000'000, .max_input_bytes = 1u << 20};

void check(const vask_base::RgbaImage& image, std::uint32_t max_edge)
{
    if (image.is_null() || image.width > max_edge || image.height > max_edge || !image.pixels ||
        image.pixels->size() != image.byte_size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto bytes = std::as_bytes(std::span(data, size));
    if (auto image = thumbnail::decode_image_bytes(bytes, 64, kLimits))
        check(*image, 64);
    if (auto png = thumbnail::decode_png_with_text(bytes, 32, kLimits)) {
        check(png->image, 32);
        // What was read can be written again, or is refused as text PNG cannot hold.
        (void)thumbnail::encode_png(png->image, png->text);
    }
    return 0;
}
