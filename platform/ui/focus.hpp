#pragma once

#include <vector>

#include "platform/ui/widget.hpp"

namespace vask_ui::focus {

// The widgets under `root` that take the keyboard focus, in the order Tab visits them: the order
// of the tree, which containers keep in visual order (left to right, top to bottom). A focusable
// widget's own parts (crumbs of a trail, rows of a list) are its own business: the walk does not
// enter it.
std::vector<Widget*> chain(Widget& root);

// The widget of `root`'s chain that holds the focus, if any.
Widget* holder(Widget& root);

// Moves the focus one step along `root`'s chain, forwards or backwards, wrapping at the ends; with
// no holder, forwards starts at the first widget and backwards at the last. Returns the widget
// that holds the focus afterwards (none when nothing under `root` can take it).
Widget* advance(Widget& root, bool backwards);

} // namespace vask_ui::focus
