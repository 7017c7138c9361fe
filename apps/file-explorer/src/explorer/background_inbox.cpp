/*
 * Collects, in registration order, the finished outcomes of the kinds taken at this occasion, as
 * the actions made from them.
 */
#include "explorer/background_inbox.hpp"

namespace file_explorer {

std::vector<ExplorerAction> BackgroundInbox::drain(Occasion occasion, std::uint64_t generation)
{
    std::vector<ExplorerAction> actions;
    for (const auto& kind : m_kinds) {
        if (!includes(kind->options.taken_at, occasion))
            continue;
        if (auto action = kind->take(generation))
            actions.push_back(std::move(*action));
    }
    return actions;
}

} // namespace file_explorer
