#pragma once

#include <QPainter>

#include "platform/ui/scene.hpp"

namespace vask_ui::qt {

// Paints recorded scene commands with QPainter, whose transform maps logical to device pixels.
// Each call is one frame: pictures are converted once per id, icons rastered once per kind, size
// and colours, and small rounded rectangles once per geometry and colour, and kept (per painting
// thread) while they go on being drawn.
void play(const Scene& scene, QPainter& painter);

// The font the toolkit uses for a text style at a text scale.
QFont font_for(const TextStyle& style, float text_scale);

} // namespace vask_ui::qt
