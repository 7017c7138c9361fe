// Times listing a folder that is itself a workspace root, so that every item's synchronisation
// attributes are read: "ours" reads, validates and sorts it as the explorer does; "bare" is the
// least a lister of the same facts can do: getdents64, one statx per entry, then the item's
// attribute names and the value of each name present (no parsing, no names kept). Prints the
// first run's time, the median of the later runs (both in milliseconds), the entry count and how
// many entries carry all of availability, share and history (for ours: how many the explorer
// accepted; for bare: how many have the three attributes), so that a projection the reader
// refuses shows as a wrong count rather than as a fast listing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "model/listing.hpp"
#include "platform/base/fd.hpp"

namespace {

struct Counts {
    std::size_t entries = 0;
    std::size_t with_projections = 0;
};

Counts bare(const char* folder)
{
    auto dir = vask_base::open_directory(AT_FDCWD, folder);
    if (!dir)
        return {};
    Counts counts;
    std::uint64_t total = 0;
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    const std::size_t base = path.size();
    static char names[65536];
    static char value[65536];
    vask_base::DirectoryStream stream(dir->get());
    (void)stream.for_each([&](std::string_view name, unsigned char) {
        struct statx st;
        if (::statx(dir->get(), name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) == 0)
            total += st.stx_size;
        ++counts.entries;
        path.resize(base);
        path.append(name);
        const ssize_t listed = ::llistxattr(path.c_str(), names, sizeof names);
        int projections = 0;
        for (ssize_t at = 0; at < listed;) {
            const char* attribute = names + at;
            const ssize_t n = ::lgetxattr(path.c_str(), attribute, value, sizeof value);
            if (n >= 0) {
                total += std::uint64_t(n);
                const std::string_view a(attribute);
                projections +=
                    a == "user.vask.availability" || a == "user.vask.share" || a == "user.vask.history";
            }
            at += ssize_t(std::strlen(attribute)) + 1;
        }
        counts.with_projections += projections == 3;
    });
    if (total == 1)
        ++counts.entries;
    return counts;
}

Counts ours(const char* folder)
{
    // The folder is its own workspace root.
    auto listing = file_explorer::read_local_directory_in_roots(folder, {folder});
    if (!listing)
        return {};
    file_explorer::filter_hidden(*listing);
    file_explorer::sort_entries(*listing, file_explorer::SortKey::Name, file_explorer::SortOrder::Ascending);
    Counts counts{listing->size(), 0};
    for (const auto& e : *listing)
        counts.with_projections += e.sync().availability && e.sync().share && e.sync().history;
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_workspace_listing ours|bare FOLDER [RUNS]\n");
        return 2;
    }
    const bool use_ours = std::strcmp(argv[1], "ours") == 0;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    std::vector<double> times;
    Counts counts;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        counts = use_ours ? ours(argv[2]) : bare(argv[2]);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double first = times.front();
    std::sort(times.begin() + 1, times.end());
    const double warm = times.size() > 1 ? times[1 + (times.size() - 1) / 2] : first;
    std::printf("%.2f %.2f %zu %zu\n", first, warm, counts.entries, counts.with_projections);
    return 0;
}
