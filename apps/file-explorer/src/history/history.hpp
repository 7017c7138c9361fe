#pragma once

#include <string>
#include <variant>

#include "explorer/applied.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
struct ShowHistory { static constexpr Places refused_in = Places::None; };
struct SelectHistoryVersion { std::string version; static constexpr Places refused_in = Places::None; };
struct OpenHistory { static constexpr Places refused_in = Places::None; };
struct HandOffVersion { std::string record; std::string version; static constexpr Places refused_in = Places::None; };
struct RestorePrevious { std::string version; static constexpr Places refused_in = Places::None; };
struct ResolveConflict { std::string strategy; std::string conflict; static constexpr Places refused_in = Places::None; };
struct ReviewMerge { std::string conflict; static constexpr Places refused_in = Places::None; };
} // namespace action

namespace history {

// Version history, conflicts and merge review of collaborative files.
class Feature {
public:
    using Action = std::variant<action::ShowHistory, action::SelectHistoryVersion, action::OpenHistory,
                                action::HandOffVersion, action::RestorePrevious, action::ResolveConflict,
                                action::ReviewMerge>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
};

} // namespace history
} // namespace file_explorer
