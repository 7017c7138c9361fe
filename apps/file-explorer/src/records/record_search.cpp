/*
 * Keeps the searchable copy of collaborative records. Each index step's batch is published into a
 * map keyed by resource id and mirrored into the catalogue sink. A reset raises the generation and
 * empties both. The map, the published flag and the published generation change only under the
 * exclusive lock, while lookups from other threads take the shared lock.
 */
#include "records/record_search.hpp"

#include <mutex>

#include "explorer/resource_ids.hpp"

namespace file_explorer::records {

namespace {

constexpr std::string_view kRecordKind = "files.record:";

} // namespace

// Every key in the map and in the sink is built here, so find_resource answers none for ids of any
// other kind.
std::string record_resource_id(const vask_base::Uuid& record)
{
    return std::string(kRecordKind) + record.text();
}

RecordSearch::RecordSearch(RecordIndexState::RootsSource roots) : m_index(std::move(roots)) {}

IndexBatch RecordSearch::start()
{
    auto batch = read_record_index_step(m_index);
    // Whatever the batch says, the first publication replaces an empty catalogue at generation 0.
    replace_publication();
    add(batch);
    return batch;
}

IndexBatch RecordSearch::step()
{
    auto batch = read_record_index_step(m_index);
    publish(batch);
    return batch;
}

void RecordSearch::publish(const IndexBatch& batch)
{
    // Example: at generation 0, a reset batch raises it to 1, removes every published entry and
    // republishes at 1 before the batch's records are added.
    if (batch.reset) {
        ++m_generation;
        replace_publication();
    }
    {
        std::shared_lock lock(m_lock);
        // A batch read for another generation than the one published is dropped, not mixed in.
        if (!m_published || m_published_generation != m_generation)
            return;
    }
    add(batch);
}

void RecordSearch::replace_publication()
{
    std::unique_lock lock(m_lock);
    // Entries are removed from the sink by the map's keys before the map is cleared, which keeps
    // the two in step.
    if (m_sink)
        for (const auto& [key, record] : m_records)
            m_sink->remove(key);
    m_records.clear();
    m_published = true;
    m_published_generation = m_generation;
}

void RecordSearch::add(const IndexBatch& batch)
{
    std::unique_lock lock(m_lock);
    for (const auto& record : batch.records) {
        auto key = record_resource_id(record.record_id);
        if (m_sink)
            m_sink->put(key, record,
                        vask_actions::ActionAddress{std::string(kAppId), key, "reveal", std::nullopt});
        // A record already published under the same key is replaced, and put replaces the sink's
        // entry too.
        m_records.insert_or_assign(std::move(key), record);
    }
}

std::optional<SearchRecord> RecordSearch::find(const vask_base::Uuid& id) const
{
    return find_resource(record_resource_id(id));
}

std::optional<SearchRecord> RecordSearch::find_resource(std::string_view resource_id) const
{
    std::shared_lock lock(m_lock);
    if (!m_published)
        return std::nullopt;
    // The map's transparent comparator lets the string_view be looked up without building a
    // string.
    auto it = m_records.find(resource_id);
    if (it == m_records.end())
        return std::nullopt;
    return it->second;
}

std::size_t RecordSearch::published_count() const
{
    std::shared_lock lock(m_lock);
    return m_records.size();
}

} // namespace file_explorer::records
