#pragma once

#include <variant>

#include "explorer/applied.hpp"
#include "fileops/clipboard.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
struct Copy { static constexpr Places refused_in = Places::Archive; };
struct Cut { static constexpr Places refused_in = Places::Archive | Places::Trash; };
// Pastes the clipboard into the current folder. A published paste reports the items that failed
// to its caller instead of through the notice.
struct Paste { bool published = false; static constexpr Places refused_in = Places::Archive | Places::Trash; };
} // namespace action

namespace clipboard {

// The explorer's own clipboard: copy, cut and paste.
class Feature {
public:
    using Action = std::variant<action::Copy, action::Cut, action::Paste>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);

    const Clipboard& clipboard() const { return m_clipboard; }

private:
    Clipboard m_clipboard;
};

} // namespace clipboard
} // namespace file_explorer
