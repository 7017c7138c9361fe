#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/access_node.hpp"

class QAccessibleInterface;
class QWindow;

namespace vask_ui::qt {

class AccessibleNode;
class WindowHost;

// Exports the root widget's accessibility tree to Qt's accessibility, which serves it to screen
// readers (AT-SPI on Linux). The tree is built afresh by the widgets on request; the bridge keeps
// one interface object per node across those rebuilds, found again by a key made of its parent's
// key and its control id or role and name, so that a reader sees the same object while the node
// exists. Rows of lazy lists get an object only when a reader asks for them.
class AccessBridge {
  public:
    explicit AccessBridge(WindowHost& host);
    ~AccessBridge();
    AccessBridge(const AccessBridge&) = delete;
    AccessBridge& operator=(const AccessBridge&) = delete;

    // The interface of the window, the root of the tree.
    QAccessibleInterface* root() const;
    // Called after every paint: when an assistive technology listens, tells it what changed since
    // the last paint (focus, selection, values, names, children). Does nothing otherwise.
    void after_paint();

    // For the node interfaces.
    QWindow& window() const;
    // The host generation the snapshot was taken at; a node located at another is stale.
    std::uint64_t generation() const { return m_generation; }
    // Takes a new snapshot when the host's tree changed since the last one and finds every node
    // again in it; the nodes that are no longer there are released a little later.
    void refresh();
    // The interface of `parent`'s child at `index`, made when first asked for; null when there is
    // no such child.
    AccessibleNode* child_of(AccessibleNode& parent, std::size_t index);
    // The deepest node holding the keyboard focus, if any.
    AccessibleNode* focused_node();
    // Presses the control with `control_id`, as a pointer would.
    void press(const std::string& control_id);

  private:
    // Finds `node` in the new snapshot below its (already found) parent.
    bool relocate(AccessibleNode& node);
    bool relocate_row(AccessibleNode& node, const a11y::LazyChildren& rows);
    AccessibleNode& obtain(AccessibleNode& parent, const std::string& key, a11y::Role role);
    // Tells readers about the nodes that went away and releases them once the current call into
    // the bridge has returned (an interface may be asked about itself when it goes).
    void forget(const std::vector<AccessibleNode*>& gone, bool announce);
    void release_forgotten();
    // Drops the row objects of lists far from what is on screen, when a reader walked many.
    void prune_rows();
    void materialise_visible_rows();
    void announce_focus();
    void announce_changes(AccessibleNode& node);
    std::vector<AccessibleNode*> live_nodes() const;

    WindowHost& m_host;
    AccessibleNode* m_root = nullptr;
    a11y::AccessNode m_tree;
    std::uint64_t m_generation = std::numeric_limits<std::uint64_t>::max();
    // Every live node but the root, by key; a parent's key is a prefix of its children's, so a
    // walk in key order meets parents first.
    std::map<std::string, AccessibleNode*> m_nodes;
    std::vector<unsigned> m_forgotten;
    std::string m_focus_key;
    bool m_focus_known = false;
};

} // namespace vask_ui::qt
