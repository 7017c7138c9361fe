// Times the record index walk over one workspace root that holds 100,000 records in 3,125 cursor
// pages of 32: one step (the manifest and one page read, parsed and resolved), a whole walk to its
// end, and beside them the least any reader of the same index must do: read the manifest and every
// page with lgetxattr, without parsing. The root lives on a tmpfs the program mounts, since ext4
// keeps only about 4 KiB of attributes per inode; without the right to mount it says so and skips.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "model/record_index.hpp"
#include "platform/base/xattr.hpp"

namespace {

namespace fs = std::filesystem;
using file_explorer::IndexBatch;
using file_explorer::RecordIndexState;

constexpr std::size_t kPages = 3125;
constexpr std::size_t kPerPage = 32;
const std::string kRevision(64, 'a');

std::string id(std::uint64_t n) { return fmt::format("00000000-0000-4000-8000-{:012x}", n); }
std::string cursor(std::uint64_t page) { return id(1'000'000'000 + page); }
std::string page_name(std::uint64_t page)
{
    return fmt::format("{}.{}.{}", file_explorer::kRecordIndexV3Attribute, kRevision, cursor(page));
}

// A tmpfs on a fresh folder, unmounted and removed when dropped. It is mounted in a mount
// namespace of this process's own, so that it goes away with the process even if it dies.
class Tmpfs {
  public:
    Tmpfs()
    {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "files-bench-record-index-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            m_error = std::strerror(errno);
            return;
        }
        m_path = pattern;
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool is_mounted() const { return m_mounted; }
    const fs::path& path() const { return m_path; }
    const std::string& error() const { return m_error; }

  private:
    fs::path m_path;
    bool m_mounted = false;
    std::string m_error;
};

// Writes the manifest and the pages of records 1 to 100,000, "/folder <n>/file <n>.txt" each.
bool write_index(const fs::path& root)
{
    const auto set = [&](const std::string& name, const std::string& value) {
        return bool(vask_base::write_attribute(root.c_str(), name.c_str(), value));
    };
    if (!set(file_explorer::kRecordIndexV3Attribute,
             fmt::format(R"({{"schema_version":3,"revision":"{}","initial_cursor":"{}","page_entries":32}})", kRevision,
                         cursor(0))))
        return false;
    for (std::size_t p = 0; p < kPages; ++p) {
        std::string records;
        for (std::size_t i = 0; i < kPerPage; ++i) {
            const std::size_t n = p * kPerPage + i + 1;
            records += fmt::format(R"({}{{"record_id":"{}","path":"/folder {}/file {}.txt","is_dir":false}})",
                                   i ? "," : "", id(n), n / 100, n);
        }
        const std::string next = p + 1 < kPages ? fmt::format(R"("next_cursor":"{}",)", cursor(p + 1)) : "";
        if (!set(page_name(p), fmt::format(R"({{"schema_version":3,"revision":"{}",{}"records":[{}]}})", kRevision,
                                           next, records)))
            return false;
    }
    return true;
}

RecordIndexState state_over(const fs::path& root)
{
    return RecordIndexState([root] { return std::vector<fs::path>{root}; });
}

// One step at a time; a finished walk starts again outside the timing.
void step(benchmark::State& bench, const fs::path& root)
{
    auto state = state_over(root);
    std::size_t records = 0;
    for (auto _ : bench) {
        IndexBatch batch = file_explorer::read_record_index_step(state);
        records += batch.records.size();
        benchmark::DoNotOptimize(batch);
        if (batch.complete) {
            bench.PauseTiming();
            state = state_over(root);
            bench.ResumeTiming();
        }
    }
    bench.SetItemsProcessed(std::int64_t(records));
}

// A whole walk, from a new state to the step that completes it.
void walk(benchmark::State& bench, const fs::path& root)
{
    std::size_t records = 0, steps = 0;
    for (auto _ : bench) {
        auto state = state_over(root);
        records = steps = 0;
        while (!state.is_complete()) {
            records += file_explorer::read_record_index_step(state).records.size();
            ++steps;
        }
    }
    if (records != kPages * kPerPage || steps != kPages)
        bench.SkipWithError(fmt::format("walk returned {} records in {} steps", records, steps).c_str());
    bench.counters["steps"] = double(steps);
    bench.counters["records"] = double(records);
}

// The manifest and every page read with lgetxattr into one buffer: the floor for any reader.
void bare_reads(benchmark::State& bench, const fs::path& root)
{
    std::vector<std::string> names{file_explorer::kRecordIndexV3Attribute};
    for (std::size_t p = 0; p < kPages; ++p)
        names.push_back(page_name(p));
    std::vector<char> buffer(file_explorer::kRecordIndexPageBound + 1);
    for (auto _ : bench) {
        std::size_t bytes = 0;
        for (const auto& name : names) {
            const ssize_t n = ::lgetxattr(root.c_str(), name.c_str(), buffer.data(), buffer.size());
            bytes += n > 0 ? std::size_t(n) : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Tmpfs tmpfs;
    if (!tmpfs.is_mounted()) {
        std::printf("bench record-index: skipped (cannot mount a tmpfs here: %s; run as root)\n", tmpfs.error().c_str());
        return 0;
    }
    const fs::path root = tmpfs.path() / "root";
    fs::create_directory(root);
    if (!write_index(root)) {
        std::fprintf(stderr, "bench record-index: could not write the index attributes\n");
        return 1;
    }
    benchmark::RegisterBenchmark("record_index_step", step, root)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("record_index_walk_100k", walk, root)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_lgetxattr_100k", bare_reads, root)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
