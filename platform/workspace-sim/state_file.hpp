#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/history.hpp"
#include "platform/workspace-sim/item.hpp"

// The state file: what the service knows about the workspace's items when it starts, keyed by
// each item's path relative to the backing folder. A JSON object:
//
//   {
//     "workspace_id": "6f1d…-…",           a UUID: the workspace's id in the history protocol
//     "items": {
//       "Documents/Report.odt": {
//         "sync": "local",                 served as these bytes
//         "content_hash": "9f86d0…",       64 hexadecimal digits, served as their 32 bytes
//         "record_id": "3f0c…-…",          a UUID in a standard text form, served as its 16 bytes
//         "availability": { … },           these four are JSON objects, served compactly as
//         "share": { … },                  given (the service changes only the availability's
//         "history": { … },                policy, policy_inherited, residency and transfer
//         "metadata": { … },               when it answers a request)
//         "history_content": {             the recorded content of versions of the history,
//           "<version id>": "text"         the bytes of the text's UTF-8
//         },
//         "merge_preflight": {             the merge verdict of each conflict the service has
//           "<conflict id>": { … }         one for, served compactly as given
//         }
//       },
//       ".": { … }                         the backing folder itself
//     }
//   }
//
// Every member is optional. A path is written with "/" and may not leave the folder; the file
// may name items that do not exist (yet). Anything else (a key not listed here, a value of
// another type, a key given twice, one item named twice, text that is not JSON) is an error, so a mistake
// shows when the service starts rather than as a missing badge.
namespace vask_workspace_sim {

// What a state file describes.
struct StateFile {
    ItemMap items;
    std::string workspace_id = std::string(kDefaultWorkspaceId); // lower-case UUID text
};

// The state described by the state file's text.
vask_base::Result<StateFile> parse_state_file(std::string_view text);

// The items described by the state file's text.
vask_base::Result<ItemMap> parse_state(std::string_view text);

// The state described by the state file at `path`.
vask_base::Result<StateFile> load_state_file(const std::filesystem::path& path);

} // namespace vask_workspace_sim
