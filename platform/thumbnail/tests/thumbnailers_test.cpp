/*
 * Tests the thumbnailer layer: loading .thumbnailer entries from a list of data directories,
 * looking them up by MIME type, guessing MIME types from file names, reading the XDG data
 * directory variables and running an external thumbnailer process. The run tests use a fixture
 * that writes a shell script into a temporary folder and builds a Thumbnailer whose Exec runs it
 * with /bin/sh, so the script sees the expanded placeholders as "$@". They check that the produced
 * preview is decoded and scaled, that bad output of any kind fails, and that a thumbnailer past
 * its time limit is killed with its whole process group.
 */
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/thumbnail/tests/fixtures.hpp"
#include "platform/thumbnail/thumbnailers.hpp"

namespace thumbnail {
namespace {

using thumbnail_test::TempDir;

// Maps each loaded entry back to its .thumbnailer file, relative to the temporary folder, so the
// expected result can be written as short strings in load order.
std::vector<std::string> sources_of(const std::vector<Thumbnailer>& entries,
                                    const std::filesystem::path& base)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.source.lexically_relative(base).string());
    return out;
}

TEST(Thumbnailers, EntriesAreReadHiddenAndSkippedAsTheBaseDirectoryRulesSay)
{
    TempDir dir;
    // Decoy keys sit in [Desktop Entry] and [Other], plus a localized Name, so the checks below
    // show that only keys inside [Thumbnailer Entry] are taken.
    const auto entry = [](std::string_view try_exec, std::string_view exec, std::string_view types) {
        return fmt::format(
            "# comment\n[Desktop Entry]\nExec=wrong\n[Thumbnailer Entry]\nTryExec={}\nExec={}\n"
            "MimeType={}\nName[de]=x\n[Other]\nExec=also wrong\n",
            try_exec, exec, types);
    };
    dir.write("home/thumbnailers/a.thumbnailer", entry("", "a-thumb %i %o", "image/x-a;"));
    dir.write("home/thumbnailers/missing.thumbnailer",
              entry("/nonexistent/program", "missing %i %o", "image/x-missing"));
    // notes.txt lacks the .thumbnailer suffix and no-exec has no Exec, so neither appears in the
    // expected list.
    dir.write("home/thumbnailers/notes.txt", entry("", "not an entry", "image/x-a"));
    dir.write("home/thumbnailers/no-exec.thumbnailer", "[Thumbnailer Entry]\nMimeType=image/x-b;\n");
    dir.write("system/thumbnailers/a.thumbnailer", entry("", "hidden %i %o", "image/x-a;image/x-hidden"));
    // The MimeType list shows that an escaped semicolon stays part of a type and that empty items
    // are dropped, as checked at the entries[1] assertions.
    dir.write("system/thumbnailers/b.thumbnailer",
              entry("sh", R"(b-thumb -s %s "%u" %o)", "image/x-b;application/x-semi\\;colon;;"));
    dir.write("system/thumbnailers/missing.thumbnailer", entry("", "shown? no: hidden", "image/x-missing"));

    // The absent directory does not exist and is passed over; system's a.thumbnailer is hidden by
    // home's file of the same name, so image/x-hidden ends up with no thumbnailer.
    const auto entries = load_thumbnailers({dir / "home", dir / "absent", dir / "system"});
    // "missing" in home hides system's file of the same name even though its TryExec fails.
    EXPECT_EQ(
        sources_of(entries, dir.path()),
        (std::vector<std::string>{"home/thumbnailers/a.thumbnailer", "system/thumbnailers/b.thumbnailer"}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].exec, "a-thumb %i %o");
    EXPECT_EQ(entries[1].try_exec, "sh");
    EXPECT_EQ(entries[1].mime_types, (std::vector<std::string>{"image/x-b", "application/x-semi;colon"}));

    struct Lookup {
        const char* type;
        const char* source; // null: none
    };
    // Lookup ignores case ("IMAGE/X-B" finds b), and types listed only in hidden or dropped
    // entries give null.
    for (const Lookup l : {Lookup{"image/x-a", "home/thumbnailers/a.thumbnailer"},
                           Lookup{"IMAGE/X-B", "system/thumbnailers/b.thumbnailer"},
                           Lookup{"image/x-hidden", nullptr}, Lookup{"image/x-missing", nullptr}}) {
        const Thumbnailer* found = thumbnailer_for(entries, l.type);
        if (l.source) {
            ASSERT_NE(found, nullptr) << l.type;
            EXPECT_EQ(found->source, dir / l.source) << l.type;
        } else {
            EXPECT_EQ(found, nullptr) << l.type;
        }
    }
}

TEST(Thumbnailers, MimeTypesByExtension)
{
    // Only the final path component's last extension counts, matched without regard to case:
    // "dir.png/file" and ".mp4" have none, and unknown ones fall back to application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"a.JPG", "image/jpeg"},
        {"dir.d/movie.mkv", "video/x-matroska"},
        {"b.epub", "application/epub+zip"},
        {"font.ttf", "font/ttf"},
        {"x.svg", "image/svg+xml"},
        {"song.flac", "audio/flac"},
        {".mp4", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {"dir.png/file", "application/octet-stream"},
        {"a.unknownext", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(mime_type_for_name(name), type) << name;
}

TEST(Thumbnailers, DataDirectoriesFollowTheEnvironment)
{
    // The current values are saved so they can be put back at the end, since setenv changes the
    // whole test process.
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto home = keep("XDG_DATA_HOME"), dirs = keep("XDG_DATA_DIRS");
    ::setenv("XDG_DATA_HOME", "/h/data", 1);
    ::setenv("XDG_DATA_DIRS", "/s1:relative:/s2", 1);
    // The relative entry in XDG_DATA_DIRS is dropped, and XDG_DATA_HOME always comes first.
    EXPECT_EQ(xdg_data_dirs(), (std::vector<std::filesystem::path>{"/h/data", "/s1", "/s2"}));
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(xdg_data_dirs(),
              (std::vector<std::filesystem::path>{"/h/data", "/usr/local/share", "/usr/share"}));
    home ? ::setenv("XDG_DATA_HOME", home->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    dirs ? ::setenv("XDG_DATA_DIRS", dirs->c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
}

struct RunFixture : ::testing::Test {
    TempDir dir;
    // Initialized after dir because members initialize in declaration order; the space and the odd
    // extension test argument quoting and URI escaping.
    std::filesystem::path input = dir.write("in put.weird", "content");

    // A thumbnailer running `script` with sh, which gets the listed arguments.
    Thumbnailer script_thumbnailer(std::string_view script, std::string_view args)
    {
        const auto path = dir.write("thumb.sh", script);
        // The script path is quoted so it stays one word when Exec is split; args are appended as
        // written, leaving placeholders for run_thumbnailer to expand.
        return {.exec = fmt::format("/bin/sh \"{}\" {}", path.string(), args), .mime_types = {"x/y"}};
    }
};

TEST_F(RunFixture, ScriptThumbnailerPreviewIsDecoded)
{
    const auto prepared = dir.write("prepared.png", encode_png(thumbnail_test::gradient(300, 150)).value());
    // The script writes each argument on its own line to args, then copies the prepared PNG to $3,
    // which is the %o output path.
    const auto thumbnailer = script_thumbnailer(fmt::format("printf '%s\\n' \"$@\" > '{}'\ncp '{}' \"$3\"\n",
                                                            (dir / "args").string(), prepared.string()),
                                                "%i %u %o %s 100%%");
    // The 300x150 preview comes back scaled to fit 128, keeping its 2:1 ratio: 128x64.
    auto image = run_thumbnailer(thumbnailer, input, 128, std::chrono::seconds(10));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 128u);
    EXPECT_EQ(image->height, 64u);

    std::ifstream args_file(dir / "args");
    std::vector<std::string> args;
    for (std::string line; std::getline(args_file, line);)
        args.push_back(line);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], input.string()) << "a path with a space stays one argument";
    EXPECT_EQ(args[1], "file://" + dir.path().string() + "/in%20put.weird");
    const std::filesystem::path output = args[2];
    EXPECT_EQ(output.filename(), "preview.png");
    EXPECT_EQ(args[3], "128");
    EXPECT_EQ(args[4], "100%");
    EXPECT_FALSE(std::filesystem::exists(output.parent_path())) << "the private folder is removed";
}

TEST_F(RunFixture, FailingThumbnailersFail)
{
    struct Case {
        const char* name;
        std::string script, args;
    };
    // With args "%o" the output path is $1, so each script acts on the file the caller will read.
    const Case cases[] = {
        {"exits with failure", "exit 3\n", "%o"},
        {"writes nothing", "exit 0\n", "%o"},
        {"writes garbage", "echo garbage > \"$1\"\n", "%o"},
        {"writes a link", "ln -s /etc/passwd \"$1\"\n", "%o"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(
            run_thumbnailer(script_thumbnailer(c.script, c.args), input, 128, std::chrono::seconds(10)))
            << c.name;
    // A program that does not exist and an Exec with an unclosed quote both fail rather than run.
    const Thumbnailer absent{.exec = "/nonexistent/thumbnailer %i %o", .mime_types = {"x/y"}};
    EXPECT_FALSE(run_thumbnailer(absent, input, 128, std::chrono::seconds(10)));
    const Thumbnailer unclosed{.exec = "/bin/true \"%i", .mime_types = {"x/y"}};
    EXPECT_FALSE(run_thumbnailer(unclosed, input, 128, std::chrono::seconds(10)));
}

TEST_F(RunFixture, SlowThumbnailerIsKilledWithItsGroup)
{
    // Orphans come to this process instead of the system's first process, so that the test can
    // see how the thumbnailer's own child ended and reap it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto pids = dir / "pids";
    // The shell starts a child of its own, then becomes `sleep` itself.
    const auto thumbnailer = script_thumbnailer(
        fmt::format("sleep 30 &\necho $$ $! > '{}'\nexec sleep 30\n", pids.string()), "%o");
    // 300 ms is far below the scripts' 30 s sleeps, so the run can only end by timing out.
    auto image = run_thumbnailer(thumbnailer, input, 128, std::chrono::milliseconds(300));
    EXPECT_FALSE(image);

    std::ifstream in(pids);
    pid_t leader = 0, child = 0;
    in >> leader >> child;
    ASSERT_GT(leader, 0);
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t reaped = 0;
    // Polls up to 500 times every 10 ms, about 5 s, for the orphaned child to be reaped here.
    for (int i = 0; i < 500 && reaped == 0; ++i) {
        reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, child) << "the thumbnailer's child was killed with its group";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    errno = 0;
    // A negative pid with signal 0 probes the whole group without sending anything.
    EXPECT_EQ(::kill(-leader, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the leader is reaped and its group is gone";
}

} // namespace
} // namespace thumbnail
