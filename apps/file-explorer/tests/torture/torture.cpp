// file-explorer-torture: copies and moves through the window's entry point (paste_items on the
// operation queue), killed with SIGKILL or stopped at fault points chosen at random across every
// step of a transfer, then recovered as the next run would and checked: every source file whole
// at its source path or under one final name, nothing partial under a final name, no staging left
// that the log does not name, nothing else changed, no folder of the user's removed.
//
// Usage: file-explorer-torture [--points N] [--seconds S] [--seed X] [--keep DIR]
// Exits 0 when nothing was lost, 1 when something was, 77 when it cannot run here (no mounts).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "fileops/clipboard.hpp"
#include "fileops/fault_points.hpp"
#include "fileops/operation_queue.hpp"
#include "fileops/progress.hpp"
#include "fileops/staging.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 65534;

// The item kinds a trial can transfer: one 3 MiB file, a six-level tree with two symlinks and a 2
// MiB file, or that tree plus a folder made read-only (0555) before the transfer.
enum class Shape { SingleFile, DeepTree, ReadOnlySubfolder };
// Kill raises SIGKILL inside the child at the chosen fault point; Cancel requests cancellation on
// the current progress and lets the paste wind itself down.
enum class Action { Kill, Cancel };

// Gives the name used in reports; the final "?" covers a value outside the three cases.
const char* shape_name(Shape shape)
{
    switch (shape) {
    case Shape::SingleFile: return "single-file";
    case Shape::DeepTree: return "deep-tree";
    case Shape::ReadOnlySubfolder: return "read-only-subfolder";
    }
    return "?";
}

// One of the twelve combinations main() builds: shape, same or different tmpfs for the
// destination, and copy or move.
struct Scenario {
    Shape shape;
    bool cross_device;
    TransferMode mode;
};

// For example {DeepTree, true, Move} reads "move deep-tree across devices".
std::string describe(const Scenario& s)
{
    return fmt::format("{} {} {}", s.mode == TransferMode::Move ? "move" : "copy", shape_name(s.shape),
                       s.cross_device ? "across devices" : "on one device");
}

// What a file holds, or a link's target, or "<dir>".
using Tree = std::map<std::string, std::string>;

// Gives the hex SHA-256 of the file's bytes, read in 64 KiB blocks; the loop condition also takes
// the short last block, where read() fails but gcount() is still nonzero. A file that cannot be
// opened feeds the hasher nothing.
std::string digest_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    vask_base::Sha256 hasher;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        hasher.update(std::string_view(buffer, std::size_t(in.gcount())));
    auto digest = hasher.finish();
    return vask_base::to_hex(digest);
}

// Snapshots `root` as relative path to content, with the root itself under "". lstat keeps a
// symlink root as its target text instead of following it; a missing root gives an empty map,
// which check() reads as nothing left at the source. An iterator error ends the walk early.
Tree tree_of(const fs::path& root)
{
    Tree tree;
    std::error_code ec;
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0)
        return tree;
    if (!S_ISDIR(st.st_mode)) {
        tree[""] = S_ISLNK(st.st_mode) ? "link:" + fs::read_symlink(root, ec).string() : digest_of(root);
        return tree;
    }
    tree[""] = "<dir>";
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto rel = it->path().lexically_relative(root).string(); // never through a link
        // Links compare by target text, so a dangling link still matches as long as its target
        // string came through.
        if (it->is_symlink())
            tree[rel] = "link:" + fs::read_symlink(it->path(), ec).string();
        else if (it->is_directory())
            tree[rel] = "<dir>";
        else
            tree[rel] = digest_of(it->path());
    }
    return tree;
}

// Fills `path` with `size` bytes by repeating one pseudo-random block of at most 64 KiB; the last
// write is cut to what remains. A 3 MiB file is 48 full blocks, a 1000-byte file one write of
// 1000. The same seed always gives the same bytes.
void write_file(const fs::path& path, std::size_t size, unsigned seed)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block(std::min<std::size_t>(size, 1 << 16), '\0');
    std::mt19937 random(seed);
    for (auto& c : block)
        c = char(random());
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - written)));
}

// One trial's folders: the source item and what lies around it, and the destination with the
// user's own things in it.
struct Fixture {
    fs::path src_folder, item, dest;
    // Snapshot of the item before any transfer; it is the reference for both a whole source and a
    // whole copy.
    Tree item_tree;
    std::map<fs::path, std::string> outside; // files no operation may change, with their digests
    std::vector<fs::path> user_folders;      // folders of the user's that look like staging
};

// Wipes the previous trial's folders on both mounts and builds them again; main passes the same
// seed every time, so each trial starts from identical content and digests.
Fixture build(const Scenario& s, const fs::path& a, const fs::path& b, unsigned seed)
{
    Fixture f;
    fs::remove_all(a / "src");
    fs::remove_all(a / "dest");
    fs::remove_all(b / "dest");
    f.src_folder = a / "src";
    // Across devices the destination sits on the other tmpfs, so the transfer must cross
    // filesystems.
    f.dest = (s.cross_device ? b : a) / "dest";
    fs::create_directories(f.src_folder);
    fs::create_directories(f.dest);
    switch (s.shape) {
    case Shape::SingleFile:
        f.item = f.src_folder / "report.bin";
        write_file(f.item, std::size_t(3) << 20, seed);
        break;
    case Shape::DeepTree:
    case Shape::ReadOnlySubfolder: {
        f.item = f.src_folder / "Project";
        fs::path level = f.item;
        // Each level gets f0 to f3 of 1000, 8000, 15000 and 22000 bytes and then descends into
        // levelN, six levels deep.
        for (int depth = 0; depth < 6; ++depth) {
            for (int i = 0; i < 4; ++i)
                write_file(level / ("f" + std::to_string(i) + ".txt"), std::size_t(1000 + 7000 * i), seed + depth * 10 + i);
            level /= "level" + std::to_string(depth);
        }
        write_file(f.item / "big.bin", std::size_t(2) << 20, seed + 99);
        // The relative link resolves inside Project; the dangling one checks that links are
        // carried over as links, not as their targets.
        fs::create_symlink("f1.txt", f.item / "link-to-f1");
        fs::create_symlink("missing-target", f.item / "dangling");
        if (s.shape == Shape::ReadOnlySubfolder) {
            // write_file creates locked/ and locked/inner through create_directories.
            write_file(f.item / "locked/kept.txt", 5000, seed + 7);
            write_file(f.item / "locked/inner/deeper.txt", 3000, seed + 8);
        }
        break;
    }
    }
    // The user's own things, which must come through untouched.
    for (const auto& [path, size] : {std::pair{f.src_folder / "other.txt", 4000}, {f.dest / "existing.txt", 3000}})
        write_file(path, std::size_t(size), seed + 1000 + unsigned(size));
    // Two folders of the user's in the destination, one only resembling transfer bookkeeping and
    // one carrying the real staging prefix; recovery must remove neither.
    auto notes = f.dest / ".vask-transfer-my-own-notes-about-the-move-2024-v02";
    write_file(notes / "notes.txt", 2000, seed + 2000);
    auto lookalike = f.dest / (std::string(kStagingPrefix) + "0f1e2d3c-4b5a-4987-a6b5-c4d3e2f1a0b9");
    write_file(lookalike / "payload", 2000, seed + 2001);
    f.user_folders = {notes, lookalike};
    // Every non-folder entry under those folders joins `outside`, the files no trial may change.
    for (const auto& folder : f.user_folders)
        for (const auto& [rel, digest] : tree_of(folder))
            if (digest != "<dir>")
                f.outside[folder / rel] = digest;
    f.outside[f.src_folder / "other.txt"] = digest_of(f.src_folder / "other.txt");
    f.outside[f.dest / "existing.txt"] = digest_of(f.dest / "existing.txt");
    f.item_tree = tree_of(f.item);

    // Only for this shape: hands everything on both mounts to kUser (lchown, so links themselves),
    // then makes locked/ 0555, so the unprivileged child cannot add or remove entries in it.
    // lchown failures are ignored.
    if (s.shape == Shape::ReadOnlySubfolder) {
        for (const auto& root : {a, b})
            for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
                (void)::lchown(it->path().c_str(), kUser, kUser);
        ::chmod((f.item / "locked").c_str(), 0555);
    }
    return f;
}

// `occurrence` counts probe calls of `phase` in one run, starting at 1.
struct Fault {
    TransferPhase phase;
    int occurrence;
    Action action;
};

// Runs the paste as the window does, in a child process; the fault (when given) kills the child or
// stops the paste. Counts of fault points per phase go to `counts_fd` when it is valid.
int run_child(const Scenario& s, const Fixture& f, std::optional<Fault> fault, const fs::path& log, int counts_fd,
              const fs::path& data_home)
{
    // The parent gets the child's pid back at once; the child never returns, ending in _exit or
    // SIGKILL.
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The log is opened before privileges are dropped: the unprivileged user may not create it.
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // Stderr goes to the shared log, so fault lines and the report end up where main and check()
    // read them.
    if (out >= 0) {
        ::dup2(out, 2);
        ::close(out);
    }
    // Supplementary groups and gid are dropped before uid, since after setuid the process can no
    // longer change them; exit code 90 marks a failed drop.
    if (s.shape == Shape::ReadOnlySubfolder &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0))
        ::_exit(90);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    // Probe calls seen per phase in this run.
    std::array<int, kTransferPhaseCount> counts{};
    OperationQueue queue;
    std::optional<PasteReport> report;
    // The paste runs as a queued job, as the window submits it; FaultProbeScope installs the probe
    // around paste_items.
    auto ticket = queue.submit([&] {
        FaultProbe probe = [&](TransferPhase phase) {
            // Incremented before the match, so occurrence 1 is the phase's first call.
            const int seen = ++counts[std::size_t(phase)];
            if (!fault || fault->phase != phase || fault->occurrence != seen)
                return;
            // The "fault: " line goes out before acting; stderr is unbuffered, so it reaches the
            // log even when SIGKILL follows, and main uses it to tell whether the point was
            // reached.
            std::fprintf(stderr, "fault: %s at %s #%d\n", fault->action == Action::Kill ? "kill" : "cancel",
                         std::string(phase_name(phase)).c_str(), seen);
            if (fault->action == Action::Kill)
                ::raise(SIGKILL);
            // For Cancel the probe returns after requesting cancellation, leaving the paste to
            // unwind on its own.
            current_progress()->request_cancel();
        };
        FaultProbeScope scope(&probe);
        report = paste_items({f.item}, f.dest, s.mode);
    });
    queue.wait(ticket, std::nullopt);
    // Only the clean counting run passes a valid descriptor; the whole array goes in one write.
    if (counts_fd >= 0)
        (void)!::write(counts_fd, counts.data(), sizeof counts);
    // Published, failed and unfinished paths go to the log; check() tolerates leftover staging
    // only when its path appears in that text.
    for (const auto& path : report->published)
        std::fprintf(stderr, "published %s\n", path.c_str());
    for (const auto& [path, text] : report->failures)
        std::fprintf(stderr, "failed %s: %s\n", path.c_str(), text.c_str());
    for (const auto& path : report->not_done)
        std::fprintf(stderr, "not done %s\n", path.c_str());
    std::fflush(stderr);
    ::_exit(0);
}

// The next run's cleanup of the destination, as the same user, timed.
double recover(const Scenario& s, const Fixture& f, const fs::path& log, const fs::path& data_home)
{
    // Times the whole recovery, fork and exit included; the child takes the same user and
    // XDG_DATA_HOME as the trial so it sees what the trial left.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (out >= 0) {
            ::dup2(out, 2);
            ::close(out);
        }
        if (s.shape == Shape::ReadOnlySubfolder &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0))
            ::_exit(90);
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        std::fprintf(stderr, "recovery\n");
        // Cleans only the destination folder, as the next run would on start.
        remove_abandoned_staging(f.dest, kStagingPrefix, std::chrono::seconds(0));
        std::fflush(stderr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Gives the whole file as a string, or "" when it cannot be opened.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first few entries where `found` differs from `expected`, for the report.
std::string difference(const Tree& expected, const Tree& found)
{
    std::string text;
    int shown = 0;
    // Missing and differing entries come first, up to five; extra entries are added only while
    // fewer than five were shown. Seven missing entries show five and no extras.
    for (const auto& [rel, digest] : expected) {
        auto at = found.find(rel);
        if (at == found.end())
            text += " (missing " + rel + ")";
        else if (at->second != digest)
            text += " (differs " + rel + ")";
        else
            continue;
        if (++shown == 5)
            break;
    }
    for (const auto& [rel, digest] : found)
        if (!expected.contains(rel) && shown++ < 5)
            text += " (extra " + rel + ")";
    return text;
}

// Everything wrong after a trial, each as one line.
std::vector<std::string> check(const Scenario& s, const Fixture& f, const std::string& log)
{
    std::vector<std::string> problems;
    // Files of the user's must still exist with their recorded digest.
    for (const auto& [path, digest] : f.outside) {
        std::error_code ec;
        if (!fs::exists(path, ec))
            problems.push_back("removed: " + path.string());
        else if (digest_of(path) != digest)
            problems.push_back("changed: " + path.string());
    }
    for (const auto& folder : f.user_folders)
        if (!fs::is_directory(folder))
            problems.push_back("the user's folder was removed: " + folder.string());

    // At the source: the whole item or (after a move) nothing; never part of it.
    const Tree at_source = tree_of(f.item);
    const bool source_whole = at_source == f.item_tree;
    // An empty snapshot means the item left the source; anything other than the full snapshot is a
    // partial item.
    if (!at_source.empty() && !source_whole)
        problems.push_back("a partial item stands at the source's name " + f.item.string());
    // A copy must leave its source exactly as it was.
    if (s.mode == TransferMode::Copy && !source_whole)
        problems.push_back("a copy changed its source");

    // Under final names: whole copies only, at most one.
    std::set<std::string> known;
    for (const auto& [path, digest] : f.outside)
        known.insert(path.lexically_relative(f.dest).begin()->string());
    for (const auto& folder : f.user_folders)
        known.insert(folder.filename().string());
    int whole_copies = 0;
    // Every other destination entry is either staging or a published item.
    for (const auto& entry : fs::directory_iterator(f.dest)) {
        const std::string name = entry.path().filename().string();
        if (known.contains(name))
            continue;
        // Staging may remain after recovery only when the log names it.
        if (name.starts_with(kStagingPrefix)) {
            if (log.find(entry.path().string()) == std::string::npos)
                problems.push_back("staging left behind and not named in the log: " + entry.path().string());
            continue;
        }
        // A published item is judged by content alone, so any final name counts as a whole copy.
        const Tree found = tree_of(entry.path());
        if (found == f.item_tree)
            ++whole_copies;
        else
            problems.push_back("a partial item stands under a final name: " + entry.path().string() +
                               difference(f.item_tree, found));
    }
    if (whole_copies > 1)
        problems.push_back("more than one copy was published");
    // The loss case: the source is no longer whole and no whole copy exists, as with a move
    // interrupted after giving up part of its source without publishing.
    if (!source_whole && whole_copies == 0)
        problems.push_back("LOST: the item is neither whole at its source nor under a final name");
    // A move may also leave privately named entries beside its source; the same log rule applies.
    for (const auto& entry : fs::directory_iterator(f.src_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kStagingPrefix) && log.find(entry.path().string()) == std::string::npos)
            problems.push_back("a private name left next to the source and not named in the log: " +
                               entry.path().string());
    }
    return problems;
}

// Enters a new mount namespace and makes / recursively private so the mounts stay out of the
// host's; two separate 256 MiB tmpfs make "across devices" a real filesystem boundary. mode=0777
// lets the unprivileged trials write there.
bool isolate_and_mount(const fs::path& a, const fs::path& b, std::string& error)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        error = std::string("no private mount namespace: ") + std::strerror(errno);
        return false;
    }
    for (const auto& root : {a, b}) {
        fs::create_directories(root);
        if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=256m,mode=0777") != 0) {
            error = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int points = 200;
    double seconds = 600;
    unsigned seed = unsigned(std::random_device{}());
    std::optional<fs::path> keep;
    // Flags come in pairs; unknown flags and a trailing flag without a value are ignored, and
    // non-numeric values parse as 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view flag = argv[i];
        if (flag == "--points")
            points = std::atoi(argv[i + 1]);
        else if (flag == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (flag == "--seed")
            seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
        else if (flag == "--keep")
            keep = argv[i + 1];
    }
    char pattern[] = "/tmp/files-torture-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 77;
    }
    const fs::path base = pattern;
    ::chmod(base.c_str(), 0755); // the unprivileged trials reach their mounts through it
    const fs::path a = base / "a", b = base / "b";
    std::string error;
    // Mounting needs root; without it, or without the namespace and mounts, the run exits 77 as
    // skipped.
    if (::geteuid() != 0 || !isolate_and_mount(a, b, error)) {
        std::printf("torture skipped: %s\n", ::geteuid() != 0 ? "needs root for its mounts" : error.c_str());
        fs::remove_all(base);
        return 77;
    }
    std::printf("torture: seed %u, up to %d points or %.0f s\n", seed, points, seconds);
    std::mt19937 random(seed);
    // 3 shapes × 2 placements × 2 modes gives twelve scenarios.
    const std::vector<Scenario> scenarios = [] {
        std::vector<Scenario> all;
        for (auto shape : {Shape::SingleFile, Shape::DeepTree, Shape::ReadOnlySubfolder})
            for (bool cross : {false, true})
                for (auto mode : {TransferMode::Copy, TransferMode::Move})
                    all.push_back({shape, cross, mode});
        return all;
    }();

    std::array<int, kTransferPhaseCount> tried{};
    int losses = 0, trials = 0, kills = 0, cancels = 0;
    double longest_recovery = 0;
    const auto started = std::chrono::steady_clock::now();
    // One log file serves every run and is removed before each, so it only ever holds one trial
    // and its recovery.
    const fs::path log = base / "trial.log";
    // A clean run of each scenario counts the fault points of each step; a trial then picks a step
    // at random, a scenario that has it, and one of its points, so that rare steps (putting a
    // source back) are tried as often as common ones.
    const fs::path data_home = a / "data";
    // Each run gets a new empty data directory owned by kUser, so nothing a previous run left
    // there carries over.
    auto fresh_data_home = [&] {
        fs::remove_all(data_home);
        fs::create_directories(data_home);
        ::chown(data_home.c_str(), kUser, kUser);
    };
    std::vector<std::array<int, kTransferPhaseCount>> counts(scenarios.size());
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        fresh_data_home();
        Fixture f = build(scenarios[i], a, b, seed);
        int counts_pipe[2];
        if (::pipe(counts_pipe) != 0)
            return 1;
        fs::remove(log);
        // The counting run has no fault and reports its per-phase probe counts through the pipe.
        pid_t counting = run_child(scenarios[i], f, std::nullopt, log, counts_pipe[1], data_home);
        ::close(counts_pipe[1]);
        // A short read means the child ended before writing its counts, so the phase table would
        // be unusable; the run aborts with the log.
        if (::read(counts_pipe[0], counts[i].data(), sizeof counts[i]) != ssize_t(sizeof counts[i])) {
            std::printf("%s: the clean run reported no fault points\n%s\n", describe(scenarios[i]).c_str(),
                        read_all(log).c_str());
            return 1;
        }
        ::close(counts_pipe[0]);
        ::waitpid(counting, nullptr, 0);
    }
    int missed = 0;
    for (int point = 0; point < points; ++point) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > seconds)
            break;
        // A phase is picked first among those any scenario reaches, then a scenario having it, so
        // each phase is chosen equally often however few scenarios reach it.
        std::vector<TransferPhase> phases;
        for (int p = 0; p < kTransferPhaseCount; ++p)
            if (std::any_of(counts.begin(), counts.end(), [&](const auto& c) { return c[std::size_t(p)] > 0; }))
                phases.push_back(TransferPhase(p));
        const TransferPhase phase = phases[random() % phases.size()];
        std::vector<std::size_t> having;
        for (std::size_t i = 0; i < scenarios.size(); ++i)
            if (counts[i][std::size_t(phase)] > 0)
                having.push_back(i);
        const std::size_t chosen = having[random() % having.size()];
        const Scenario& s = scenarios[chosen];
        // Occurrence is uniform in 1..count: a count of 4 gives random() % 4 + 1, one of 1 to 4.
        // Kill and Cancel are equally likely.
        const Fault fault{phase, int(random() % unsigned(counts[chosen][std::size_t(phase)])) + 1,
                          random() % 2 ? Action::Kill : Action::Cancel};
        fresh_data_home();

        // The trial itself, on a fresh fixture.
        Fixture f = build(s, a, b, seed);
        fs::remove(log);
        pid_t child = run_child(s, f, fault, log, -1, data_home);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Recovery runs after every trial, killed or cancelled, before anything is checked.
        const double recovery_ms = recover(s, f, log, data_home);
        longest_recovery = std::max(longest_recovery, recovery_ms);
        const std::string text = read_all(log);
        if (text.find("fault: ") == std::string::npos) {
            ++missed; // this run had fewer points of that step than the clean one
            --point;
            // Misses are retried without counting as points; more misses than requested points
            // ends the loop.
            if (missed > points)
                break;
            continue;
        }
        ++trials;
        ++tried[std::size_t(phase)];
        (fault.action == Action::Kill ? kills : cancels) += 1;
        auto problems = check(s, f, text);
        if (!problems.empty()) {
            ++losses;
            std::printf("FAIL %s, %s at %s #%d:\n", describe(s).c_str(), fault.action == Action::Kill ? "kill" : "cancel",
                        std::string(phase_name(phase)).c_str(), fault.occurrence);
            for (const auto& problem : problems)
                std::printf("  %s\n", problem.c_str());
            std::printf("  log:\n%s\n", text.c_str());
            // With --keep, the whole base folder (both mounts and the log) is copied to trial-N,
            // links as links; copy errors are ignored.
            if (keep) {
                std::error_code ec;
                fs::create_directories(*keep, ec);
                fs::copy(base, *keep / ("trial-" + std::to_string(trials)), fs::copy_options::recursive |
                                                                             fs::copy_options::copy_symlinks, ec);
            }
        }
    }
    // "stops" counts the Cancel trials; "not reached" counts misses.
    std::printf("torture: %d points tried (%d kills, %d stops), %d with a loss or fault, %d not reached; "
                "longest recovery %.1f ms\n",
                trials, kills, cancels, losses, missed, longest_recovery);
    std::printf("points by step:");
    for (int p = 0; p < kTransferPhaseCount; ++p)
        std::printf(" %s %d", std::string(phase_name(TransferPhase(p))).c_str(), tried[std::size_t(p)]);
    std::printf("\n");
    ::umount2(a.c_str(), MNT_DETACH);
    ::umount2(b.c_str(), MNT_DETACH);
    fs::remove_all(base);
    // Exit 1 when any trial had a problem, even one not marked LOST.
    return losses == 0 ? 0 : 1;
}
