#include "platform/workspace-sim/requests.hpp"

#include <cerrno>

namespace vask_workspace_sim {

namespace {

using vask_base::Error;
using vask_base::failure;
using vask_base::Status;

// The member `key` of `object`, none when `object` is not an object or lacks it.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool is_pinned(const Json& availability)
{
    const Json* policy = member(availability, "policy");
    return policy && *policy == "pinned";
}

bool is_direct_pin(const Json& availability)
{
    const Json* inherited = member(availability, "policy_inherited");
    return is_pinned(availability) && !(inherited && *inherited == true);
}

// Replicas known, with at least one durable: only then is dropping the local copy safe.
bool has_durable_replica(const Json& availability)
{
    const Json* replicas = member(availability, "replicas");
    if (!replicas)
        return false;
    const Json* state = member(*replicas, "state");
    const Json* durable = member(*replicas, "durable");
    return state && *state == "known" && durable && durable->is_number_unsigned() &&
           durable->get<std::uint64_t>() >= 1;
}

// True when a folder holding `key` is pinned (directly or through its own folder).
bool is_pinned_by_folder(const ItemMap& items, std::string_view key)
{
    for (const auto& folder : ancestor_keys(key)) {
        auto it = items.find(folder);
        if (it != items.end() && it->second.availability && is_pinned(*it->second.availability))
            return true;
    }
    return false;
}

void set_policy(Json& availability, bool pinned, bool inherited)
{
    availability["policy"] = pinned ? "pinned" : "automatic";
    availability["policy_inherited"] = inherited;
}

// The item's own pin is `pinned`; then every item inside it (folders before their contents, as
// the map orders them) is pinned by its folder unless pinned itself.
void apply_pin(ItemMap& items, const std::string& key, bool pinned)
{
    Json& own = *items.at(key).availability;
    if (pinned)
        set_policy(own, true, false);
    else {
        const bool by_folder = is_pinned_by_folder(items, key);
        set_policy(own, by_folder, by_folder);
    }
    const std::string inside = key.empty() ? std::string() : key + "/";
    for (auto it = items.lower_bound(inside); it != items.end() && it->first.starts_with(inside); ++it) {
        if (it->first == key || !it->second.availability || is_direct_pin(*it->second.availability))
            continue;
        const bool by_folder = is_pinned_by_folder(items, it->first);
        set_policy(*it->second.availability, by_folder, by_folder);
    }
}

// The transfer object of a projection, made one when it is something else.
Json& transfer_of(Json& availability)
{
    Json& transfer = availability["transfer"];
    if (!transfer.is_object())
        transfer = Json{{"phase", "idle"}, {"error_truncated", false}};
    return transfer;
}

// A new phase starts without the progress or the error of the one before.
void set_phase(Json& availability, const char* phase)
{
    Json& transfer = transfer_of(availability);
    transfer["phase"] = phase;
    transfer.erase("progress");
    transfer.erase("last_error");
    transfer.erase("last_error_at_ms");
    transfer["error_truncated"] = false;
}

Status evict(Item& item, bool destructive)
{
    if (!destructive && !has_durable_replica(*item.availability))
        return failure(Error::os(EBUSY));
    (*item.availability)["residency"] = Json{{"state", "not_resident"}};
    // Dropping the local copy ends a download in progress.
    if (item.pending) {
        item.pending.reset();
        set_phase(*item.availability, "idle");
    }
    if (item.sync)
        item.sync = "projected";
    return {};
}

void retry(Item& item, const ItemFacts& facts, Clock::time_point now, Clock::duration delay)
{
    set_phase(*item.availability, "queued");
    item.pending = PendingTransfer{now + delay, facts.is_dir ? 0 : facts.size};
    if (item.sync)
        item.sync = "downloading";
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kWhite = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

} // namespace

bool is_request_attribute(std::string_view name)
{
    return name == kPinAttribute || name == kControlAttribute;
}

Status answer_request(ItemMap& items, const std::string& key, std::string_view name, std::string_view value,
                      const ItemFacts& facts, Clock::time_point now, Clock::duration retry_delay)
{
    auto it = items.find(key);
    if (it == items.end() || !it->second.availability)
        return failure(Error::os(EOPNOTSUPP));
    Item& item = it->second;
    value = trimmed(value);
    if (name == kPinAttribute && (value == "pinned" || value == "automatic")) {
        apply_pin(items, key, value == "pinned");
        return {};
    }
    if (name == kControlAttribute && (value == "evict" || value == "evict-destructive"))
        return evict(item, value == "evict-destructive");
    if (name == kControlAttribute && value == "retry") {
        retry(item, facts, now, retry_delay);
        return {};
    }
    return failure(Error::os(EINVAL));
}

void finish_transfers(ItemMap& items, Clock::time_point now)
{
    for (auto& [key, item] : items) {
        if (!item.pending || now < item.pending->done_at)
            continue;
        (*item.availability)["residency"] = Json{{"state", "resident"}, {"bytes", item.pending->bytes}};
        set_phase(*item.availability, "idle");
        if (item.sync)
            item.sync = "local";
        item.pending.reset();
    }
}

} // namespace vask_workspace_sim
