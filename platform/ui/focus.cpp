/*
 * Builds the Tab order by walking the widget tree depth first and stopping at each focusable
 * widget, then finds or moves the focus along that order; each call rebuilds the chain, so it
 * follows the tree as it is now.
 */
#include "platform/ui/focus.hpp"

#include <algorithm>

namespace vask_ui::focus {

namespace {

void collect(Widget& widget, std::vector<Widget*>& out)
{
    if (widget.is_focusable()) {
        out.push_back(&widget);
        return;
    }
    widget.for_each_child([&](Widget& child) { collect(child, out); });
}

} // namespace

std::vector<Widget*> chain(Widget& root)
{
    std::vector<Widget*> out;
    // Only the descendants are walked, so `root` never appears in its own chain, even when it is
    // focusable.
    root.for_each_child([&](Widget& child) { collect(child, out); });
    return out;
}

Widget* holder(Widget& root)
{
    for (auto* widget : chain(root))
        if (widget->has_focus())
            return widget;
    return nullptr;
}

Widget* advance(Widget& root, bool backwards)
{
    auto widgets = chain(root);
    if (widgets.empty())
        return nullptr;
    auto current = std::ranges::find_if(widgets, [](Widget* w) { return w->has_focus(); });
    const std::size_t n = widgets.size();
    std::size_t next;
    if (current == widgets.end()) {
        next = backwards ? n - 1 : 0;
    } else {
        const auto at = std::size_t(current - widgets.begin());
        // Adding n - 1 keeps the unsigned index from going below zero: with n = 3 and at = 0,
        // backwards gives (0 + 2) % 3 = 2.
        next = backwards ? (at + n - 1) % n : (at + 1) % n;
        (*current)->set_focus(false);
    }
    widgets[next]->set_focus(true);
    return widgets[next];
}

} // namespace vask_ui::focus
