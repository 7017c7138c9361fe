#include "platform/ui/image_store.hpp"

#include <algorithm>
#include <atomic>

namespace vask_ui::image_store {

std::uint64_t next_image_id()
{
    static std::atomic<std::uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

Rect cover_source(std::uint32_t width, std::uint32_t height, Size box_size)
{
    const float w = float(width), h = float(height);
    if (w <= 0 || h <= 0 || box_size.width <= 0 || box_size.height <= 0)
        return {};
    // The larger of the two scales makes the picture reach both sides of the box; the other side
    // overflows by the part that is cut away.
    const float scale = std::max(box_size.width / w, box_size.height / h);
    const float sw = std::min(w, box_size.width / scale);
    const float sh = std::min(h, box_size.height / scale);
    return {(w - sw) / 2, (h - sh) / 2, sw, sh};
}

void paint_image_cover(Scene& scene, std::uint64_t id, const vask_base::RgbaImage& image, Rect box, float radius)
{
    if (image.is_null() || box.width <= 0 || box.height <= 0)
        return;
    scene.image(id, image, box, cover_source(image.width, image.height, {box.width, box.height}), radius);
}

} // namespace vask_ui::image_store
