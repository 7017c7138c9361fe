#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/thumbnail/image_codec.hpp"

namespace thumbnail {

// The first page of a PDF rendered (poppler) so that its longer edge is at most `max_edge`.
vask_base::Result<RgbaImage> render_pdf_first_page(const std::filesystem::path& path, std::uint32_t max_edge,
                                                   const DecodeLimits& limits = {});

// The cover picture of an EPUB (a ZIP read with libarchive; container.xml, then the package's
// cover item), decoded as decode_image_bytes does. Members are only read, never extracted; a
// cover path that leaves the package or a member larger than the limits fails.
vask_base::Result<RgbaImage> epub_cover(const std::filesystem::path& path, std::uint32_t max_edge,
                                        const DecodeLimits& limits = {});

} // namespace thumbnail
