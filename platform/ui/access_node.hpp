#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vask_ui::a11y {

enum class Role { Window, Pane, List, ListItem, Grid, GridCell, Button, ToggleButton, TextInput, Label, Menu, MenuItem, Dialog, Alert, Group, Link, Tree, TreeItem, Toolbar, StatusBar, ProgressIndicator };

struct AccessNode;

// The children of a node with very many of them (a folder of 100,000 entries), made one at a time
// when a reader asks for them. `count` is the true number of children. `make` reads the widget
// that built the node, so it may be called only until that widget tree next changes: the host
// asks for a fresh tree after every event, synchronisation and paint.
struct LazyChildren {
    std::size_t count = 0;
    std::function<AccessNode(std::size_t)> make;
    // The children on screen, [visible_begin, visible_end), and the one holding the focus.
    std::size_t visible_begin = 0;
    std::size_t visible_end = 0;
    std::optional<std::size_t> focused;
};

// One node of the accessibility tree the host exports to screen readers.
struct AccessNode {
    Role role = Role::Group;
    std::string name;
    std::string description;
    std::string value;
    Rect bounds;
    bool focusable = false;
    bool focused = false;
    bool selected = false;
    bool disabled = false;
    // A dialog that blocks the rest of the window while it is open.
    bool modal = false;
    // A node whose value changes on its own and is announced when it does (an activity line).
    bool live = false;
    // The caret of a text input, as a byte offset into `value`.
    std::optional<std::size_t> caret;
    std::string control_id; // the id automation uses to press it, when it is a control
    std::vector<AccessNode> children;
    // When set, the children are made on demand and `children` stays empty.
    std::shared_ptr<const LazyChildren> lazy_children;

    std::size_t child_count() const { return lazy_children ? lazy_children->count : children.size(); }
    // The child at `index` (< child_count()), made on demand for lazy children.
    AccessNode child(std::size_t index) const { return lazy_children ? lazy_children->make(index) : children[index]; }
};

} // namespace vask_ui::a11y
