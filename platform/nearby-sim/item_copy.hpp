#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace vask_nearby_sim {

// Writes one item into a folder a few bytes at a time, as a transfer delivers it: a copy of a
// file or folder (regular files and folders only; links are never followed, other kinds are
// skipped), or a generated file of a given size standing for an item another device sent.
class ItemCopy {
  public:
    // Measures `source` and picks the name it gets in `target_folder` (its own, or "name (2)" …
    // when that is taken).
    static vask_base::Result<ItemCopy> of_item(const std::filesystem::path& source,
                                               const std::filesystem::path& target_folder);
    static vask_base::Result<ItemCopy> generated(std::string name, std::uint64_t size,
                                                 const std::filesystem::path& target_folder);

    std::uint64_t total_bytes() const { return m_total; }
    std::uint64_t done_bytes() const { return m_done; }
    bool is_finished() const { return m_next >= m_entries.size(); }
    // Where the item is written.
    const std::filesystem::path& target() const { return m_target; }

    // Writes up to `budget` bytes more (folders and empty files cost nothing).
    vask_base::Status step(std::uint64_t budget);
    // Removes everything written so far; the copy can then start over.
    void remove_output();

  private:
    struct Entry {
        std::filesystem::path relative; // empty for the item itself
        bool is_folder = false;
        std::uint64_t size = 0;
    };
    ItemCopy() = default;
    vask_base::Status open_entry(const Entry& entry);
    vask_base::Result<std::uint64_t> copy_some(std::uint64_t budget);

    std::filesystem::path m_source; // empty: generated content
    std::filesystem::path m_target;
    std::vector<Entry> m_entries;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    std::size_t m_next = 0;         // the entry being written
    std::uint64_t m_entry_done = 0; // bytes of it written
    bool m_entry_open = false;
    bool m_started = false;
    vask_base::UniqueFd m_in;
    vask_base::UniqueFd m_out;
};

} // namespace vask_nearby_sim
