#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/share-sim/share_messages.hpp"

// A record's share projection: the JSON text the service publishes on the record after every
// change, listing its grants with their state at the time of observation:
//   {"schema_version":1,"record_id":"…","observed_at_ms":N,"grants":[{"grant_id":"…",
//    "subject":{"kind":"person","person":[32 numbers]} | {"kind":"bearer_link"},
//    "permission":"View"|"Edit","expires_at_ms":N|null,"revoked":B,"expired":B,"used":B,
//    "exhausted":B,"status":"active"|"expired"|"revoked"|"exhausted","redemptions":N,
//    "max_redemptions":N|null}, …]}
namespace vask_share_sim {

inline constexpr std::size_t kMaxGrantsPerRecord = 32;

// One grant as the service keeps it.
struct Grant {
    Uuid grant_id;
    std::optional<Key> person; // none: a bearer link
    Permission permission = Permission::View;
    std::optional<std::uint64_t> expires_at_ms;
    bool revoked = false;
    std::uint32_t redemptions = 0;
    std::optional<std::uint32_t> max_redemptions;
};

enum class GrantStatus { Active, Expired, Revoked, Exhausted };

// The grant's state at `now_ms`: revoked before expired before exhausted.
GrantStatus status_at(const Grant& grant, std::uint64_t now_ms);

// A grant found in an earlier projection that this service would not have written (an id that is
// not a lower-case hyphenated UUID, a field it does not know) is kept as its JSON and published
// again as it was.
using ProjectedGrant = std::variant<Grant, nlohmann::ordered_json>;

// The projection text of `record` with `grants`, observed at `now_ms`.
std::string render_projection(const Uuid& record, std::uint64_t now_ms, const std::vector<ProjectedGrant>& grants);

// The grants of a projection text; none when the text is not a projection of `record`.
std::optional<std::vector<ProjectedGrant>> read_projection(std::string_view json, const Uuid& record);

} // namespace vask_share_sim
