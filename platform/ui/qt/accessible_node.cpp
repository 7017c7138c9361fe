/*
 * Implements the Qt interface objects for the toolkit's accessibility nodes, and the keys that
 * find a node again after each rebuild of the tree. Each AccessibleNode holds a pointer into the
 * bridge's snapshot, or its own copy when it is a lazy row, stamped with the bridge generation it
 * was located at. Most queries go through current(), which asks the bridge to refresh and then
 * returns that node only while the stamp matches and the node is not gone. Child lookups go back
 * to the bridge, which makes child objects on first request. Text queries read the node's UTF-8
 * value as a QString and count offsets in UTF-16 units.
 */
#include "platform/ui/qt/accessible_node.hpp"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <map>

#include "platform/ui/qt/accessibility.hpp"

namespace vask_ui::qt {

namespace {

using a11y::Role;

// Separates a parent's key from its child's part; a control character no name is expected to hold.
constexpr char kKeySeparator = '\x1f';

// The control id takes precedence over the name: a node of role number N with id "ok" gets "N#ok",
// and without an id but named "Save" it gets "N:Save". The different separators keep the two forms
// from matching each other.
std::string base_key(const a11y::AccessNode& node)
{
    std::string key = std::to_string(int(node.role));
    if (!node.control_id.empty())
        return key + "#" + node.control_id;
    return key + ":" + node.name;
}

QAccessible::Role qt_role(Role role)
{
    switch (role) {
    case Role::Window:
        return QAccessible::Window;
    case Role::Pane:
        return QAccessible::Pane;
    case Role::List:
        return QAccessible::List;
    case Role::ListItem:
        return QAccessible::ListItem;
    // Grids are exported as lists: their rows and columns are not modelled, and a table without
    // a table interface confuses readers.
    case Role::Grid:
        return QAccessible::List;
    case Role::GridCell:
        return QAccessible::ListItem;
    case Role::Button:
        return QAccessible::Button;
    case Role::ToggleButton:
        return QAccessible::Button; // checkable, checked while selected
    case Role::TextInput:
        return QAccessible::EditableText;
    case Role::Label:
        return QAccessible::StaticText;
    case Role::Menu:
        return QAccessible::PopupMenu;
    case Role::MenuItem:
        return QAccessible::MenuItem;
    case Role::Dialog:
        return QAccessible::Dialog;
    case Role::Alert:
        return QAccessible::AlertMessage;
    case Role::Group:
        return QAccessible::Grouping;
    case Role::Link:
        return QAccessible::Link;
    case Role::Tree:
        return QAccessible::Tree;
    case Role::TreeItem:
        return QAccessible::TreeItem;
    case Role::Toolbar:
        return QAccessible::ToolBar;
    // Qt has no live-region state before 6.8: the status bar role and the text-changed events
    // are what readers announce a changing status line by.
    case Role::StatusBar:
        return QAccessible::StatusBar;
    case Role::ProgressIndicator:
        return QAccessible::ProgressBar;
    }
    // Reached only for a value outside the enumerators listed above.
    return QAccessible::NoRole;
}

// Decides state.selectable for every role but ToggleButton, which reports its selection as checked
// instead.
bool is_selectable(Role role)
{
    return role == Role::ListItem || role == Role::GridCell || role == Role::TreeItem ||
           role == Role::MenuItem;
}

QString qstring(const std::string& text)
{
    // The size is passed explicitly, so the whole byte string converts, embedded NULs included.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The segment of `text` of the boundary `type` around `offset`, as Qt's text interface counts
// (UTF-16 units). Lines, paragraphs and "no boundary" are the whole text: values are one line.
QString segment_at(const QString& text, int offset, QAccessible::TextBoundaryType type, int* start, int* end)
{
    const int size = int(text.size());
    // Clamping lets an out-of-range offset from a reader still yield a segment. The defaults set
    // just below are what the whole-text branch returns.
    offset = std::clamp(offset, 0, size);
    *start = 0;
    *end = size;
    QTextBoundaryFinder::BoundaryType finder_type;
    switch (type) {
    case QAccessible::CharBoundary:
        finder_type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        finder_type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        finder_type = QTextBoundaryFinder::Sentence;
        break;
    default:
        return text;
    }
    QTextBoundaryFinder finder(finder_type, text);
    finder.setPosition(offset);
    // At a boundary the segment starts at the offset itself; otherwise it starts at the previous
    // boundary. The position is set again before the forward search because toPreviousBoundary
    // moved it. Example: in "ab cd", Word at offset 4 gives previous 3 and next 5, so "cd" with
    // start 3 and end 5.
    const int previous = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
    finder.setPosition(offset);
    const int next = int(finder.toNextBoundary());
    *start = std::max(previous, 0);
    *end = next < 0 ? size : next;
    return text.mid(*start, *end - *start);
}

} // namespace

// From the second sibling with the same base key on, an ordinal is appended: three id-less labels
// all named "x" get base, base~1 and base~2. A sibling's key therefore depends on how many
// same-named siblings come before it.
std::vector<std::string> child_keys(const std::string& parent_key,
                                    const std::vector<a11y::AccessNode>& children)
{
    std::vector<std::string> keys;
    keys.reserve(children.size());
    std::map<std::string, int> seen;
    for (const auto& child : children) {
        std::string base = base_key(child);
        const int ordinal = seen[base]++;
        if (ordinal > 0)
            base += "~" + std::to_string(ordinal);
        keys.push_back(parent_key + kKeySeparator + base);
    }
    return keys;
}

// Unlike child_keys, no ordinal is added, so two rows with the same role and the same id or name
// get the same key.
std::string row_key(const std::string& parent_key, const a11y::AccessNode& row)
{
    return parent_key + kKeySeparator + base_key(row);
}

AccessibleNode::AccessibleNode(AccessBridge& bridge, AccessibleNode* parent, std::string key, a11y::Role role)
    : m_bridge(bridge), m_parent(parent), m_key(std::move(key)), m_role(role)
{
}

// A node located at an older generation, or marked gone, counts as not located, so located_node()
// returns null for it.
bool AccessibleNode::is_located() const
{
    return !m_gone && m_generation == m_bridge.generation();
}

const a11y::AccessNode* AccessibleNode::current() const
{
    // When the host's tree changed, the bridge takes a new snapshot first and relocates this node
    // in it or leaves it unlocated. That is why the check comes after the refresh.
    m_bridge.refresh();
    return located_node();
}

void AccessibleNode::locate(const a11y::AccessNode& node, std::size_t index)
{
    // Drops a row copy from an earlier location, since the node now points into the bridge's
    // snapshot.
    m_row.reset();
    m_node = &node;
    m_index = index;
    m_generation = m_bridge.generation();
}

void AccessibleNode::locate_row(a11y::AccessNode row, std::size_t index)
{
    // Lazy rows are not part of the snapshot, so the row is kept by value. m_node points at this
    // copy until the next locate or locate_row replaces it.
    m_row = std::move(row);
    m_node = &*m_row;
    m_index = index;
    m_generation = m_bridge.generation();
}

bool AccessibleNode::has_text() const
{
    // Decides whether interface_cast offers the text interface.
    return m_role == Role::TextInput || m_role == Role::StatusBar;
}

QObject* AccessibleNode::object() const
{
    // Only the root reports a QObject, the window; every other node returns null.
    return m_parent ? nullptr : &m_bridge.window();
}

QWindow* AccessibleNode::window() const
{
    return &m_bridge.window();
}

QAccessibleInterface* AccessibleNode::focusChild() const
{
    // The bridge gives the deepest focused node. It is returned unchanged when it lies anywhere
    // below this node, and null is returned when it is this node itself or lies outside it.
    auto* focused = m_bridge.focused_node();
    // Only a descendant of this node counts.
    for (auto* n = focused; n; n = n->parent_node())
        if (n->parent_node() == this)
            return focused;
    return nullptr;
}

QAccessibleInterface* AccessibleNode::childAt(int x, int y) const
{
    const auto* node = current();
    if (!node)
        return nullptr;
    std::size_t begin = 0;
    std::size_t end = node->child_count();
    // Of a lazy list only the rows on screen can be under a point.
    if (node->lazy_children) {
        begin = node->lazy_children->visible_begin;
        // visible_end may run past the child count, so it is capped.
        end = std::min(node->lazy_children->visible_end, end);
    }
    // The last child is painted over the earlier ones.
    for (std::size_t i = end; i-- > begin;) {
        // child_of makes an interface when first asked, so a hit test creates objects only for the
        // rows it visits.
        auto* child = m_bridge.child_of(const_cast<AccessibleNode&>(*this), i);
        if (child && child->rect().contains(x, y))
            return child;
    }
    return nullptr;
}

QAccessibleInterface* AccessibleNode::parent() const
{
    if (m_parent)
        return m_parent;
    // The root's parent is the application's interface, which ends the chain of parents at the
    // top.
    return QAccessible::queryAccessibleInterface(qApp);
}

QAccessibleInterface* AccessibleNode::child(int index) const
{
    // Rejected before the conversion to size_t, which would turn -1 into a huge index.
    if (index < 0)
        return nullptr;
    return m_bridge.child_of(const_cast<AccessibleNode&>(*this), std::size_t(index));
}

int AccessibleNode::childCount() const
{
    const auto* node = current();
    // Capped at INT_MAX because Qt counts children in int, and a lazy list may report more.
    return node ? int(std::min<std::size_t>(node->child_count(), std::size_t(INT_MAX))) : 0;
}

int AccessibleNode::indexOfChild(const QAccessibleInterface* child) const
{
    // Returns -1 for interfaces not made here, for children of another parent and for nodes
    // missing from the current snapshot. Otherwise it returns the index recorded when the child
    // was last located.
    const auto* node = dynamic_cast<const AccessibleNode*>(child);
    if (!node || node->m_parent != this || !node->current())
        return -1;
    return int(node->m_index);
}

QString AccessibleNode::text(QAccessible::Text t) const
{
    const auto* node = current();
    if (!node)
        return {};
    switch (t) {
    case QAccessible::Name:
        return qstring(node->name);
    case QAccessible::Description:
        return qstring(node->description);
    case QAccessible::Value:
        return qstring(node->value);
    default:
        return {};
    }
}

QRect AccessibleNode::screen_rect(const Rect& bounds) const
{
    const QPointF top_left = m_bridge.window().mapToGlobal(QPointF(bounds.x, bounds.y));
    // The top-left corner is mapped to global coordinates and the logical size is kept.
    // toAlignedRect rounds outward: with the window at the screen origin, x 10.5 and width 3 give
    // x 10 and width 4.
    return QRectF(top_left, QSizeF(bounds.width, bounds.height)).toAlignedRect();
}

QRect AccessibleNode::rect() const
{
    // The root takes the window's own geometry, so it needs no snapshot.
    if (!m_parent) {
        const QWindow& window = m_bridge.window();
        return QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    }
    const auto* node = current();
    return node ? screen_rect(node->bounds) : QRect();
}

QAccessible::Role AccessibleNode::role() const
{
    // The role is part of the key, so it never changes; asked about a node going away, too.
    return m_parent ? qt_role(m_role) : QAccessible::Window;
}

bool AccessibleNode::is_offscreen_row() const
{
    // Reads the parent without refreshing, because state() has just refreshed through current().
    // Only children of a lazy list can be offscreen rows.
    const auto* parent = m_parent ? m_parent->located_node() : nullptr;
    if (!parent || !parent->lazy_children)
        return false;
    return m_index < parent->lazy_children->visible_begin || m_index >= parent->lazy_children->visible_end;
}

QAccessible::State AccessibleNode::state() const
{
    QAccessible::State state;
    const auto* node = current();
    // A node missing from the snapshot reports only the invalid flag.
    if (!node) {
        state.invalid = true;
        return state;
    }
    state.disabled = node->disabled;
    state.focusable = node->focusable;
    state.focused = node->focused;
    state.modal = node->modal;
    // Toggle buttons turn selection into checked and are not marked selectable. Other roles report
    // selected, and are selectable only for the item roles.
    if (m_role == Role::ToggleButton) {
        state.checkable = true;
        state.checked = node->selected;
    } else {
        state.selected = node->selected;
        state.selectable = is_selectable(m_role);
    }
    if (m_role == Role::TextInput)
        state.editable = true;
    if (!m_parent)
        state.active = m_bridge.window().isActive();
    state.offscreen = is_offscreen_row();
    return state;
}

void* AccessibleNode::interface_cast(QAccessible::InterfaceType type)
{
    // What a node offers depends only on its role and control id, both part of its key.
    const auto* node = current();
    // The static_cast hands Qt the sub-object of the requested interface, which matters because
    // the node inherits three interfaces. Pressing is offered only to nodes with a non-empty
    // control id.
    if (type == QAccessible::ActionInterface && node && !node->control_id.empty())
        return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface && has_text())
        return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
}

QStringList AccessibleNode::actionNames() const
{
    return {pressAction()};
}

void AccessibleNode::doAction(const QString& name)
{
    const auto* node = current();
    // Any other action name is ignored; actionNames offers only the press action.
    if (node && name == pressAction())
        m_bridge.press(node->control_id);
}

QString AccessibleNode::value_text() const
{
    const auto* node = current();
    return node ? qstring(node->value) : QString();
}

int AccessibleNode::cursorPosition() const
{
    const auto* node = current();
    if (!node || !node->caret)
        return 0;
    // The caret is a byte offset into the UTF-8 value; Qt counts UTF-16 units.
    const std::size_t bytes = std::min(*node->caret, node->value.size());
    return int(QString::fromUtf8(node->value.data(), qsizetype(bytes)).size());
}

QString AccessibleNode::text(int start, int end) const
{
    const QString value = value_text();
    // An end below zero or past the text means the end of the text. The start is then clamped into
    // [0, end]. On "hello", (3, -1) gives "lo".
    if (end < 0 || end > value.size())
        end = int(value.size());
    start = std::clamp(start, 0, end);
    return value.mid(start, end - start);
}

QString AccessibleNode::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                     int* end) const
{
    return segment_at(value_text(), offset, type, start, end);
}

QString AccessibleNode::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                         int* end) const
{
    const QString value = value_text();
    int at_start = 0;
    int at_end = 0;
    // Finds the segment around the offset, then asks at the position just before its start. In "ab
    // cd", Word before offset 4 finds "cd" at 3 and then returns the space at 2..3. At the start
    // of the text there is nothing before, so an empty range at 0 is returned; line boundaries
    // always end there.
    segment_at(value, offset, type, &at_start, &at_end);
    if (at_start == 0) {
        *start = *end = 0;
        return {};
    }
    return segment_at(value, at_start - 1, type, start, end);
}

QString AccessibleNode::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                        int* end) const
{
    const QString value = value_text();
    int at_start = 0;
    int at_end = 0;
    segment_at(value, offset, type, &at_start, &at_end);
    // The current segment's end is where the next one starts. When the segment reaches the end of
    // the text, an empty range at the end is returned, as it always is for line boundaries, whose
    // segment is the whole text.
    if (at_end >= value.size()) {
        *start = *end = int(value.size());
        return {};
    }
    return segment_at(value, at_end, type, start, end);
}

int AccessibleNode::characterCount() const
{
    // Counted in UTF-16 units, like every offset of this interface.
    return int(value_text().size());
}

QString AccessibleNode::attributes(int, int* start, int* end) const
{
    *start = 0;
    *end = characterCount();
    return {};
}

} // namespace vask_ui::qt
