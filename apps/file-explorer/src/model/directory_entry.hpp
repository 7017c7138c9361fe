#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/projections.hpp"

namespace file_explorer {

// A modification instant: seconds and nanoseconds since 1970 (UTC). The local offset is
// applied when the time is shown.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// What the synchronisation service says about a file's content on this device.
enum class SyncState { Local, Projected, Downloading };

// What the synchronisation service says about one item inside a workspace root.
struct SyncFacets {
    std::optional<SyncState> sync_state;
    std::optional<std::array<std::uint8_t, 32>> content_hash;
    std::optional<std::array<std::uint8_t, 16>> record_id;
    std::optional<AvailabilityProjection> availability;
    std::optional<MetadataProjection> metadata;
    std::optional<ShareProjection> share;
    std::optional<HistoryProjection> history;

    friend bool operator==(const SyncFacets&, const SyncFacets&) = default;
};

// One listed item: the row type every view of a folder shows.
struct DirectoryEntry {
    std::string name;            // lossy UTF-8 of the file name
    std::string_view mime_type;  // points into the static MIME table
    std::uint64_t size = 0;
    std::optional<FileTime> modified;
    bool is_dir = false;

    // The full path as exact bytes. Built on demand: building std::filesystem::path values, and
    // even keeping one string per entry, dominated the cost of listing large folders.
    std::string path_bytes() const
    {
        std::string full;
        if (!m_folder)
            return full; // no path was set
        full.reserve(folder_bytes().size() + file_name_bytes().size());
        full.append(folder_bytes()).append(file_name_bytes());
        return full;
    }
    std::filesystem::path path() const { return std::filesystem::path(path_bytes()); }
    // The folder part of the path, ending in "/" (empty for a bare name or when no path was set).
    std::string_view folder_bytes() const { return m_folder ? std::string_view(*m_folder) : std::string_view(); }

    // The name's exact bytes, which `name` shows lossily where they are not UTF-8.
    std::string_view file_name_bytes() const { return m_leaf.empty() ? std::string_view(name) : std::string_view(m_leaf); }

    // Sets the path. `folder` ends in "/" and is shared by the entries of one listing; `leaf` is
    // the name's exact bytes.
    void set_path(std::shared_ptr<const std::string> folder, std::string_view leaf)
    {
        m_folder = std::move(folder);
        if (leaf == name)
            m_leaf.clear();
        else
            m_leaf.assign(leaf);
    }
    // Sets the path from its full text; set `name` first.
    void set_path(std::string_view full)
    {
        auto slash = full.rfind('/');
        auto folder = slash == std::string_view::npos ? std::string_view() : full.substr(0, slash + 1);
        set_path(std::make_shared<const std::string>(folder), full.substr(folder.size()));
    }

    // The synchronisation facts; all absent outside workspace roots.
    const SyncFacets& sync() const { return m_sync ? *m_sync : kNoFacets; }
    // The facts to fill in. Copies of an entry share their facts until one of them is edited.
    SyncFacets& edit_sync()
    {
        if (!m_sync)
            m_sync = std::make_shared<SyncFacets>();
        else if (m_sync.use_count() > 1)
            m_sync = std::make_shared<SyncFacets>(*m_sync);
        return *m_sync;
    }

    friend bool operator==(const DirectoryEntry& a, const DirectoryEntry& b)
    {
        return a.name == b.name && a.folder_bytes() == b.folder_bytes() && a.m_leaf == b.m_leaf && a.mime_type == b.mime_type && a.size == b.size &&
               a.modified == b.modified && a.is_dir == b.is_dir && a.sync() == b.sync();
    }

private:
    // Kept out of line: the facts take some 700 bytes, most folders lie outside workspace roots,
    // and carrying them in every row made listing a large folder mostly a matter of touching
    // fresh memory.
    inline static const SyncFacets kNoFacets{};
    std::shared_ptr<SyncFacets> m_sync;
    std::shared_ptr<const std::string> m_folder;
    std::string m_leaf; // the name's exact bytes where they differ from `name`
};

enum class SortKey { Name, Size, Modified, Type };
enum class SortOrder { Ascending, Descending };

} // namespace file_explorer
