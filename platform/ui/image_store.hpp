#pragma once

#include <cstdint>

#include "platform/base/rgba_image.hpp"
#include "platform/ui/scene.hpp"

// Pictures in scenes: the ids that let the player convert each picture once, and the common ways
// of fitting a picture into a box.
namespace vask_ui::image_store {

// A fresh id for a picture recorded in scenes: unique in the process, never 0. Give a picture a
// new id whenever its pixels change; the player keeps what it made from an id.
std::uint64_t next_image_id();

// The part of a `width` × `height` picture that covers a box of `box_size` keeping the picture's
// aspect ratio: the whole of one side, the other cropped evenly on both ends.
Rect cover_source(std::uint32_t width, std::uint32_t height, Size box_size);

// Fills `box` with the picture, keeping its aspect ratio and cropping the overflow around the
// centre, clipped to corners of `radius`. A null picture or an empty box records nothing.
void paint_image_cover(Scene& scene, std::uint64_t id, const vask_base::RgbaImage& image, Rect box, float radius);

} // namespace vask_ui::image_store
