#pragma once

#include <string_view>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/item.hpp"

// The service's answers to the requests the explorer writes on an item:
//   "user.vask.pin" = "pinned" | "automatic"
//       sets the item's offline policy; the items inside a folder follow it, marked inherited,
//       unless pinned themselves.
//   "user.vask.availability-control" = "evict"
//       frees the local bytes when another device holds a durable copy, else fails with EBUSY.
//   "user.vask.availability-control" = "evict-destructive"
//       frees them whatever is known of other copies.
//   "user.vask.availability-control" = "retry"
//       queues the download again; it finishes after the retry delay, the item resident.
// A request either changes the served projections or fails and changes nothing.
namespace vask_workspace_sim {

// What the file system knows of the item a request is written on.
struct ItemFacts {
    bool is_dir = false;
    std::uint64_t size = 0;
};

// How long a retried download takes.
inline constexpr Clock::duration kDefaultRetryDelay = std::chrono::milliseconds(300);

// True when `name` is one of the request attributes.
bool is_request_attribute(std::string_view name);

// Answers the request `name` = `value` (surrounding white space ignored) on the item `key` at
// `now`. Fails with EOPNOTSUPP when the item has no availability projection and EINVAL for a
// value that is not a request.
vask_base::Status answer_request(ItemMap& items, const std::string& key, std::string_view name,
                                 std::string_view value, const ItemFacts& facts, Clock::time_point now,
                                 Clock::duration retry_delay = kDefaultRetryDelay);

// Finishes the retried downloads whose time has come by `now`.
void finish_transfers(ItemMap& items, Clock::time_point now);

} // namespace vask_workspace_sim
