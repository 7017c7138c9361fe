#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/history.hpp"
#include "platform/workspace-sim/item.hpp"
#include "platform/workspace-sim/record_index.hpp"
#include "platform/workspace-sim/requests.hpp"

namespace vask_workspace_sim {

// Whether an attribute is read or written.
enum class Access { Write, Read };

// A write (or read) of an attribute made to fail on purpose (for tests of the explorer's error
// paths).
struct InjectedFailure {
    std::string key;       // the item, as an item key
    std::string attribute; // the attribute's full name
    int error = 0;         // the errno the call fails with
    Access access = Access::Write;
};

// Everything the service knows, shared by the file system's threads: the items' published
// attributes, the answers to requests, and the items following renames and removals. Every
// function takes the lock; `now` is passed in so that time can be chosen in tests.
class WorkspaceState {
  public:
    WorkspaceState(ItemMap items, std::vector<InjectedFailure> failures,
                   Clock::duration retry_delay = kDefaultRetryDelay,
                   HistoryService history = HistoryService());

    // The value of the published attribute `name` of `key`, none when the item has no such
    // attribute. Downloads due by `now` finish first.
    std::optional<std::string> attribute(std::string_view key, std::string_view name, Clock::time_point now);
    // The value of any of the service's attributes of `key`: a published one, or one of the
    // history reads (history.hpp). Fails with ENODATA when there is none, or as the read says.
    vask_base::Result<std::string> read(std::string_view key, std::string_view name, Clock::time_point now);
    // The names of the published attributes of `key`.
    std::vector<std::string> attribute_names(std::string_view key, Clock::time_point now);

    // The errno a write (or read) of `attribute` on `key` is to fail with, when one was injected.
    std::optional<int> injected_failure(std::string_view key, std::string_view attribute,
                                        Access access = Access::Write) const;

    // A write of the service's attribute `name` on `key`: a request is answered (a history
    // request at the wall clock's time); a published attribute is the service's own (EPERM), and so
    // is any other name under its prefix (ENOTSUP).
    vask_base::Status write(const std::string& key, std::string_view name, std::string_view value,
                            const ItemFacts& facts, Clock::time_point now);

    // The keys and record ids (16 raw bytes) of the items that have one, for the share service.
    std::vector<std::pair<std::string, std::string>> records() const;
    // Publishes `json` as the share projection of `key` (the share service changed its grants).
    vask_base::Status publish_share(std::string_view key, std::string_view json);
    // Publishes the share service's address on the workspace's folder.
    void publish_share_control(std::string address);

    // The item `from` (and what it holds) is now `to`; whatever was at `to` is gone.
    void moved(std::string_view from, std::string_view to);
    // The items `a` and `b` (and what they hold) swapped places.
    void exchanged(std::string_view a, std::string_view b);
    // The item `key` (and what it held) is gone.
    void removed(std::string_view key);
    // How the record index tells folders from files (by item key); without it every record is a file.
    void use_folder_test(std::function<bool(std::string_view key)> is_dir);

  private:
    // Takes the item `key` and everything inside it out of the map, keyed relative to `key`.
    ItemMap take_subtree(std::string_view key);
    // Puts items taken with take_subtree back under `key`.
    void put_subtree(std::string_view key, ItemMap subtree);

    // The record index, built when first read after a change to the items.
    const PublishedRecordIndex& record_index();

    mutable std::mutex m_mutex;
    ItemMap m_items;
    std::function<bool(std::string_view)> m_is_dir;
    std::optional<PublishedRecordIndex> m_record_index;
    std::vector<InjectedFailure> m_failures;
    Clock::duration m_retry_delay;
    HistoryService m_history;
};

} // namespace vask_workspace_sim
