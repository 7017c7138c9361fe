#include "platform/ui/qt/accessibility.hpp"

#include <QAccessible>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <set>

#include "platform/ui/qt/accessible_node.hpp"
#include "platform/ui/qt/window_host.hpp"

namespace vask_ui::qt {

namespace {

// How far from where a row was last found it is looked for after a rebuild (entries added or
// removed above it shift it by a few).
constexpr std::size_t kRowSearchReach = 16;
// How many row objects a list keeps before the ones far from the screen are dropped, and how
// many rows around the screen are kept then.
constexpr std::size_t kMaxRowsKept = 256;
constexpr std::size_t kRowMargin = 64;

QAccessible::Id register_node(AccessibleNode* node)
{
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(node);
    node->set_id(id);
    return id;
}

void emit_event(AccessibleNode& node, QAccessible::Event type)
{
    QAccessibleEvent event(&node, type);
    QAccessible::updateAccessibility(&event);
}

void emit_state_change(AccessibleNode& node, void (*mark)(QAccessible::State&))
{
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(&node, changed);
    QAccessible::updateAccessibility(&event);
}

// The key of a row whose name another row already has: bound to its index.
std::string pinned_row_key(const std::string& key, std::size_t index)
{
    return key + '\x1e' + std::to_string(index);
}

AnnouncedNode announced_of(const a11y::AccessNode& node, const std::string& key)
{
    return {.name = node.name,
            .description = node.description,
            .value = node.value,
            .caret = node.caret,
            .selected = node.selected,
            .disabled = node.disabled,
            .child_keys = node.lazy_children ? std::vector<std::string>{} : child_keys(key, node.children)};
}

// The index path to the deepest focused node of `node`'s subtree (empty when `node` itself is
// the one), or nothing when no node there is focused. Of a lazy list only the row it names as
// focused is made.
std::optional<std::vector<std::size_t>> focus_path(const a11y::AccessNode& node)
{
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (auto path = focus_path(node.children[i])) {
            path->insert(path->begin(), i);
            return path;
        }
    }
    if (node.lazy_children && node.lazy_children->focused &&
        *node.lazy_children->focused < node.lazy_children->count) {
        const std::size_t row = *node.lazy_children->focused;
        if (node.lazy_children->make(row).focused)
            return std::vector<std::size_t>{row};
    }
    if (node.focused)
        return std::vector<std::size_t>{};
    return std::nullopt;
}

} // namespace

AccessBridge::AccessBridge(WindowHost& host) : m_host(host)
{
    m_root = new AccessibleNode(*this, nullptr, std::string(), a11y::Role::Window);
    // Registered at once: Qt finds the window's interface through its object from now on.
    register_node(m_root);
}

AccessBridge::~AccessBridge()
{
    release_forgotten();
    for (auto& [key, node] : m_nodes)
        QAccessible::deleteAccessibleInterface(node->id());
    QAccessible::deleteAccessibleInterface(m_root->id());
}

QAccessibleInterface* AccessBridge::root() const
{
    return m_root;
}

QWindow& AccessBridge::window() const
{
    return m_host;
}

void AccessBridge::refresh()
{
    if (m_generation == m_host.access_generation())
        return;
    const bool first = m_generation == std::numeric_limits<std::uint64_t>::max();
    m_generation = m_host.access_generation();
    auto tree = m_host.root().accessibility();
    m_tree = tree ? std::move(*tree) : a11y::AccessNode{.role = a11y::Role::Window};
    m_root->locate(m_tree, 0);
    // What the window first holds is not news.
    if (first)
        m_root->announced() = announced_of(m_tree, m_root->key());
    std::vector<AccessibleNode*> gone;
    for (auto& [key, node] : m_nodes)
        if (!relocate(*node))
            gone.push_back(node);
    forget(gone, QAccessible::isActive());
}

bool AccessBridge::relocate(AccessibleNode& node)
{
    const auto* parent = node.parent_node()->located_node();
    if (!parent)
        return false;
    if (parent->lazy_children)
        return relocate_row(node, *parent->lazy_children);
    const auto keys = child_keys(node.parent_node()->key(), parent->children);
    const auto found = std::find(keys.begin(), keys.end(), node.key());
    if (found == keys.end())
        return false;
    const auto index = std::size_t(found - keys.begin());
    node.locate(parent->children[index], index);
    return true;
}

bool AccessBridge::relocate_row(AccessibleNode& node, const a11y::LazyChildren& rows)
{
    const std::string& parent_key = node.parent_node()->key();
    auto try_index = [&](std::size_t index) {
        if (index >= rows.count)
            return false;
        auto row = rows.make(index);
        const std::string key = row_key(parent_key, row);
        // A row that shares its name with another is bound to its index.
        if (key != node.key() && pinned_row_key(key, index) != node.key())
            return false;
        node.locate_row(std::move(row), index);
        return true;
    };
    const std::size_t hint = node.index();
    if (try_index(hint))
        return true;
    for (std::size_t step = 1; step <= kRowSearchReach; ++step)
        if ((hint >= step && try_index(hint - step)) || try_index(hint + step))
            return true;
    for (std::size_t i = rows.visible_begin; i < rows.visible_end; ++i)
        if (try_index(i))
            return true;
    return false;
}

AccessibleNode& AccessBridge::obtain(AccessibleNode& parent, const std::string& key, a11y::Role role)
{
    auto [it, inserted] = m_nodes.try_emplace(key, nullptr);
    if (inserted) {
        it->second = new AccessibleNode(*this, &parent, key, role);
        register_node(it->second);
    }
    return *it->second;
}

AccessibleNode* AccessBridge::child_of(AccessibleNode& parent, std::size_t index)
{
    refresh();
    const auto* node = parent.located_node();
    if (!node || index >= node->child_count())
        return nullptr;
    if (!node->lazy_children) {
        const auto& child = node->children[index];
        auto& made = obtain(parent, child_keys(parent.key(), node->children)[index], child.role);
        if (!made.is_located()) {
            made.locate(child, index);
            made.announced() = announced_of(child, made.key());
        }
        return &made;
    }
    auto row = node->lazy_children->make(index);
    std::string key = row_key(parent.key(), row);
    if (auto it = m_nodes.find(key);
        it != m_nodes.end() && it->second->is_located() && it->second->index() != index)
        key = pinned_row_key(key, index);
    auto& made = obtain(parent, key, row.role);
    if (!made.is_located() || made.index() != index) {
        made.announced() = announced_of(row, key);
        made.locate_row(std::move(row), index);
    }
    return &made;
}

AccessibleNode* AccessBridge::focused_node()
{
    refresh();
    auto path = focus_path(m_tree);
    if (!path)
        return nullptr;
    AccessibleNode* node = m_root;
    for (std::size_t index : *path)
        if (!(node = child_of(*node, index)))
            return nullptr;
    return node;
}

void AccessBridge::press(const std::string& control_id)
{
    if (control_id.empty())
        return;
    if (m_host.root().perform_semantic_action(control_id, ""))
        m_host.external_change();
}

void AccessBridge::forget(const std::vector<AccessibleNode*>& gone, bool announce)
{
    if (gone.empty())
        return;
    const std::set<AccessibleNode*> gone_set(gone.begin(), gone.end());
    // Only the top of a removed subtree is announced; a reader drops what lies below it.
    if (announce)
        for (auto* node : gone)
            if (!gone_set.contains(node->parent_node()))
                emit_event(*node, QAccessible::ObjectDestroyed);
    for (auto* node : gone) {
        node->mark_gone();
        m_nodes.erase(node->key());
        m_forgotten.push_back(node->id());
    }
    // Deleted once control is back in the event loop: the call that found them gone may be one
    // on a node among them.
    if (m_forgotten.size() == gone.size())
        QTimer::singleShot(0, &m_host, [this] { release_forgotten(); });
}

void AccessBridge::release_forgotten()
{
    for (auto id : m_forgotten)
        QAccessible::deleteAccessibleInterface(id);
    m_forgotten.clear();
}

std::vector<AccessibleNode*> AccessBridge::live_nodes() const
{
    std::vector<AccessibleNode*> nodes{m_root};
    for (const auto& [key, node] : m_nodes)
        nodes.push_back(node);
    return nodes;
}

void AccessBridge::after_paint()
{
    if (!QAccessible::isActive())
        return;
    refresh();
    prune_rows();
    materialise_visible_rows();
    announce_focus();
    for (auto* node : live_nodes())
        announce_changes(*node);
}

void AccessBridge::prune_rows()
{
    std::map<AccessibleNode*, std::vector<AccessibleNode*>> rows_of;
    for (const auto& [key, node] : m_nodes) {
        const auto* parent = node->parent_node()->located_node();
        if (parent && parent->lazy_children)
            rows_of[node->parent_node()].push_back(node);
    }
    std::vector<AccessibleNode*> dropped;
    for (const auto& [list, rows] : rows_of) {
        if (rows.size() <= kMaxRowsKept)
            continue;
        const auto& lazy = *list->located_node()->lazy_children;
        const std::size_t begin = lazy.visible_begin > kRowMargin ? lazy.visible_begin - kRowMargin : 0;
        const std::size_t end = lazy.visible_end + kRowMargin;
        for (auto* row : rows)
            if ((row->index() < begin || row->index() >= end) && row->index() != lazy.focused)
                dropped.push_back(row);
    }
    // Below a dropped row nothing is kept either.
    for (const auto& [key, node] : m_nodes)
        if (std::find(dropped.begin(), dropped.end(), node->parent_node()) != dropped.end())
            dropped.push_back(node);
    // The rows still exist: readers are not told they went.
    forget(dropped, false);
}

void AccessBridge::materialise_visible_rows()
{
    // The rows on screen get objects, so that their selection changes are announced.
    for (auto* node : live_nodes()) {
        const auto* list = node->located_node();
        if (!list || !list->lazy_children)
            continue;
        const std::size_t end = std::min(list->lazy_children->visible_end, list->lazy_children->count);
        for (std::size_t i = list->lazy_children->visible_begin; i < end; ++i)
            child_of(*node, i);
    }
}

void AccessBridge::announce_focus()
{
    auto* focused = focused_node();
    const std::string key = focused ? focused->key() : std::string();
    if (m_focus_known && key == m_focus_key)
        return;
    m_focus_known = true;
    m_focus_key = key;
    if (focused)
        emit_event(*focused, QAccessible::Focus);
}

void AccessBridge::announce_changes(AccessibleNode& node)
{
    const auto* now = node.located_node();
    if (!now)
        return;
    AnnouncedNode& told = node.announced();
    if (now->name != told.name)
        emit_event(node, QAccessible::NameChanged);
    if (now->description != told.description)
        emit_event(node, QAccessible::DescriptionChanged);
    if (node.has_text() && now->value != told.value) {
        QAccessibleTextUpdateEvent event(&node, 0, QString::fromStdString(told.value),
                                         QString::fromStdString(now->value));
        QAccessible::updateAccessibility(&event);
    }
    if (node.has_text() && now->caret != told.caret) {
        QAccessibleTextCursorEvent event(&node, node.cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
    if (now->selected != told.selected) {
        if (now->role == a11y::Role::ToggleButton)
            emit_state_change(node, [](QAccessible::State& s) { s.checked = true; });
        else
            emit_event(node, now->selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    }
    if (now->disabled != told.disabled)
        emit_state_change(node, [](QAccessible::State& s) { s.disabled = true; });
    AnnouncedNode fresh = announced_of(*now, node.key());
    // New children are announced one by one; removed ones were announced when they went.
    for (std::size_t i = 0; i < fresh.child_keys.size(); ++i)
        if (std::find(told.child_keys.begin(), told.child_keys.end(), fresh.child_keys[i]) ==
            told.child_keys.end())
            if (auto* child = child_of(node, i))
                emit_event(*child, QAccessible::ObjectCreated);
    told = std::move(fresh);
}

} // namespace vask_ui::qt
