#include "model/listing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <utility>
#include <sys/stat.h>

#include "model/mime_types.hpp"
#include "model/sync_facets.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {


vask_base::Result<Listing> read_local_directory(const std::filesystem::path& folder)
{
    return read_local_directory_in_roots(folder, workspace_roots());
}

vask_base::Result<Listing> read_local_directory_in_roots(const std::filesystem::path& folder,
                                                         const std::vector<std::filesystem::path>& roots)
{
    const bool with_facets = is_inside_roots(folder, roots);
    auto dir = vask_base::open_directory(AT_FDCWD, folder.c_str());
    if (!dir)
        return vask_base::failure(dir.error());

    Listing entries;
    // A directory's size on ext4, btrfs and tmpfs grows with its entries; reserving from it saves
    // moving a large listing while it grows. tmpfs counts 20 bytes an entry and ext4 some 30 to
    // 40, so 16 reserves enough on both; what is reserved but not filled is never touched and
    // costs no memory.
    struct stat folder_status;
    if (::fstat(dir->get(), &folder_status) == 0)
        entries.reserve(std::clamp<std::size_t>(std::size_t(folder_status.st_size) / 16, 16, 1 << 20));
    std::string base = folder.native();
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    // One copy of the folder's path serves every entry.
    auto shared_base = std::make_shared<const std::string>(std::move(base));
    vask_base::DirectoryStream stream(dir->get());
    auto walked = stream.for_each([&](std::string_view name, unsigned char) {
        // Filled where it lies: moving an entry in costs more than building it.
        DirectoryEntry& entry = entries.emplace_back();
        struct statx st;
        // Names from the directory stream end in a NUL, so they can be passed as they are.
        if (::statx(dir->get(), name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) == 0) {
            entry.size = st.stx_size;
            entry.is_dir = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
            if (st.stx_mask & STATX_MTIME)
                entry.modified = FileTime{st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
        }
        entry.mime_type = mime_type_for_name(name);
        entry.name = vask_base::lossy_utf8(name);
        entry.set_path(shared_base, name);
        if (with_facets)
            read_sync_facets(entry);
    });
    if (!walked)
        return std::unexpected(std::move(walked.error()));
    return entries;
}

void filter_hidden(Listing& entries)
{
    std::erase_if(entries, [](const DirectoryEntry& e) { return e.name.starts_with('.'); });
}

namespace {

// Where each position's entry comes from: order[k] is the index of the entry that goes to k.
// 32 bits keep it small enough to stay in cache while it is followed around.
using Order = std::vector<std::uint32_t>;

template <typename Key>
Order sorted_order(const Listing& entries, const std::vector<Key>& keys, SortOrder order)
{
    Order index(entries.size());
    std::iota(index.begin(), index.end(), 0);
    const bool descending = order == SortOrder::Descending;
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_dir != entries[b].is_dir)
            return entries[a].is_dir;
        return descending ? keys[b] < keys[a] : keys[a] < keys[b];
    });
    return index;
}

// Starts loading every cache line of `entry` into the cache, ahead of its use.
void prefetch(const DirectoryEntry& entry)
{
    constexpr std::size_t kCacheLineBytes = 64;
    const char* bytes = reinterpret_cast<const char*>(&entry);
    for (std::size_t offset = 0; offset < sizeof entry; offset += kCacheLineBytes)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + sizeof entry - 1);
}

// Puts entries[order[k]] at position k by following the permutation's cycles in place, so a
// large listing is not copied into fresh memory. A finished position is marked by pointing
// it at itself.
void apply_order(Listing& entries, Order order)
{
    // The moves jump across the whole listing. Fetching a few links ahead along the cycle lets
    // their memory reads overlap instead of waiting one after another.
    constexpr int kLookAhead = 4;
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        std::size_t ahead = start;
        for (int step = 0; step < kLookAhead; ++step)
            ahead = order[ahead];
        DirectoryEntry held = std::move(entries[start]);
        std::size_t k = start;
        while (order[k] != start) {
            std::size_t next = order[k];
            ahead = order[ahead];
            prefetch(entries[ahead]);
            entries[k] = std::move(entries[next]);
            order[k] = std::uint32_t(k);
            k = next;
        }
        entries[k] = std::move(held);
        order[k] = std::uint32_t(k);
    }
}

template <typename Key, typename Make>
void sort_by(Listing& entries, SortOrder order, Make make)
{
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries)
        keys.push_back(make(e));
    apply_order(entries, sorted_order(entries, keys, order));
}

// Sorting by name is the common case and the costly one. A name's key is its lower-cased text;
// the item carries the key's first sixteen bytes as two big-endian numbers, so that most
// comparisons are integer compares. Names hold no NUL bytes, so zero padding keeps byte order.
struct NameItem {
    std::uint64_t head;
    std::uint64_t head2;
    std::uint32_t tail; // where KeyTails recorded the rest of the key
    std::uint32_t index;

    // Both heads as one number, so that comparing them takes one compare and one branch.
    unsigned __int128 heads() const { return (static_cast<unsigned __int128>(head) << 64) | head2; }
};

constexpr std::size_t kHeadBytes = 16;

using NameItems = std::vector<NameItem, vask_base::LargeAllocator<NameItem>>;

// The bytes of the keys past their heads, needed only to break ties of equal heads. Each tail
// is recorded as its length (four bytes) and its bytes; offset 0 holds the empty tail that all
// keys of at most sixteen bytes share, so equal offsets mean equal tails.
class KeyTails {
public:
    KeyTails() : m_bytes(sizeof(std::uint32_t), '\0') {}

    std::uint32_t add(std::string_view tail)
    {
        if (tail.empty())
            return 0;
        auto offset = std::uint32_t(m_bytes.size());
        auto length = std::uint32_t(tail.size());
        m_bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_bytes.append(tail);
        return offset;
    }

    std::string_view at(std::uint32_t offset) const
    {
        std::uint32_t length;
        std::memcpy(&length, m_bytes.data() + offset, sizeof length);
        return std::string_view(m_bytes).substr(offset + sizeof length, length);
    }

private:
    std::string m_bytes;
};

std::uint64_t load_big_endian(const unsigned char* bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return std::endian::native == std::endian::little ? std::byteswap(value) : value;
}

NameItem make_name_item(std::string_view key, KeyTails& tails, std::size_t index)
{
    std::array<unsigned char, kHeadBytes> head{};
    std::memcpy(head.data(), key.data(), std::min(key.size(), kHeadBytes));
    std::string_view tail = key.size() > kHeadBytes ? key.substr(kHeadBytes) : std::string_view();
    return NameItem{load_big_endian(head.data()), load_big_endian(head.data() + 8), tails.add(tail),
                    std::uint32_t(index)};
}

// Below this many items a comparison sort is quicker than the radix passes' setup.
constexpr std::size_t kRadixThreshold = 512;

// Sorts `items` by (heads, tail, index), each item's heads already complemented for a descending
// order (`descending`, which also reverses the tail comparison; the index always ascends). Large
// lists take a least-significant-byte-first radix sort over the head bytes that differ among
// the items, which is stable, so that items with equal heads stay in index order; only their runs
// whose tails differ are then sorted by comparison.
void sort_name_items(NameItems& items, const KeyTails& tails, bool descending)
{
    auto by_tail = [&](const NameItem& a, const NameItem& b) {
        if (a.tail != b.tail) {
            const int c = tails.at(a.tail).compare(tails.at(b.tail));
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return a.index < b.index;
    };
    if (items.size() < kRadixThreshold) {
        std::sort(items.begin(), items.end(), [&](const NameItem& a, const NameItem& b) {
            if (a.heads() != b.heads())
                return a.heads() < b.heads();
            return by_tail(a, b);
        });
        return;
    }

    // Byte b of the 128-bit heads, 0 the least significant.
    auto byte_at = [](const NameItem& item, int b) {
        return b < 8 ? unsigned(item.head2 >> (8 * b)) & 0xFF : unsigned(item.head >> (8 * (b - 8))) & 0xFF;
    };
    std::uint64_t differ = 0, differ2 = 0;
    for (const auto& item : items) {
        differ |= item.head ^ items.front().head;
        differ2 |= item.head2 ^ items.front().head2;
    }
    NameItems scratch(items.size());
    for (int b = 0; b < 16; ++b) {
        const std::uint64_t mask = b < 8 ? differ2 >> (8 * b) : differ >> (8 * (b - 8));
        if ((mask & 0xFF) == 0)
            continue; // every item has the same byte here
        std::array<std::size_t, 256> start{};
        for (const auto& item : items)
            ++start[byte_at(item, b)];
        std::size_t offset = 0;
        for (auto& count : start)
            offset += std::exchange(count, offset);
        for (const auto& item : items)
            scratch[start[byte_at(item, b)]++] = item;
        items.swap(scratch);
    }

    // Runs of equal heads: in index order already, unless their tails differ.
    for (std::size_t first = 0; first < items.size();) {
        std::size_t last = first + 1;
        bool tails_differ = false;
        while (last < items.size() && items[last].heads() == items[first].heads()) {
            tails_differ |= items[last].tail != items[first].tail;
            ++last;
        }
        if (tails_differ)
            std::sort(items.begin() + std::ptrdiff_t(first), items.begin() + std::ptrdiff_t(last), by_tail);
        first = last;
    }
}

void sort_by_name(Listing& entries, SortOrder order)
{
    // Folders come first in either order, so they are gathered and sorted apart from the files,
    // which keeps the folder test out of the comparisons.
    const bool descending = order == SortOrder::Descending;
    NameItems folders;
    NameItems files;
    files.reserve(entries.size());
    KeyTails tails;
    std::string key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        key.clear();
        vask_base::append_lower_unicode(key, entries[i].name);
        NameItem item = make_name_item(key, tails, i);
        // Complemented heads sort ascending in the descending order of the originals.
        if (descending) {
            item.head = ~item.head;
            item.head2 = ~item.head2;
        }
        (entries[i].is_dir ? folders : files).push_back(item);
    }
    sort_name_items(folders, tails, descending);
    sort_name_items(files, tails, descending);
    Order sorted;
    sorted.reserve(entries.size());
    for (const auto& item : folders)
        sorted.push_back(item.index);
    for (const auto& item : files)
        sorted.push_back(item.index);
    apply_order(entries, std::move(sorted));
}

} // namespace

void sort_entries(Listing& entries, SortKey key, SortOrder order)
{
    if (entries.size() < 2)
        return;
    switch (key) {
    case SortKey::Name:
        sort_by_name(entries, order);
        break;
    case SortKey::Size:
        sort_by<std::uint64_t>(entries, order, [](const DirectoryEntry& e) { return e.size; });
        break;
    case SortKey::Modified:
        // An absent time sorts before any present one.
        sort_by<std::optional<FileTime>>(entries, order, [](const DirectoryEntry& e) { return e.modified; });
        break;
    case SortKey::Type:
        sort_by<std::string_view>(entries, order, [](const DirectoryEntry& e) { return e.mime_type; });
        break;
    }
}

std::optional<std::size_t> first_name_match(const Listing& entries, std::string_view typed)
{
    if (typed.empty())
        return std::nullopt;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view name = entries[i].name;
        if (name.size() >= typed.size() &&
            std::equal(typed.begin(), typed.end(), name.begin(), [&](char a, char b) { return fold(a) == fold(b); }))
            return i;
    }
    return std::nullopt;
}

} // namespace file_explorer
