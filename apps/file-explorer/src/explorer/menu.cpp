/*
 * Builds menu items whose labels are looked up in the message catalogue by id.
 */
#include "explorer/menu.hpp"

#include "i18n/messages.hpp"

namespace file_explorer {

MenuEntry menu_item(const char* id, std::optional<ExplorerAction> action, bool checked)
{
    return {i18n::message(id), std::move(action), checked};
}

} // namespace file_explorer
