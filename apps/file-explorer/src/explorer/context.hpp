#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "explorer/applied.hpp"
#include "explorer/environment.hpp"
#include "explorer/features.hpp"
#include "explorer/file_operations.hpp"
#include "explorer/menu.hpp"
#include "explorer/sheet.hpp"
#include "platform/base/uuid.hpp"
#include "model/listing.hpp"
#include "model/location.hpp"

namespace file_explorer {

class BackgroundInbox;

// How a feature reaches the explorer: where it is, what it lists and selects, and the few things
// a feature may ask of it. Features never touch the explorer's own state.
class ExplorerContext {
public:
    virtual ~ExplorerContext() = default;

    // Where the explorer is and what it shows.
    virtual const std::filesystem::path& current_path() const = 0;
    virtual bool is_trash() const = 0;
    virtual const std::optional<ArchiveSplit>& archive() const = 0;
    virtual const Listing& entries() const = 0;
    // The workspace roots as they are now (read afresh from the environment).
    virtual std::vector<std::filesystem::path> workspace_roots() const = 0;
    virtual const ExplorerEnvironment& environment() const = 0;
    // The places the sidebar offers: favourites, then the system places.
    virtual std::vector<std::filesystem::path> place_paths() const = 0;
    // Counted after every load; outcomes of work started before a load may be stale.
    virtual std::uint64_t load_generation() const = 0;

    // The selection.
    virtual std::vector<std::filesystem::path> selected_paths() const = 0; // in index order
    virtual std::vector<std::size_t> selected_indices() const = 0;         // in index order
    virtual std::size_t selected_count() const = 0;
    virtual std::optional<std::size_t> primary_index() const = 0;
    // The primary entry (none when there is none or it is no longer listed), and the same only
    // when it is the one selected entry.
    const DirectoryEntry* primary_entry() const
    {
        auto primary = primary_index();
        return primary && *primary < entries().size() ? &entries()[*primary] : nullptr;
    }
    const DirectoryEntry* single_selected_entry() const { return selected_count() == 1 ? primary_entry() : nullptr; }
    // Selects only the listed entry with this path (and scrolls to it); nothing when it is gone.
    virtual void select_path(const std::filesystem::path& path) = 0;

    // What a feature may ask.
    virtual void set_notice(std::optional<std::string> text) = 0;
    virtual const std::optional<std::string>& notice() const = 0;
    virtual void reload() = 0;
    // Lists the folder again and keeps the selection on the same items (after requests whose
    // effect shows in the items' attributes).
    virtual void reload_keeping_selection() = 0;
    // Changes the listed entry with this path in place (nothing when it is gone), without listing
    // the folder again: for facts a request changed on one item.
    virtual void edit_entry(const std::filesystem::path& path, const std::function<void(DirectoryEntry&)>& edit) = 0;
    virtual void open_sheet(Sheet sheet) = 0;
    virtual void close_sheet() = 0;
    // The sheet open now, if any.
    virtual const std::optional<Sheet>& sheet() const = 0;
    // Opens the version-history view of `file`, at `version` when given; false when the file's
    // history cannot be opened (the notice says why).
    virtual bool open_history(const std::filesystem::path& file, std::optional<vask_base::Uuid> version) = 0;
    // Ends any drag of items in progress without dropping them.
    virtual void cancel_drag() = 0;
    // Puts `text` on the desktop's clipboard.
    virtual void copy_text(const std::string& text) = 0;
    // Opens a menu at the last pointer position.
    virtual void open_menu_at_pointer(Menu items) = 0;
    // Applies a further action through the one door (the location guard included).
    virtual Applied run(const ExplorerAction& action) = 0;
    // The notice that refuses `action` where the explorer is (inside an archive, in the Trash),
    // or none when it may run.
    virtual std::optional<std::string> refusal(const ExplorerAction& action) const = 0;
    virtual BackgroundInbox& background() = 0;
    // Runs a long file operation on the operation queue (explorer/file_operations.hpp). Refused
    // with a notice when it would touch what queued operations use. Gives what applying its
    // outcome gave when it finished within the short wait; otherwise it runs on with its progress
    // shown and is applied later (pending, when a published command asked for it).
    virtual Applied run_file_operation(FileOperation operation) = 0;
    // Why changing `path` must wait for the running file operations, or none.
    virtual std::optional<std::string> file_operation_conflict(const std::filesystem::path& path) const = 0;
};

} // namespace file_explorer
