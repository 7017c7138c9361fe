#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "model/record_index.hpp"
#include "platform/actions/action_address.hpp"
#include "platform/base/uuid.hpp"

namespace file_explorer::records {

// The resource id of a record: "files.record:" and its UUID, hyphenated, lower case.
std::string record_resource_id(const vask_base::Uuid& record);

// Where published records go: the explorer's "Collaborative files" search catalogue. The
// explorer turns each record into a search entry (title, provenance, icon, search text).
class CatalogueSink {
  public:
    virtual ~CatalogueSink() = default;
    // Adds the entry of `record` under `key`, replacing one with that key.
    virtual void put(const std::string& key, const SearchRecord& record,
                     const vask_actions::ActionAddress& action) = 0;
    virtual void remove(std::string_view key) = 0;
};

// The collaborative records the desktop search finds: the record index read one step at a
// time, each batch published into the catalogue, a reset replacing everything published before.
// The publication (published flag, generation, record map) is guarded by a read–write lock so
// that a search answered from another thread reads a consistent map; stepping and publishing run
// on the UI thread.
class RecordSearch {
  public:
    explicit RecordSearch(RecordIndexState::RootsSource roots);

    // Where batches are published; set once, before the first step.
    void use_sink(CatalogueSink* sink) { m_sink = sink; }

    // The first step, at the explorer's creation: its records are published as a reset at
    // generation 0 (the catalogue emptied first).
    IndexBatch start();
    // One reading step, its batch published; the batch's flags say whether the search needs a
    // refresh (`incomplete`).
    IndexBatch step();
    // True while some root has not been read to its end (or the roots are not built yet).
    bool wants_step() const { return !m_index.is_complete(); }
    // Checks whether some root's index was rewritten; a change makes the next step a reset.
    bool poll() { return poll_record_index_roots(m_index); }

    // The published record under `id`, looked up under the read lock; none when nothing was
    // published yet or the id is absent.
    std::optional<SearchRecord> find(const vask_base::Uuid& id) const;
    std::optional<SearchRecord> find_resource(std::string_view resource_id) const;
    std::uint64_t generation() const { return m_generation; }
    std::size_t published_count() const;

  private:
    void publish(const IndexBatch& batch);
    // Empties the catalogue and the record map and publishes the current generation.
    void replace_publication();
    void add(const IndexBatch& batch);

    RecordIndexState m_index;
    CatalogueSink* m_sink = nullptr;
    std::uint64_t m_generation = 0;

    mutable std::shared_mutex m_lock;
    bool m_published = false;
    std::uint64_t m_published_generation = 0;
    std::map<std::string, SearchRecord, std::less<>> m_records;
};

} // namespace file_explorer::records
