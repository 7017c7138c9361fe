#pragma once

#include <variant>

#include "explorer/applied.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
struct ExtractSelection { static constexpr Places refused_in = Places::Archive | Places::Trash; };
// Extracts the archive being browsed next to itself (the read-only archive is not changed).
struct ExtractCurrentArchive { static constexpr Places refused_in = Places::None; };
struct CompressSelection { static constexpr Places refused_in = Places::Archive | Places::Trash; };
} // namespace action

namespace archives {

// Extracting archives into folders beside them and compressing the selection to ZIP.
class Feature {
public:
    using Action = std::variant<action::ExtractSelection, action::ExtractCurrentArchive, action::CompressSelection>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);

private:
    Applied extract_selection(ExplorerContext& explorer);
    Applied extract_current(ExplorerContext& explorer);
    Applied compress_selection(ExplorerContext& explorer);
};

} // namespace archives
} // namespace file_explorer
