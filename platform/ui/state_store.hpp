#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vask_ui {

// What the pointer and the keyboard did to one widget: transient state that must outlive the
// widget object when its parent recreates it at every layout build.
struct InteractionState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    std::optional<std::size_t> hovered_part; // a segment of a group, a crumb of a trail
    float scroll_offset = 0;
    std::size_t caret = 0;  // text editors: the caret and the other end of the selection, bytes
    std::size_t anchor = 0;
};

// Transient state of widgets by a stable id (their control id, or a name their parent gives them).
// The parent that rebuilds its children owns the store and hands it to each new child
// (Widget::keep_state_in), so a press started on one button object is released on its successor,
// and a scroll offset or a caret survives every rebuild.
class StateStore {
public:
    InteractionState& at(std::string_view id)
    {
        auto found = m_states.find(id);
        if (found == m_states.end())
            found = m_states.emplace(std::string(id), InteractionState{}).first;
        return found->second;
    }
    // The state kept under `id`, or none when no widget kept any.
    const InteractionState* find(std::string_view id) const
    {
        auto found = m_states.find(id);
        return found == m_states.end() ? nullptr : &found->second;
    }

    // Takes the keyboard focus from every widget that keeps its state here.
    void clear_focus()
    {
        for (auto& [id, state] : m_states)
            state.focused = false;
    }

private:
    std::map<std::string, InteractionState, std::less<>> m_states;
};

} // namespace vask_ui
