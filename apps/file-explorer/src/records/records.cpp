/*
 * Connects the record search to the explorer. start hands it the catalogue sink and publishes the
 * first batch, load and sync hooks step the index, and polls look for rewritten roots. The reveal
 * command resolves a record id through the published map and checks that the file still carries
 * that id. It then yields a RevealRecord action, which apply opens and selects.
 */
#include "records/records.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/core_actions.hpp"
#include "model/sync_facets.hpp"
#include "model/workspace_roots.hpp"
#include "platform/actions/contract.hpp"

namespace file_explorer::records {

namespace {

constexpr std::string_view kRevealCommand = "files.reveal-record";

} // namespace

// The roots are given as a function; the lambda asks for the workspace roots each time it is
// called.
Feature::Feature() : m_search([] { return file_explorer::workspace_roots(); }) {}

void Feature::start(CatalogueSink& sink)
{
    // The sink is set before start because start already publishes into it.
    m_search.use_sink(&sink);
    m_search.start();
}

IndexBatch Feature::step_record_search(ExplorerContext& explorer)
{
    auto batch = m_search.step();
    // Only the incomplete flag raises the notice; a complete batch leaves any earlier notice as it
    // is.
    if (batch.incomplete)
        explorer.set_notice(std::string(kNeedsRefreshText));
    batch.records.clear(); // published; the caller wants the flags
    return batch;
}

void Feature::on_load(ExplorerContext& explorer)
{
    // Each load steps once, even when every root has already been read.
    step_record_search(explorer);
}

void Feature::on_sync(ExplorerContext& explorer)
{
    // Once every root is read, synchronisations leave the index alone until a poll sees a change.
    if (m_search.wants_step())
        step_record_search(explorer);
}

void Feature::on_poll(ExplorerContext&)
{
    // The poll's result is not used here; a detected change takes effect through the next step.
    m_search.poll();
}

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    // Action has a single alternative, so this get always matches.
    return reveal_record(std::get<action::RevealRecord>(action), explorer);
}

Applied Feature::reveal_record(const action::RevealRecord& reveal, ExplorerContext& explorer)
{
    bool changed = false;
    const auto parent = reveal.path.parent_path();
    // A path with no relative part, such as a bare root, never changes folder. Otherwise the
    // parent is opened only when it differs from the current folder.
    if (reveal.path.has_relative_path() && !same_path(parent, explorer.current_path())) {
        explorer.run(action::OpenPath{parent});
        changed = true;
    }
    // The first listed entry carrying the record, or else the one at the record's path.
    for (const auto& entry : explorer.entries()) {
        const auto& id = entry.sync().record_id;
        // An entry matches by its synced record id or, failing that, by its path, so a renamed
        // file that still carries the record is found.
        if ((id && *id == reveal.record.bytes) || same_path(entry.path(), reveal.path)) {
            explorer.select_path(entry.path());
            return Applied::done();
        }
    }
    // Example: when the parent was opened but no entry matches, the navigation alone counts as
    // done. With nothing opened and nothing found, the result is unchanged.
    return changed ? Applied::done() : Applied::unchanged();
}

void Feature::add_commands(CommandTable& table)
{
    table.add(CommandRow{.id = kRevealCommand,
                         .type = vask_actions::OperationType::Navigation,
                         .read = [this](const CommandCall& call) -> CommandPlan {
                             // The id comes from the first positional argument, then from the
                             // named "record" argument. With neither, an empty string is parsed
                             // and fails as an invalid id.
                             auto text = call.args.text_at(0);
                             if (!text)
                                 text = call.args.text("record");
                             auto record = vask_base::Uuid::parse(text.value_or(""));
                             if (!record)
                                 return fail("invalid collaborative record id");
                             auto found = m_search.find(*record);
                             if (!found)
                                 return fail("collaborative record is not indexed yet");
                             // The file at the path must still be this record: a file put in its
                             // place is another one.
                             auto present = read_record_id(found->path.c_str());
                             if (!present || *present != record->bytes)
                                 return fail("collaborative record is no longer available");
                             return one(action::RevealRecord{*record, found->path});
                         }});
}

std::optional<vask_actions::Resource> Feature::resource(std::string_view id) const
{
    auto record = m_search.find_resource(id);
    if (!record)
        return std::nullopt;
    // The reveal action carries the record's UUID text as its JSON argument, which the command's
    // read step parses back.
    const auto text = record->record_id.text();
    vask_actions::ActionSpec reveal("reveal", "Reveal in Files", vask_actions::OperationType::Navigation,
                                    std::string(kRevealCommand), nlohmann::json(text));
    using vask_actions::Contract;
    reveal = std::move(reveal).with_contract(
        Contract::available(Contract::risk_for(vask_actions::OperationType::Navigation)));
    // The resource keeps the caller's id and is named after the record.
    return vask_actions::Resource{std::string(id), "files.record", record->name, {std::move(reveal)}};
}

} // namespace file_explorer::records
