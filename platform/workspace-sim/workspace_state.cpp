/*
 * Keeps the workspace's items in one ordered map behind a single mutex, and answers attribute
 * reads, name listings and writes on them. Every read and write first calls finish_transfers with
 * the caller's `now`, so downloads due by then are settled before anything is looked at. Moves,
 * swaps and removals carry whole subtrees of keys by prefix and drop the cached record index,
 * which record_index rebuilds on its next use. History reads and requests go to the
 * HistoryService, and other requests go to answer_request with the retry delay.
 */
#include "platform/workspace-sim/workspace_state.hpp"

#include <cerrno>
#include <chrono>

namespace vask_workspace_sim {

namespace {

// Wall-clock milliseconds since the Unix epoch, used only to stamp history requests; the `now`
// passed to other calls is a Clock time point and plays no part here.
std::uint64_t unix_ms_now()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

} // namespace

WorkspaceState::WorkspaceState(ItemMap items, std::vector<InjectedFailure> failures,
                               Clock::duration retry_delay, HistoryService history)
    : m_items(std::move(items)), m_failures(std::move(failures)), m_retry_delay(retry_delay),
      m_history(std::move(history))
{
}

std::optional<std::string> WorkspaceState::attribute(std::string_view key, std::string_view name,
                                                     Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    finish_transfers(m_items, now);
    auto it = m_items.find(key);
    return it == m_items.end() ? std::nullopt : published_value(it->second, name);
}

vask_base::Result<std::string> WorkspaceState::read(std::string_view key, std::string_view name,
                                                    Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    finish_transfers(m_items, now);
    // The workspace's own folder has the empty key, and its record index attributes come from the
    // index, not the item map, so they answer even when no item is stored under the empty key.
    if (key.empty() && is_record_index_attribute(name)) {
        if (auto value = record_index().value(name))
            return std::move(*value);
        return vask_base::failure(vask_base::Error::os(ENODATA));
    }
    auto it = m_items.find(key);
    if (it == m_items.end())
        return vask_base::failure(vask_base::Error::os(ENODATA));
    // History reads are checked before published values, so a name that matches both goes to the
    // history service.
    if (HistoryService::is_history_read(name))
        return m_history.read(it->second, name);
    if (auto value = published_value(it->second, name))
        return std::move(*value);
    return vask_base::failure(vask_base::Error::os(ENODATA));
}

std::vector<std::string> WorkspaceState::attribute_names(std::string_view key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    finish_transfers(m_items, now);
    auto it = m_items.find(key);
    // A missing item lists no names, but the empty key still gets the manifest appended below.
    auto names = it == m_items.end() ? std::vector<std::string>{} : published_names(it->second);
    // Only the manifest is listed: the pages are many, and are read by the names it leads to.
    if (key.empty())
        names.emplace_back(kRecordIndexManifest);
    return names;
}

std::optional<int> WorkspaceState::injected_failure(std::string_view key, std::string_view attribute,
                                                    Access access) const
{
    std::lock_guard lock(m_mutex);
    // The first matching injection wins, and key, attribute and access must all match exactly, so
    // a read injection never fails a write.
    for (const auto& f : m_failures)
        if (f.key == key && f.attribute == attribute && f.access == access)
            return f.error;
    return std::nullopt;
}

vask_base::Status WorkspaceState::write(const std::string& key, std::string_view name, std::string_view value,
                                        const ItemFacts& facts, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    finish_transfers(m_items, now);
    // Requests get the whole map and the retry delay; unlike history requests they are not refused
    // here when the key is missing.
    if (is_request_attribute(name))
        return answer_request(m_items, key, name, value, facts, now, m_retry_delay);
    if (HistoryService::is_history_request(name)) {
        auto it = m_items.find(key);
        if (it == m_items.end())
            return vask_base::failure(vask_base::Error::os(EOPNOTSUPP));
        return m_history.answer(it->second, key, name, value, unix_ms_now());
    }
    return vask_base::failure(vask_base::Error::os(is_published_attribute(name) ? EPERM : EOPNOTSUPP));
}

std::vector<std::pair<std::string, std::string>> WorkspaceState::records() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, item] : m_items)
        if (item.record_id)
            out.emplace_back(key, *item.record_id);
    return out;
}

vask_base::Status WorkspaceState::publish_share(std::string_view key, std::string_view json)
{
    // Parsing happens before the lock is taken, with exceptions off, so bad JSON comes back as a
    // discarded value; arrays and scalars are refused as well.
    auto parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return vask_base::failure("a share projection must be a JSON object");
    std::lock_guard lock(m_mutex);
    auto it = m_items.find(key);
    if (it == m_items.end())
        return vask_base::failure(vask_base::Error::os(ENOENT));
    it->second.share = std::move(parsed);
    return {};
}

void WorkspaceState::publish_share_control(std::string address)
{
    std::lock_guard lock(m_mutex);
    // operator[] creates the empty-key item when it is absent, so the address can be published
    // before that folder has any other attribute.
    m_items[""].share_control = std::move(address);
}

ItemMap WorkspaceState::take_subtree(std::string_view key)
{
    ItemMap taken;
    // Keys that begin with `key` sort at or after it, so the scan starts at lower_bound and stops
    // at the first key without that prefix.
    auto it = m_items.lower_bound(key);
    while (it != m_items.end() && it->first.starts_with(key)) {
        if (!is_within(it->first, key)) {
            ++it; // a sibling whose name merely starts the same ("a b" beside "a")
            continue;
        }
        // The iterator is advanced before extraction so it stays valid, and the node moves over
        // with its value. If `key` is "a" and "a/x" is taken, it is stored as "/x".
        auto node = m_items.extract(it++);
        node.key() = node.key().substr(key.size());
        taken.insert(std::move(node));
    }
    return taken;
}

void WorkspaceState::put_subtree(std::string_view key, ItemMap subtree)
{
    while (!subtree.empty()) {
        auto node = subtree.extract(subtree.begin());
        // This reverses take_subtree's trimming. insert keeps a key that is already present, so
        // callers take the destination's subtree out first.
        node.key() = std::string(key) + node.key();
        m_items.insert(std::move(node));
    }
}

void WorkspaceState::moved(std::string_view from, std::string_view to)
{
    std::lock_guard lock(m_mutex);
    // The index is dropped before the keys change, so the next index read rebuilds it from the new
    // map.
    m_record_index.reset();
    auto moving = take_subtree(from);
    // Whatever sat at `to` is taken out and discarded before the moved subtree lands there.
    take_subtree(to);
    put_subtree(to, std::move(moving));
}

void WorkspaceState::exchanged(std::string_view a, std::string_view b)
{
    std::lock_guard lock(m_mutex);
    m_record_index.reset();
    auto first = take_subtree(a);
    // Both subtrees come out before either goes back, so neither put lands on the other's old
    // keys.
    auto second = take_subtree(b);
    put_subtree(b, std::move(first));
    put_subtree(a, std::move(second));
}

void WorkspaceState::removed(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    m_record_index.reset();
    // The taken subtree is not kept, so the items are destroyed when the returned map goes.
    take_subtree(key);
}

void WorkspaceState::use_folder_test(std::function<bool(std::string_view key)> is_dir)
{
    std::lock_guard lock(m_mutex);
    m_is_dir = std::move(is_dir);
    // The index depends on the folder test, so a new test forces a rebuild.
    m_record_index.reset();
}

const PublishedRecordIndex& WorkspaceState::record_index()
{
    if (!m_record_index)
        m_record_index = PublishedRecordIndex::build(m_items, [&](std::string_view key) { return m_is_dir && m_is_dir(key); });
    return *m_record_index;
}

} // namespace vask_workspace_sim
