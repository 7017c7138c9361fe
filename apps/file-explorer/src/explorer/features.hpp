#pragma once

#include <tuple>
#include <variant>

#include "explorer/core_actions.hpp"

// The features, each in its own folder with its actions, state, commands, menus and sheets.
// A feature joins the explorer by its header here and one entry in the list below.
#include "archives/archives.hpp"
#include "clipboard/clipboard_feature.hpp"
#include "history/history.hpp"
#include "nearby/nearby.hpp"
#include "records/records.hpp"
#include "remote/remote_feature.hpp"
#include "sharing/sharing.hpp"
#include "sync/availability.hpp"
#include "trash/trash.hpp"

namespace file_explorer {

// A list of feature types: the action value they make together with the explorer's own, and the
// storage the explorer keeps them in.
template <typename... F>
struct FeatureList {
    using Action = std::variant<CoreAction, typename F::Action...>;
    using Storage = std::tuple<F...>;
};

using Features = FeatureList<clipboard::Feature, trash::Feature, archives::Feature, availability::Feature,
                             sharing::Feature, history::Feature, nearby::Feature, remote::Feature,
                             records::Feature>;

// Every user-level thing the explorer does, one value each: keys, menus, the views and published
// commands all become one of these and go through the explorer's apply, the one door.
using ExplorerAction = Features::Action;

// Where `action` may not run, as its type states.
Places refused_places(const ExplorerAction& action);

} // namespace file_explorer
