// The preview service's helper processes: hostile files are cut off at the time limit, stopping
// the service never waits for them, nothing a thumbnailer starts outlives its job, and a helper
// that answers wrongly fails only its job.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/file_uri.hpp"
#include "platform/thumbnail/freedesktop_cache.hpp"
#include "platform/thumbnail/helper_protocol.hpp"
#include "platform/thumbnail/preview_helper.hpp"
#include "platform/thumbnail/tests/fixtures.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Set when GCC reports AddressSanitizer through __SANITIZE_ADDRESS__.
#define TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set when Clang reports AddressSanitizer through __has_feature.
#define TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TEST_ADDRESS_SANITIZER
// Lets the memory-limit test skip itself at run time instead of being left out at compile time.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using thumbnail::Category;
using thumbnail::ThumbKey;
using thumbnail::ThumbnailService;
using thumbnail::ThumbStatus;
using thumbnail_test::TempDir;

// A PDF whose page draws form 1 `calls` times, each form k < `levels` draws form k + 1 `calls`
// times, and the last form draws a line: calls^levels lines from a few kilobytes.
std::string nested_forms_pdf(int levels, int calls)
{
    // Objects are numbered from 1 in push order: catalog 1, pages 2, page 3, page contents 4, and
    // forms from 5. For levels 6 and calls 60, the page causes 60^6 = 46,656,000,000 line draws;
    // for levels 2 and calls 3, only 9.
    std::vector<std::string> objects;
    // Length is one more than the content because it also counts the newline written before
    // endstream.
    auto stream = [](std::string dictionary, const std::string& content) {
        return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dictionary, content.size() + 1,
                           content);
    };
    std::string draws;
    for (int i = 0; i < calls; ++i)
        draws += "/X Do\n";
    // Four objects come before the first form, so forms start at object 5.
    const int first_form = 5;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                  "/Resources << /XObject << /X {} 0 R >> >> >>",
                                  first_form));
    objects.push_back(stream("", draws));
    for (int level = 1; level <= levels; ++level) {
        const std::string common = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
        // Each form below the last points to the next object number: the level-1 form (object 5)
        // draws object 6.
        if (level < levels)
            objects.push_back(stream(
                fmt::format("{} /Resources << /XObject << /X {} 0 R >> >>", common, first_form + level),
                draws));
        else
            objects.push_back(stream(common, "0 0 m 612 792 l S"));
    }
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    // Each offset is recorded before its object is appended, so it is the object's starting byte
    // for the xref table.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    // The table has one more entry than there are objects, for the free entry 0; each in-use entry
    // is a 10-digit zero-padded offset with generation 00000, listed in object order.
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const auto offset : offsets)
        pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf +=
        fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

// An 8-bit BMP of `width` × `height` pixels of one palette colour, run-length coded (RLE8), so
// that a picture of 400 MB decoded is a file of well under a megabyte.
std::string rle8_bmp(std::uint32_t width, std::uint32_t height)
{
    // Appends the low `bytes` bytes of v, least significant first.
    auto le = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    std::string row;
    // Runs are at most 255 pixels of palette index 7. For width 10,000 this gives 39 runs of 255
    // (9,945 pixels) and one run of 55.
    for (std::uint32_t left = width; left > 0;) {
        const auto run = std::min<std::uint32_t>(255, left);
        row += {char(run), char(7)};
        left -= run;
    }
    row += std::string(2, '\0'); // end of line
    std::string pixels;
    // Every row is identical, so the data grows by one short row per line, which keeps a
    // 10,000-line picture small.
    for (std::uint32_t y = 0; y < height; ++y)
        pixels += row;
    pixels += {char(0), char(1)}; // end of picture
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += {char(i), char(255 - i), char(i * 7), char(0)};
    std::string info;
    le(info, 40, 4);
    le(info, width, 4);
    le(info, height, 4);
    le(info, 1, 2); // planes
    le(info, 8, 2); // bits per pixel
    le(info, 1, 4); // BI_RLE8
    le(info, pixels.size(), 4);
    le(info, 2835, 4);
    le(info, 2835, 4);
    le(info, 256, 4); // colours used
    le(info, 0, 4);
    // 14-byte file header + 40-byte info header + 1024-byte palette = 1078.
    const std::size_t offset = 14 + info.size() + palette.size();
    std::string file = "BM";
    le(file, offset + pixels.size(), 4);
    le(file, 0, 4);
    le(file, offset, 4);
    return file + info + palette + pixels;
}

// The pids of the helper processes this process started (any thread).
std::vector<pid_t> helper_processes()
{
    // Each thread has its own children list, and a child appears under the thread that started it,
    // so every task is read. Only processes whose name begins with the truncated helper name are
    // kept.
    std::vector<pid_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;) {
            std::ifstream comm(fmt::format("/proc/{}/comm", pid));
            std::string name;
            std::getline(comm, name);
            if (name.starts_with("vask-preview-he")) // the kernel keeps 15 characters
                out.push_back(pid);
        }
    }
    return out;
}

bool process_gone(pid_t pid)
{
    // Signal 0 sends nothing and only checks that the process exists; ESRCH means there is no such
    // process. errno is cleared first so a stale value is not mistaken for the answer.
    errno = 0;
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Waits (at most 10 s) until `pid` no longer exists.
bool becomes_gone(pid_t pid)
{
    // Polls every 10 ms and gives up after 10 s.
    const auto give_up = Clock::now() + 10s;
    while (!process_gone(pid)) {
        if (Clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Polls `condition` every 10 ms until it holds or `limit` passes.
template <typename Condition> bool eventually(Condition condition, std::chrono::seconds limit = 20s)
{
    const auto give_up = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct HelperTest : ::testing::Test {
    TempDir dir;
    // One worker, so jobs run one at a time. The shared cache lives inside the temporary
    // directory, and the thumbnailer list is explicitly empty, so only a thumbnailer a test sets
    // itself is configured.
    thumbnail::ServiceOptions options = [this] {
        thumbnail::ServiceOptions o;
        o.workers = 1;
        o.freedesktop_root = dir / "desktop-cache";
        o.thumbnailers = std::vector<thumbnail::Thumbnailer>{};
        return o;
    }();

    // The cache folder and the edge of 256 are shared by every test. If creation fails, the
    // failure is recorded and nullptr is returned.
    std::shared_ptr<ThumbnailService> make()
    {
        auto service = ThumbnailService::create({}, dir / "cache", 256, options);
        EXPECT_TRUE(service.has_value());
        return service ? *service : nullptr;
    }

    static ThumbKey key_of(const ThumbnailService& service, const std::filesystem::path& path)
    {
        // The stat result is not checked: for a missing path, st stays zeroed, giving an mtime and
        // size of 0. The mtime is whole seconds times 1000.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return ThumbKey::of_path_meta(path, std::uint64_t(st.st_mtim.tv_sec) * 1000,
                                      std::uint64_t(st.st_size), service.key_value());
    }

    // Asks for the preview of `path` and waits (at most `limit`) for it to settle.
    static ThumbStatus settle(ThumbnailService& service, const std::filesystem::path& path, Category category,
                              std::chrono::seconds limit = 30s)
    {
        // The first request queues the job; once the service is idle, a second request with the
        // same key reads the settled status. If the wait times out, the expectation fails but the
        // current status is still returned.
        const auto key = key_of(service, path);
        (void)service.request_file(key, category, path);
        EXPECT_TRUE(service.block_until_idle(limit)) << path;
        return service.request_file(key, category, path).status;
    }

    std::filesystem::path jpeg(std::string_view name)
    {
        // Writes a 320 × 240 gradient JPEG, small enough for any limit set here.
        return dir.write(name, thumbnail::encode_jpeg(thumbnail_test::gradient(320, 240), 80).value());
    }

    bool failure_recorded(const std::filesystem::path& file)
    {
        // The service's failures are expected under fail/vask-files, named by the MD5 of the
        // file's URI as in the cache's own tests.
        const auto name = thumbnail::FreedesktopCache::file_name_for_uri(vask_base::file_uri_from_path(file));
        return std::filesystem::exists(dir / "desktop-cache/fail/vask-files" / name);
    }

    std::filesystem::path script(std::string_view name, std::string_view body)
    {
        // A shebang is prepended, and the permissions are owner-only with execute, so the service
        // can run it.
        const auto path = dir.write(name, fmt::format("#!/bin/sh\n{}", body));
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

TEST_F(HelperTest, AHostilePdfFailsAtTheTimeLimitAndTheNextFileIsPreviewed)
{
    // The tame PDF renders within 2 s, and the hostile file is under 8 KB, so its failure can come
    // only from the rendering work its 60^6 draws need.
    options.thumbnailer_time_limit = 2s;
    auto service = make();
    // The same shape, small: a PDF this program renders, so the large one fails for its size alone.
    const auto tame = dir.write("tame.pdf", nested_forms_pdf(2, 3));
    EXPECT_EQ(settle(*service, tame, Category::Pdf), ThumbStatus::Ready);

    const auto hostile = dir.write("hostile.pdf", nested_forms_pdf(6, 60));
    ASSERT_LT(std::filesystem::file_size(hostile), 8192u);
    EXPECT_EQ(settle(*service, hostile, Category::Pdf), ThumbStatus::Failed);
    // Recorded in the shared cache as any failed preview is.
    EXPECT_TRUE(failure_recorded(hostile));
    // The killed helper is replaced.
    EXPECT_EQ(settle(*service, jpeg("after.jpg"), Category::Image), ThumbStatus::Ready);
}

TEST_F(HelperTest, DestroyingTheServiceDuringARenderReturnsPromptly)
{
    // The limit is far above the 5 s allowed for destruction, so a prompt return cannot come from
    // the render timing out.
    options.thumbnailer_time_limit = 120s;
    auto service = make();
    const auto hostile = dir.write("hostile.pdf", nested_forms_pdf(6, 60));
    (void)service->request_file(key_of(*service, hostile), Category::Pdf, hostile);
    // The helpers are captured while they run, so the check after destruction has their pids.
    ASSERT_TRUE(eventually([] { return !helper_processes().empty(); })) << "no helper started";
    const auto helpers = helper_processes();
    // Let the render get under way.
    std::this_thread::sleep_for(500ms);
    // One pending job shows the render is still running when the service is dropped.
    EXPECT_EQ(service->pending(), 1u);

    const auto start = Clock::now();
    // Releases the test's reference while the render is running; returning within 5 s requires the
    // helpers to be stopped, not waited for.
    service.reset();
    EXPECT_LT(Clock::now() - start, 5s) << "the service waited for a render";
    for (const pid_t pid : helpers)
        EXPECT_TRUE(process_gone(pid)) << "helper " << pid << " was left behind";
}

// pid_file is where the thumbnailer records its sleeper. The destructor kills a surviving sleeper,
// so a failed test does not leave a 300 s sleep running.
struct ThumbnailerDescendantsTest : HelperTest {
    std::filesystem::path pid_file = dir / "sleeper.pid";
    pid_t sleeper = 0;

    ~ThumbnailerDescendantsTest() override
    {
        if (sleeper > 0 && !process_gone(sleeper))
            ::kill(sleeper, SIGKILL);
    }

    // A thumbnailer for video/mp4 that starts a sleeper in a session of its own (out of reach of
    // its process group), waits until the sleeper's pid is written, then runs `rest`.
    void use_thumbnailer(std::string_view rest)
    {
        // setsid puts the sleeper in a new session, outside the thumbnailer's process group.
        // Inside sh -c, $0 is the pid file path; writing to .tmp and then renaming means a reader
        // never sees a half-written pid. The script polls every 20 ms until the file exists before
        // running `rest`.
        const auto program =
            script("thumb.sh",
                   fmt::format(R"(setsid sh -c 'sleep 300 & echo $! > "$0.tmp"; mv "$0.tmp" "$0"; wait' '{}' &
while [ ! -e '{}' ]; do sleep 0.02; done
{}
)",
                               pid_file.string(), pid_file.string(), rest));
        // %i and %o are replaced with the input file and the output path; only video/mp4 files
        // reach this thumbnailer.
        options.thumbnailers = std::vector<thumbnail::Thumbnailer>{
            {.exec = fmt::format("{} %i %o", program.string()), .mime_types = {"video/mp4"}}};
    }

    pid_t read_sleeper()
    {
        std::ifstream in(pid_file);
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
};

TEST_F(ThumbnailerDescendantsTest, WhatAThumbnailerStartsInANewSessionDiesWithItsJob)
{
    struct Case {
        const char* name;
        const char* rest;
    };
    // One thumbnailer outlives the 2 s limit and the other exits at once without a preview; in
    // both cases the sleeper must die with the job.
    for (const Case c :
         {Case{"runs past its limit", "exec sleep 300"}, Case{"exits without a preview", "exit 0"}}) {
        SCOPED_TRACE(c.name);
        // Removing the old pid file makes both the script's wait and read_sleeper see this case's
        // sleeper.
        std::filesystem::remove(pid_file);
        use_thumbnailer(c.rest);
        options.thumbnailer_time_limit = 2s;
        auto service = make();
        const auto clip = dir.write(fmt::format("clip-{}.mp4", c.rest[0]), "not really a video");
        EXPECT_EQ(settle(*service, clip, Category::Video), ThumbStatus::Failed);
        sleeper = read_sleeper();
        ASSERT_GT(sleeper, 0) << "the thumbnailer never started its sleeper";
        EXPECT_TRUE(becomes_gone(sleeper)) << "the sleeper " << sleeper << " outlived the job";
        // Kills a surviving sleeper so the next case starts with no leftover process.
        if (!process_gone(sleeper))
            ::kill(sleeper, SIGKILL);
        EXPECT_TRUE(failure_recorded(clip));
    }
}

TEST_F(ThumbnailerDescendantsTest, StoppingTheServiceKillsWhatAThumbnailerStarted)
{
    use_thumbnailer("exec sleep 300");
    options.thumbnailer_time_limit = 120s;
    auto service = make();
    const auto clip = dir.write("clip.mp4", "not really a video");
    (void)service->request_file(key_of(*service, clip), Category::Video, clip);
    // The pid file exists only once the thumbnailer has started its sleeper, so the job is under
    // way when the service is stopped.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pid_file); }))
        << "the thumbnailer did not start";
    sleeper = read_sleeper();
    ASSERT_GT(sleeper, 0);
    const auto helpers = helper_processes();

    const auto start = Clock::now();
    service.reset();
    EXPECT_LT(Clock::now() - start, 5s) << "the service waited for a thumbnailer";
    EXPECT_TRUE(becomes_gone(sleeper)) << "the sleeper " << sleeper << " outlived the service";
    for (const pid_t pid : helpers)
        EXPECT_TRUE(process_gone(pid)) << "helper " << pid << " was left behind";
    // Stopping is not the file's fault.
    EXPECT_FALSE(failure_recorded(clip));
}

TEST_F(HelperTest, DecodingIsBoundedByTheMemoryLimit)
{
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "built with AddressSanitizer, whose shadow memory rules out a bound on the address space";
    // 10,000 × 10,000 pixels: a format Qt decodes only in full, 100 MB as it comes and 400 MB
    // once turned into colour for smooth scaling; within the decode limits set here.
    options.limits.max_source_pixels = options.limits.max_full_decode_pixels = 100'000'000;
    options.thumbnailer_time_limit = 60s;
    const auto big = dir.write("big.bmp", rle8_bmp(10'000, 10'000));
    {
        // A limit of 0 means no bound, as the expected Ready result shows. The block scope
        // destroys this service before the bounded one is made.
        options.memory_limit = 0;
        auto unbounded = make();
        EXPECT_EQ(settle(*unbounded, big, Category::Image), ThumbStatus::Ready)
            << "the picture decodes without the bound";
    }
    // Removes the preview stored by the unbounded run, so the bounded service cannot answer from
    // the cache and must decode again.
    std::filesystem::remove_all(dir / "desktop-cache");
    // 256 MiB (268,435,456 bytes), below the roughly 400 MB the decoded picture needs.
    options.memory_limit = 256u << 20;
    auto service = make();
    EXPECT_EQ(settle(*service, big, Category::Image), ThumbStatus::Failed);
    // A small JPEG after the failure must still be previewed, so the failed helper was replaced.
    EXPECT_EQ(settle(*service, jpeg("small.jpg"), Category::Image), ThumbStatus::Ready);
}

TEST_F(HelperTest, AHelperThatAnswersWronglyFailsTheJobAndTheServiceGoesOn)
{
    using thumbnail::helper::answer_frame;
    using thumbnail::helper::hello_frame;
    const auto bytes = [](std::vector<std::uint8_t> v) { return std::string(v.begin(), v.end()); };
    const auto hello = bytes(hello_frame());
    const auto good = bytes(answer_frame({.image = thumbnail_test::gradient(8, 8), .tried = true}));
    const auto first = dir / "first.jpg";
    // The size of the frame the service is expected to send for first.jpg at edge 256, used below
    // with head -c so the fake helper reads exactly one whole request before exiting.
    const auto first_request_size =
        thumbnail::helper::request_frame(
            {.kind = thumbnail::helper::RequestKind::ImageFile, .edge = 256, .path = first})
            .value()
            .size();
    struct Case {
        const char* name;
        std::string output;
        std::string then;
    };
    // Every case but two then runs exec sleep 300, keeping the fake helper alive, so the job fails
    // because of what the helper wrote, not because it exited. "a picture larger than asked for"
    // is 300 wide against an edge of 256.
    const Case cases[] = {
        {"a greeting that is not one", "not a greeting", "exec sleep 300"},
        {"a length over the bound",
         hello + "\xff\xff\xff\x7f"
                 "garbage",
         "exec sleep 300"},
        {"an empty frame", hello + std::string(4, '\0'), "exec sleep 300"},
        {"a message that is not an answer", hello + bytes({5, 0, 0, 0, 9, 9, 9, 9, 9}), "exec sleep 300"},
        {"a picture larger than asked for",
         hello + bytes(answer_frame({.image = thumbnail_test::gradient(300, 2), .tried = true})),
         "exec sleep 300"},
        // Exits once it has read the whole request, so that the answer, not the request, is cut off.
        {"an answer cut short", hello + good.substr(0, good.size() - 5),
         fmt::format("head -c {} >/dev/null; exit 0", first_request_size)},
        {"nothing at all", "", "exit 3"},
        {"no answer before the limit", hello, "exec sleep 300"},
    };
    options.thumbnailer_time_limit = 2s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper's first start writes `output`; later starts are the real helper.
        const auto output = dir.write("output.bin", c.output);
        const auto marker = dir / "started-once";
        std::filesystem::remove(marker);
        options.helper = script(
            "helper.sh",
            fmt::format("if [ ! -e '{}' ]; then\n: > '{}'\ncat '{}'\n{}\nfi\nexec '{}' \"$@\"\n",
                        marker.string(), marker.string(), output.string(), c.then, VASK_PREVIEW_HELPER));
        auto service = make();
        // first.jpg is written only now; its path was fixed earlier so the request size could be
        // computed.
        jpeg("first.jpg");
        EXPECT_EQ(settle(*service, first, Category::Image), ThumbStatus::Failed);
        EXPECT_EQ(settle(*service, jpeg("second.jpg"), Category::Image), ThumbStatus::Ready);
        // Clears the previews and failure records, so nothing stored in one case decides the next.
        std::filesystem::remove_all(dir / "desktop-cache");
    }
}

TEST_F(HelperTest, WithoutAHelperNothingIsDecodedAndNothingRecorded)
{
    options.helper = dir / "no-such-helper";
    auto service = make();
    const auto photo = jpeg("photo.jpg");
    // Without a runnable helper, the image is not decoded in this process either, and the failure
    // is not blamed on the file.
    EXPECT_EQ(settle(*service, photo, Category::Image), ThumbStatus::Failed);
    EXPECT_FALSE(failure_recorded(photo)) << "a missing helper says nothing about the file";

    // A thumbnailer is not run in this process either.
    options.helper = dir / "no-such-helper";
    // If the thumbnailer ran anywhere, this file would exist; with no helper, it must not be
    // created.
    const auto ran = dir / "ran";
    const auto program = script("thumb.sh", fmt::format("touch '{}'\n", ran.string()));
    options.thumbnailers = std::vector<thumbnail::Thumbnailer>{
        {.exec = fmt::format("{} %i %o", program.string()), .mime_types = {"video/mp4"}}};
    auto again = make();
    const auto clip = dir.write("clip.mp4", "x");
    EXPECT_EQ(settle(*again, clip, Category::Video), ThumbStatus::Failed);
    EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST(FindPreviewHelper, ANamedHelperIsTheOnlyOneTried)
{
    TempDir dir;
    // A path that does not exist and a folder are both refused; an executable file named
    // explicitly is returned as given.
    EXPECT_EQ(thumbnail::find_preview_helper(dir / "absent"), std::nullopt);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(thumbnail::find_preview_helper(dir / "folder"), std::nullopt) << "not a program";
    const auto named = dir.write("helper", "#!/bin/sh\n");
    std::filesystem::permissions(named, std::filesystem::perms::owner_all);
    EXPECT_EQ(thumbnail::find_preview_helper(named), named);
    // Unnamed, the build tree's helper is found.
    EXPECT_NE(thumbnail::find_preview_helper(std::nullopt), std::nullopt);
}

} // namespace
