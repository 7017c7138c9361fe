#pragma once

namespace file_explorer {

class CommandTable;

// The explorer's own published commands and folder words: refresh, new folder, templates, open,
// rename, the word commands themselves, and the commands whose features are not built yet.
void add_core_commands(CommandTable& table);

} // namespace file_explorer
