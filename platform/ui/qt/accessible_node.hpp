#pragma once

#include <QAccessibleInterface>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/access_node.hpp"

namespace vask_ui::qt {

class AccessBridge;

// What a reader was last told about a node, to announce only what changed.
struct AnnouncedNode {
    std::string name;
    std::string description;
    std::string value;
    std::optional<std::size_t> caret;
    bool selected = false;
    bool disabled = false;
    std::vector<std::string> child_keys;
};

// The key of each of `children` below `parent_key`: its role and its control id, or its role and
// name with an ordinal among earlier siblings of the same role and name.
std::vector<std::string> child_keys(const std::string& parent_key,
                                    const std::vector<a11y::AccessNode>& children);
// The key of a lazily made row below `parent_key` (rows are told apart by name).
std::string row_key(const std::string& parent_key, const a11y::AccessNode& row);

// One node of the tree as Qt sees it. It reads the node from the bridge's current snapshot, where
// the bridge locates it after every rebuild. The window's root node has the window as its object
// and the application as its parent. Controls can be pressed (action interface); text inputs and
// status lines expose their value as read-only text.
class AccessibleNode final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface {
  public:
    AccessibleNode(AccessBridge& bridge, AccessibleNode* parent, std::string key, a11y::Role role);

    const std::string& key() const { return m_key; }
    AccessibleNode* parent_node() const { return m_parent; }
    QAccessible::Id id() const { return m_id; }
    void set_id(QAccessible::Id id) { m_id = id; }
    std::size_t index() const { return m_index; }
    // Whether the node was found in the bridge's current snapshot.
    bool is_located() const;
    // The node in the current snapshot, refreshing it first; null once the node is gone.
    const a11y::AccessNode* current() const;
    // The node in the snapshot the bridge holds, without refreshing it first (the bridge reads
    // nodes so while it relocates them).
    const a11y::AccessNode* located_node() const { return is_located() ? m_node : nullptr; }
    // Where the node is in a new snapshot: inside the snapshot, or (a lazy row) a copy of its own.
    void locate(const a11y::AccessNode& node, std::size_t index);
    void locate_row(a11y::AccessNode row, std::size_t index);
    // The node is gone: from now on it is invalid until the bridge releases it.
    void mark_gone() { m_gone = true; }
    bool has_text() const;
    AnnouncedNode& announced() { return m_announced; }

    // QAccessibleInterface
    bool isValid() const override { return !m_gone; }
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface: nodes with a control id can be pressed.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // QAccessibleTextInterface, read-only over the node's value.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override;

  private:
    QString value_text() const;
    // The rectangle of toolkit bounds (logical pixels in the window) on the screen.
    QRect screen_rect(const Rect& bounds) const;
    // Whether this row of a lazy list lies outside the part on screen.
    bool is_offscreen_row() const;

    AccessBridge& m_bridge;
    AccessibleNode* m_parent; // null for the window's root node
    std::string m_key;
    a11y::Role m_role;
    QAccessible::Id m_id = 0;
    std::uint64_t m_generation = ~std::uint64_t(0);
    const a11y::AccessNode* m_node = nullptr;
    std::optional<a11y::AccessNode> m_row;
    std::size_t m_index = 0;
    bool m_gone = false;
    AnnouncedNode m_announced;
};

} // namespace vask_ui::qt
