// The checked restore: "user.vask.history-restore" (see history.hpp).
#include <cerrno>

#include "platform/base/json_record.hpp"
#include "platform/workspace-sim/history_records.hpp"

namespace vask_workspace_sim::history {

namespace {

namespace json = vask_base::json;
using vask_base::Status;

// Mirrors REVIEW. mount_lifetime is compared only in is_current, so a foreign mount yields EBUSY,
// not EINVAL.
struct Review {
    std::uint16_t schema_version = 0;
    std::string workspace_id;
    Key32 mount_lifetime{};
    std::string record_id;
    std::string frontier;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("schema_version", &Review::schema_version),
                          json::field("workspace_id", &Review::workspace_id),
                          json::field("mount_lifetime", &Review::mount_lifetime),
                          json::field("record_id", &Review::record_id),
                          json::field("frontier", &Review::frontier)};
    }
};

// Tagged by "operation"; exactly the tag's own id must be given (checked after reading).
struct Operation {
    // The three ids are optional so that operation_of can count how many were given.
    std::string operation;
    std::optional<std::string> version_id;
    std::optional<std::string> restore_intent;
    std::optional<std::string> undo_intent;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("operation", &Operation::operation),
                          json::field("version_id", &Operation::version_id),
                          json::field("restore_intent", &Operation::restore_intent),
                          json::field("undo_intent", &Operation::undo_intent)};
    }
};

struct Request {
    std::uint16_t schema_version = 0;
    std::string intent_id;
    Review review;
    Operation operation;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("schema_version", &Request::schema_version),
                          json::field("intent_id", &Request::intent_id),
                          json::field("review", &Request::review),
                          json::field("operation", &Request::operation)};
    }
};

// The operation's kind and the id it names, none when it is not exactly one of the three.
std::optional<std::pair<AppliedIntent::Kind, std::string>> operation_of(const Operation& op)
{
    // Exactly one id member may be present. For example, a restore that carries both version_id
    // and undo_intent counts 2 and is rejected, even though its tag matches.
    const int given =
        int(op.version_id.has_value()) + int(op.restore_intent.has_value()) + int(op.undo_intent.has_value());
    if (given != 1)
        return std::nullopt;
    std::optional<std::pair<AppliedIntent::Kind, std::string>> out;
    // The tag must match the member present, so "undo" carrying version_id leaves out empty. An
    // unknown tag does the same.
    if (op.operation == "restore" && op.version_id)
        out.emplace(AppliedIntent::Kind::Restore, *op.version_id);
    else if (op.operation == "undo" && op.restore_intent)
        out.emplace(AppliedIntent::Kind::Undo, *op.restore_intent);
    else if (op.operation == "redo" && op.undo_intent)
        out.emplace(AppliedIntent::Kind::Redo, *op.undo_intent);
    // A nil id, or one not written lower-case hyphenated, makes the whole operation invalid.
    if (out && !is_id_text(out->second))
        return std::nullopt;
    return out;
}

bool is_well_formed(const Request& request)
{
    const Review& review = request.review;
    // Only form is checked here; whether the ids match the item's current state is decided later
    // by is_current.
    return request.schema_version == 1 && review.schema_version == 1 && is_id_text(request.intent_id) &&
           is_id_text(review.workspace_id) && is_id_text(review.record_id) && is_id_text(review.frontier);
}

// Any mismatch makes the review stale, which answer_restore reports as EBUSY.
bool is_current(const Review& review, const Revision& revision, const std::string& workspace_id)
{
    return review.workspace_id == workspace_id && review.mount_lifetime == kMountLifetime &&
           review.record_id == revision.record_id && review.frontier == revision.frontier;
}

// What a restore brings back, worked out before anything changes.
struct Plan {
    AppliedIntent intent;
    const std::string* content = nullptr;
};

// Works out the selected version and its content without changing anything, so a refusal here
// leaves the item untouched.
vask_base::Result<Plan> plan(const Item& item, AppliedIntent::Kind kind, const std::string& id,
                             const Revision& revision)
{
    Plan plan;
    plan.intent.kind = kind;
    plan.intent.prior_revision = revision.frontier;
    auto applied = [&](std::string_view intent) -> const AppliedIntent* {
        auto it = item.intents.find(intent);
        return it == item.intents.end() ? nullptr : &it->second;
    };
    switch (kind) {
    case AppliedIntent::Kind::Restore:
        if (!find_version(*item.history, id))
            return refuse(EINVAL);
        plan.intent.selected_version = id;
        break;
    case AppliedIntent::Kind::Undo: {
        // A redo restored too, so it can be undone like a restore.
        const AppliedIntent* restore = applied(id);
        // Names a restore or a redo, because a redo also replaced a revision. Naming an undo, or
        // an unknown intent, is EINVAL.
        if (!restore || restore->kind == AppliedIntent::Kind::Undo)
            return refuse(EINVAL);
        // The undo brings back the frontier that the restore replaced. That content was recorded
        // by commit_content if it was missing at the time.
        plan.intent.selected_version = restore->prior_revision;
        plan.intent.compensates = id;
        break;
    }
    case AppliedIntent::Kind::Redo: {
        const AppliedIntent* undo = applied(id);
        // A redo must name an applied undo whose compensates names an applied intent. It restores
        // that intent's selected version again.
        const AppliedIntent* undone =
            undo && undo->kind == AppliedIntent::Kind::Undo ? applied(undo->compensates) : nullptr;
        if (!undone)
            return refuse(EINVAL);
        plan.intent.selected_version = undone->selected_version;
        plan.intent.compensates = id;
        break;
    }
    }
    // Without recorded content for the selected version there is nothing to write, so the answer
    // is EOPNOTSUPP, after the id checks.
    auto content = item.history_content.find(plan.intent.selected_version);
    if (content == item.history_content.end())
        return refuse(EOPNOTSUPP);
    plan.content = &content->second;
    return plan;
}

std::string applied_result(const std::string& intent_id, const AppliedIntent& intent, const Revision& prior,
                           const std::string& workspace_id, const std::string& restored)
{
    // prior_revision and observed_revision both carry the frontier that was current before the
    // request.
    Json receipt = {{"schema_version", 1},
                    {"intent_id", intent_id},
                    {"workspace_id", workspace_id},
                    {"mount_lifetime", key32_json(kMountLifetime)},
                    {"record_id", prior.record_id},
                    {"selected_version", intent.selected_version},
                    {"prior_revision", prior.frontier},
                    {"prior_reference", {{"observed_revision", prior.frontier}}},
                    {"restored_revision", restored},
                    {"compensates", intent.compensates.empty() ? Json() : Json(intent.compensates)}};
    return Json{{"schema_version", 1}, {"outcome", {{"outcome", "applied"}, {"receipt", std::move(receipt)}}}}
        .dump();
}

} // namespace

Status answer_restore(Item& item, std::string_view key, std::string_view text,
                      const std::string& workspace_id, const BackingFiles& files, std::uint64_t now_ms)
{
    // The size is checked before parsing, so an oversized request is never parsed.
    if (text.size() > kMaxHistoryRequest)
        return refuse(EINVAL);
    auto request = json::read_record<Request>(text);
    if (!request || !is_well_formed(*request))
        return refuse(EINVAL);
    auto operation = operation_of(request->operation);
    if (!operation)
        return refuse(EINVAL);
    auto revision = revision_of(item);
    if (!revision)
        return refuse(EOPNOTSUPP);
    // A repeated request is known by its intent even though the review it carries is stale now.
    if (item.intents.contains(request->intent_id))
        return refuse(EALREADY);
    if (!is_current(request->review, *revision, workspace_id))
        return refuse(EBUSY);
    auto planned = plan(item, operation->first, operation->second, *revision);
    if (!planned)
        return std::unexpected(planned.error());
    AppliedIntent intent = std::move(planned->intent);
    // The only parent is the old frontier. The model is the selected version when it is listed;
    // otherwise null, which selects the service's actor and the current metadata hash.
    const NewVersion version{{revision->frontier},
                             Json{{"Restore", {{"from", intent.selected_version}}}},
                             find_version(*item.history, intent.selected_version)};
    // If the write fails, no intent is recorded, so the same intent id can be sent again.
    auto restored = commit_content(item, key, files, *planned->content, version, now_ms);
    if (!restored)
        return std::unexpected(restored.error());
    intent.result = applied_result(request->intent_id, intent, *revision, workspace_id, *restored);
    // Recorded only after a successful commit. It serves the EALREADY check, the result read, and
    // later undo and redo lookups.
    item.intents.emplace(request->intent_id, std::move(intent));
    return {};
}

} // namespace vask_workspace_sim::history
