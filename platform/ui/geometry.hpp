#pragma once

#include "platform/base/geometry.hpp"

namespace vask_ui {

// The toolkit speaks of the same plain geometry as every other layer.
using vask_base::Color;
using vask_base::Point;
using vask_base::Rect;
using vask_base::Size;

} // namespace vask_ui
