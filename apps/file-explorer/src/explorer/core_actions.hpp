#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "explorer/applied.hpp"
#include "model/view_settings.hpp"
#include "platform/base/geometry.hpp"

namespace file_explorer {

// The explorer's own actions: navigation, selection, view settings, folders and names, menus,
// places, dragging and its sheets. Features add their own (explorer/features.hpp).
namespace action {
using Path = std::filesystem::path;
constexpr Places kNowhere = Places::None;

struct OpenPath { Path path; static constexpr Places refused_in = kNowhere; };
// A regular file is opened, anything else navigated to.
struct OpenItem { Path path; static constexpr Places refused_in = kNowhere; };
struct GoUp { static constexpr Places refused_in = kNowhere; };
struct GoBack { static constexpr Places refused_in = kNowhere; };
struct GoForward { static constexpr Places refused_in = kNowhere; };
struct Reload { static constexpr Places refused_in = kNowhere; };
struct ItemPress { std::size_t index; bool toggle = false; bool range = false; static constexpr Places refused_in = kNowhere; };
struct SecondaryPress { std::optional<std::size_t> index; static constexpr Places refused_in = kNowhere; };
struct ActivateIndex { std::size_t index; static constexpr Places refused_in = kNowhere; };
// Opens an item: a folder or archive folder is entered, a file handed to the opener.
struct Activate { Path path; static constexpr Places refused_in = kNowhere; };
struct MoveSelection { std::size_t index; bool extend = false; static constexpr Places refused_in = kNowhere; };
// Column 1 name, 2 size, 3 modified.
struct SortColumn { int column; static constexpr Places refused_in = kNowhere; };
struct SetViewMode { ViewMode mode; static constexpr Places refused_in = kNowhere; };
struct OpenSortMenu { static constexpr Places refused_in = kNowhere; };
struct OpenViewMenu { static constexpr Places refused_in = kNowhere; };
struct SetSortBy { SortKey key; static constexpr Places refused_in = kNowhere; };
struct ToggleSortOrder { static constexpr Places refused_in = kNowhere; };
struct ShowShortcuts { static constexpr Places refused_in = kNowhere; };
struct SetSortOrder { SortOrder order; static constexpr Places refused_in = kNowhere; };
struct SelectAll { static constexpr Places refused_in = kNowhere; };
struct OpenTerminal { static constexpr Places refused_in = Places::Archive; };
struct NewFolder { static constexpr Places refused_in = kChangesFolder; };
// A folder with a given name, as the published "files.new-folder" makes it (no rename follows).
struct CreateFolder { std::string name; static constexpr Places refused_in = kChangesFolder; };
struct StartRename { static constexpr Places refused_in = kChangesFolder; };
struct CommitRename { static constexpr Places refused_in = kChangesFolder; };
struct CancelRename { static constexpr Places refused_in = kNowhere; };
// Renames a listed entry to a typed name, as the published "files.rename" does.
struct RenameEntry { Path path; std::string name; static constexpr Places refused_in = kChangesFolder; };
struct OpenTemplateMenu { static constexpr Places refused_in = kNowhere; };
struct NewFromTemplate { Path template_path; static constexpr Places refused_in = kChangesFolder; };
struct RequestPlaceMenu { Path place; static constexpr Places refused_in = kNowhere; };
struct ArmDrag { vask_base::Point position; Path path; bool is_dir = false; static constexpr Places refused_in = Places::Archive; };
struct StartDrag { Path path; bool is_dir = false; static constexpr Places refused_in = Places::Archive; };
struct AddFavourite { Path path; std::optional<std::string> title; static constexpr Places refused_in = kNowhere; };
struct RemoveFavourite { Path path; static constexpr Places refused_in = kNowhere; };
struct MoveFavourite { std::size_t from; std::size_t to; static constexpr Places refused_in = kNowhere; };
struct ZoomIn { static constexpr Places refused_in = kNowhere; };
struct ZoomOut { static constexpr Places refused_in = kNowhere; };
struct ResetZoom { static constexpr Places refused_in = kNowhere; };
struct ToggleHidden { static constexpr Places refused_in = kNowhere; };
// Makes the entry with this path the only selection (published entry commands start with it).
struct SelectEntry { Path path; static constexpr Places refused_in = kNowhere; };
struct ShowProperties { static constexpr Places refused_in = kNowhere; };
struct CloseSheet { static constexpr Places refused_in = kNowhere; };
} // namespace action

using CoreAction = std::variant<
    action::OpenPath, action::OpenItem, action::GoUp, action::GoBack, action::GoForward, action::Reload,
    action::ItemPress, action::SecondaryPress, action::ActivateIndex, action::Activate, action::MoveSelection,
    action::SortColumn,
    action::SetViewMode, action::OpenSortMenu, action::OpenViewMenu, action::SetSortBy, action::ToggleSortOrder,
    action::ShowShortcuts, action::SetSortOrder, action::SelectAll, action::OpenTerminal, action::NewFolder,
    action::CreateFolder, action::StartRename, action::CommitRename, action::CancelRename, action::RenameEntry,
    action::OpenTemplateMenu, action::NewFromTemplate, action::RequestPlaceMenu, action::ArmDrag, action::StartDrag,
    action::AddFavourite, action::RemoveFavourite, action::MoveFavourite, action::ZoomIn, action::ZoomOut,
    action::ResetZoom, action::ToggleHidden, action::SelectEntry, action::ShowProperties, action::CloseSheet>;

} // namespace file_explorer
