/*
 * Turns preview requests into states the UI can poll without ever waiting on a decode. request
 * records one slot per key and queues a Job; worker threads pop jobs, produce an image through
 * their own PreviewHelper and report back through finish. Slots, the queue, the pending, ready and
 * finished counters, the request clock and the frame number all sit behind one mutex: work_ready
 * wakes workers when a job is queued, and idle wakes waiters when pending reaches zero. Images
 * come from an attribute reader's bytes, from the service's own PNG folder for content-hash keys,
 * or from the freedesktop cache for path keys, with the helper as fallback. begin_frame drops
 * queued work nobody asked for lately, and destruction sets stopping, writes the eventfd and joins
 * the workers.
 */
#include "platform/thumbnail/thumbnail_service.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <spdlog/spdlog.h>
#include <thread>
#include <unordered_map>

#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"
#include "platform/thumbnail/freedesktop_cache.hpp"
#include "platform/thumbnail/preview_helper.hpp"
#include "platform/thumbnail/private_file.hpp"

namespace thumbnail {

namespace {

// Raised whenever the way previews are made changes, so that keys of older previews never match.
constexpr std::uint32_t kFormatVersion = 1;

// Reuses a logger already registered as "thumbnail", else clones the default one; the
// function-local static makes this choice once, on the first call, even when several workers log
// at the same moment.
std::shared_ptr<spdlog::logger> logger()
{
    static auto log = [] {
        auto existing = spdlog::get("thumbnail");
        return existing ? existing : spdlog::default_logger()->clone("thumbnail");
    }();
    return log;
}

// The record kept per key in slots: status leaves Pending only in finish, and image is filled only
// when it becomes Ready. last_use orders both kinds of eviction, and wanted_frame decides whether
// begin_frame may drop the key's unstarted job.
struct Slot {
    ThumbStatus status = ThumbStatus::Pending;
    vask_base::RgbaImage image;
    std::uint64_t last_use = 0;     // request clock, for dropping the least recently used
    std::uint64_t wanted_frame = 0; // the last frame that asked for it
    bool started = false;
};

// Everything a worker needs for one preview, moved out of request so the worker can produce it
// without holding the lock; reader is tried first and file is the fallback source.
struct Job {
    ThumbKey key;
    Category category = Category::Other;
    std::optional<std::filesystem::path> file;
    ThumbnailService::AttributeReader reader;
};

} // namespace

struct ThumbnailService::Impl {
    MemoryCache cache;
    std::filesystem::path folder;
    std::uint32_t size = 256;
    ServiceOptions options;
    FreedesktopCache desktop_cache;

    mutable std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable idle;
    std::unordered_map<ThumbKey, Slot, ThumbKey::Hash> slots;
    std::deque<Job> queue;
    // Slots whose job is queued or running: raised in request, lowered in finish or when
    // begin_frame drops a job; idle is signalled each time it reaches zero.
    std::size_t pending = 0;
    // Kept equal to the number of Ready slots, so evict_ready_over_budget can compare against
    // max_previews without counting.
    std::size_t ready = 0;
    std::uint64_t finished = 0;
    // Raised on every request and stored as last_use, so a smaller last_use means a key requested
    // less recently.
    std::uint64_t clock = 0;
    std::uint64_t frame = 0;
    bool stopping = false;
    unsigned worker_count = 1;
    std::vector<std::thread> workers;

    std::once_flag thumbnailers_loaded;
    std::vector<Thumbnailer> thumbnailers;

    // Found once when the service is made; none: nothing can be decoded.
    std::optional<std::filesystem::path> helper_program;
    // Readable once the service stops: workers waiting for a helper's answer poll it.
    vask_base::UniqueFd stop_fd;

    Impl(MemoryCache c, std::filesystem::path f, std::uint32_t s, ServiceOptions o)
        : cache(c), folder(std::move(f)), size(s), options(std::move(o)),
          desktop_cache(options.freedesktop_root.value_or(FreedesktopCache::default_root()), "vask-files")
    {
    }

    // Answers at once under the lock. A known key is marked as used now and wanted in this frame,
    // and its current status and image are returned, the image being empty unless Ready. An
    // unknown key gets a Pending slot and a queued job.
    ThumbState request(const ThumbKey& key, Category category, std::optional<std::filesystem::path> file,
                       AttributeReader reader)
    {
        std::lock_guard lock(mutex);
        ++clock;
        if (auto found = slots.find(key); found != slots.end()) {
            found->second.last_use = clock;
            found->second.wanted_frame = frame;
            return {found->second.status, found->second.image};
        }
        // When the table is full and every slot is still Pending, the key is not recorded at all;
        // the caller gets Pending and simply asks again in a later frame.
        if (slots.size() >= cache.max_slots && !evict_one_finished())
            return {ThumbStatus::Pending, {}};
        slots.emplace(key, Slot{.last_use = clock, .wanted_frame = frame});
        ++pending;
        queue.push_back(Job{key, category, std::move(file), std::move(reader)});
        // Workers start with the first request: an explorer that never shows a preview never
        // pays for them.
        if (workers.empty())
            for (unsigned i = 0; i < worker_count; ++i)
                workers.emplace_back([this] { run_worker(); });
        // One job was added, so one waiting worker is enough.
        work_ready.notify_one();
        return {ThumbStatus::Pending, {}};
    }

    // Drops the least recently used finished slot; false when every slot is still pending.
    bool evict_one_finished()
    {
        auto oldest = slots.end();
        for (auto it = slots.begin(); it != slots.end(); ++it)
            if (it->second.status != ThumbStatus::Pending &&
                (oldest == slots.end() || it->second.last_use < oldest->second.last_use))
                oldest = it;
        if (oldest == slots.end())
            return false;
        // Failed slots hold no image and were never counted in ready, so only erasing a Ready slot
        // lowers the count.
        if (oldest->second.status == ThumbStatus::Ready)
            --ready;
        slots.erase(oldest);
        return true;
    }

    // Erases the least recently used Ready slots until ready is within max_previews; Pending and
    // Failed slots stay, since only Ready ones hold images. Each eviction scans every slot.
    // Example: max_previews 2 and three Ready slots with last_use 5, 9 and 7: the slot at 5 is
    // erased and ready drops to 2.
    void evict_ready_over_budget()
    {
        while (ready > cache.max_previews) {
            auto oldest = slots.end();
            for (auto it = slots.begin(); it != slots.end(); ++it)
                if (it->second.status == ThumbStatus::Ready &&
                    (oldest == slots.end() || it->second.last_use < oldest->second.last_use))
                    oldest = it;
            if (oldest == slots.end())
                return;
            slots.erase(oldest);
            --ready;
        }
    }

    // A success holding a non-null image becomes Ready; an error or a null image becomes Failed.
    // pending and finished change whether or not the key still has a slot, and the budget is
    // enforced after the new Ready slot is counted, so a just-finished preview can itself be
    // evicted if it is the least recently requested.
    void finish(const ThumbKey& key, vask_base::Result<vask_base::RgbaImage> result)
    {
        std::lock_guard lock(mutex);
        auto found = slots.find(key);
        if (found != slots.end()) {
            if (result && !result->is_null()) {
                found->second.status = ThumbStatus::Ready;
                found->second.image = std::move(*result);
                ++ready;
            } else {
                found->second.status = ThumbStatus::Failed;
            }
            found->second.started = false;
        }
        --pending;
        ++finished;
        evict_ready_over_budget();
        if (pending == 0)
            idle.notify_all();
    }

    // Example: a job wanted in frame 4 survives the call that makes frame 5 (4 + 1 >= 5) but is
    // dropped by the one that makes frame 6, unless request touched its key in between. Dropping
    // erases the slot as well, so a later request queues the key afresh; a job whose slot is
    // already gone stays queued.
    void begin_frame()
    {
        std::lock_guard lock(mutex);
        ++frame;
        // Work asked for in the frame just painted stays; older unstarted work is dropped.
        std::erase_if(queue, [&](const Job& job) {
            auto found = slots.find(job.key);
            if (found == slots.end() || found->second.wanted_frame + 1 >= frame)
                return false;
            slots.erase(found);
            --pending;
            return true;
        });
        if (pending == 0)
            idle.notify_all();
    }

    // Each worker has its own helper, started by the worker itself on its first job: the helper
    // ends with the thread that started it.
    void run_worker()
    {
        PreviewHelper process({.program = helper_program,
                               .memory_limit = options.memory_limit,
                               .time_limit = options.thumbnailer_time_limit,
                               .stop_fd = stop_fd.get()});
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // stopping wins over queued work: once it is set a worker returns even with jobs
                // left, and their slots remain Pending.
                work_ready.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
                if (auto found = slots.find(job.key); found != slots.end())
                    found->second.started = true;
            }
            vask_base::Result<vask_base::RgbaImage> result = vask_base::failure("no preview");
            // Exceptions from the reader, the helper or the caches become Failed results, so a job
            // that was not interrupted by stopping always reaches finish and lowers pending.
            try {
                result = generate(job, process);
            } catch (const std::exception& e) {
                result = vask_base::failure(e.what());
            } catch (...) {
                result = vask_base::failure("preview generation failed");
            }
            // Stopping: the helper is gone and nobody waits for the outcome.
            if (process.stopped())
                return;
            if (!result)
                logger()->debug("no preview: {}", result.error().text);
            finish(job.key, std::move(result));
        }
    }

    // Picks the source in order: the attribute's bytes when the reader yields a non-empty buffer,
    // else the file, through the service's own folder for content-hash keys and through the
    // desktop cache for path keys. A reader yielding nothing or an empty buffer falls through to
    // the file; a job with neither source fails.
    vask_base::Result<vask_base::RgbaImage> generate(const Job& job, PreviewHelper& process)
    {
        if (job.reader) {
            // The attribute's bytes come from the file's owner, as untrusted as the file.
            if (auto bytes = job.reader(); bytes && !bytes->empty()) {
                auto request = helper_request(helper::RequestKind::ImageBytes, {});
                request.bytes = std::move(*bytes);
                return process.run(request).image;
            }
        }
        if (!job.file)
            return vask_base::failure("no preview source");
        if (job.key.is_content_hash())
            return from_content_cache_or_file(job, process);
        return from_desktop_cache_or_file(job, process);
    }

    // Every request carries the service's edge and decode limits; byte requests pass an empty
    // path.
    helper::Request helper_request(helper::RequestKind kind, std::filesystem::path path)
    {
        return {.kind = kind, .edge = size, .limits = options.limits, .path = std::move(path)};
    }

    // Names a cached PNG by the key's digest in hex and its value as eight hex digits; for a key
    // carrying key_value() at size 256 the suffix is -00010100.png, so another size or format
    // version never reads this file.
    std::string content_file_name(const ThumbKey& key) const
    {
        return fmt::format("{}-{:08x}.png", vask_base::to_hex(key.digest()), key.value());
    }

    // A failed encode or write into the folder is only logged or skipped: the preview is still
    // returned and is simply made again when the key next misses in memory.
    vask_base::Result<vask_base::RgbaImage> from_content_cache_or_file(const Job& job, PreviewHelper& process)
    {
        const std::string name = content_file_name(job.key);
        // A PNG we wrote ourselves is read here; decode_image_file reads only a regular file,
        // within the byte bound.
        if (auto cached = decode_image_file(folder / name, size, options.limits))
            return cached;
        auto image = generate_from_file(*job.file, job.category, process);
        if (image) {
            if (auto png = encode_png(*image); png) {
                if (auto stored = write_private_file(folder, name, *png); !stored)
                    logger()->debug("cannot cache a preview in {}: {}", folder.string(), stored.error().text);
            }
        }
        return image;
    }

    // lstat does not follow symbolic links, so a link is refused as not a regular file. Only
    // absolute paths outside the desktop cache's own root are looked up or stored, which keeps its
    // files from getting previews of their own. A recorded failure ends the job without
    // generating; a new failure is recorded only when a decoder actually ran.
    vask_base::Result<vask_base::RgbaImage> from_desktop_cache_or_file(const Job& job, PreviewHelper& process)
    {
        const auto& file = *job.file;
        struct stat st{};
        if (::lstat(file.c_str(), &st) != 0)
            return vask_base::failure(vask_base::Error::os(errno));
        if (!S_ISREG(st.st_mode))
            return vask_base::failure("not a regular file", vask_base::ErrorKind::InvalidInput);
        const auto flavor = flavor_for_edge(size);
        // Only whole seconds of the modification time are passed to the desktop cache.
        const std::int64_t mtime = st.st_mtim.tv_sec;
        const bool cacheable = file.is_absolute() && !is_inside(file, desktop_cache.root());
        if (cacheable) {
            auto answer = desktop_cache.lookup(file, mtime, flavor, size);
            if (answer.kind == CacheLookup::Hit)
                return std::move(answer.image);
            if (answer.kind == CacheLookup::Failed)
                return vask_base::failure("recorded as not previewable");
        }
        bool tried = false;
        auto image = generate_from_file(file, job.category, process, &tried);
        if (cacheable && image) {
            if (auto stored = desktop_cache.store(file, mtime, std::uint64_t(st.st_size), flavor, *image); !stored)
                logger()->debug("cannot store a preview of {}: {}", file.string(), stored.error().text);
        } else if (cacheable && tried) {
            (void)desktop_cache.store_failure(file, mtime);
        }
        return image;
    }

    // A raw string prefix test followed by a '/' check, so /a/bc is not inside /a/b; an empty root
    // contains nothing, and a root is not inside itself. Paths are compared as written, without
    // normalization.
    static bool is_inside(const std::filesystem::path& file, const std::filesystem::path& root)
    {
        const auto& f = file.native();
        const auto& r = root.native();
        return !r.empty() && f.size() > r.size() && f.compare(0, r.size(), r) == 0 && f[r.size()] == '/';
    }

    // Makes a preview from the file's content in the helper; `tried` tells whether a decoder for
    // its type ran (a type nothing can preview is not recorded as a failure, nor is a file no
    // helper could take).
    vask_base::Result<vask_base::RgbaImage> generate_from_file(const std::filesystem::path& file,
                                                               Category category, PreviewHelper& process,
                                                               bool* tried = nullptr)
    {
        // tried is combined with OR, so a later helper run can set it but never clear it.
        auto in_helper = [&](const helper::Request& job) {
            auto outcome = process.run(job);
            if (tried)
                *tried = *tried || outcome.tried;
            return std::move(outcome.image);
        };
        const std::string extension = lower_extension(file);
        // An image the decoder rejects as Unsupported falls on to the desktop thumbnailers; any
        // other image error is final. PDF and EPUB requests never fall through.
        if (category == Category::Image) {
            auto image = in_helper(helper_request(helper::RequestKind::ImageFile, file));
            if (image || image.error().kind != vask_base::ErrorKind::Unsupported)
                return image;
        } else if (category == Category::Pdf) {
            return in_helper(helper_request(helper::RequestKind::PdfPage, file));
        } else if (extension == "epub") {
            return in_helper(helper_request(helper::RequestKind::EpubCover, file));
        }
        // Loaded once per service, by whichever worker needs it first; the others wait inside
        // call_once and only read the list afterwards.
        std::call_once(thumbnailers_loaded, [&] {
            thumbnailers = options.thumbnailers ? *options.thumbnailers : load_thumbnailers(xdg_data_dirs());
        });
        // The MIME type is derived from the file name's extension alone.
        if (const Thumbnailer* entry = thumbnailer_for(thumbnailers, mime_type_for_name(file.filename()))) {
            // The thumbnailer writes into a private folder of ours, removed once the helper is
            // done with it.
            auto scratch = ScratchFolder::create();
            if (!scratch)
                return std::unexpected(scratch.error());
            const auto output = scratch->path() / "preview.png";
            auto arguments = thumbnailer_arguments(*entry, file, size, output);
            if (!arguments) {
                // An Exec line that cannot be turned into arguments counts as tried, so the
                // desktop cache records the file as not previewable.
                if (tried)
                    *tried = true;
                return std::unexpected(arguments.error());
            }
            auto job = helper_request(helper::RequestKind::Thumbnailer, output);
            job.arguments = std::move(*arguments);
            // The helper gets the scratch output path as its path; the input file travels inside
            // the arguments.
            job.time_limit = options.thumbnailer_time_limit;
            return in_helper(job);
        }
        return vask_base::failure("no previewer for this type", vask_base::ErrorKind::Unsupported);
    }

    // The extension without its dot, with ASCII letters lowered: "a.PDF" gives "pdf", and
    // ".bashrc" gives an empty string since a leading dot starts no extension.
    static std::string lower_extension(const std::filesystem::path& file)
    {
        std::string extension = file.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        return extension;
    }
};

// Checks that the folder exists and can be written and entered, that size is non-zero and that an
// eventfd can be made, in that order, before building Impl. A missing helper is only logged: the
// service is still returned.
vask_base::Result<std::shared_ptr<ThumbnailService>> ThumbnailService::create(MemoryCache cache,
                                                                              const std::filesystem::path& folder,
                                                                              std::uint32_t size,
                                                                              ServiceOptions options)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return vask_base::failure(vask_base::Error::os(error.value()));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return vask_base::failure(vask_base::Error::os(errno));
    if (size == 0)
        return vask_base::failure("a preview size must be positive", vask_base::ErrorKind::InvalidInput);
    unsigned workers = options.workers;
    if (workers == 0)
        workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Non-blocking and closed on exec; the destructor writes it once to make it readable for
    // workers waiting on a helper.
    vask_base::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_fd.is_valid())
        return vask_base::last_os_failure();
    auto impl = std::make_unique<Impl>(cache, folder, size, std::move(options));
    impl->worker_count = workers;
    impl->stop_fd = std::move(stop_fd);
    impl->helper_program = find_preview_helper(impl->options.helper);
    if (!impl->helper_program) {
        const char* named = std::getenv("VASK_PREVIEW_HELPER");
        std::string which = "install vask-preview-helper or set VASK_PREVIEW_HELPER";
        if (impl->options.helper)
            which = impl->options.helper->string() + " cannot be run";
        else if (named && *named)
            which = fmt::format("$VASK_PREVIEW_HELPER ({}) cannot be run", named);
        logger()->error("no preview helper ({}): previews of pictures, PDFs and EPUBs and the desktop's "
                        "thumbnailers cannot be made",
                        which);
    }
    // Built with new because the constructor is private and make_shared could not reach it.
    return std::shared_ptr<ThumbnailService>(new ThumbnailService(std::move(impl)));
}

ThumbnailService::ThumbnailService(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Order matters: stopping is set under the lock before the notify, so no worker can check the
// predicate and then sleep past it; the eventfd then reaches workers busy in a helper, and only
// afterwards are the threads joined.
ThumbnailService::~ThumbnailService()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->work_ready.notify_all();
    // Workers waiting for a helper see this at once, end their helpers and return.
    const std::uint64_t one = 1;
    if (::write(m_impl->stop_fd.get(), &one, sizeof one) != sizeof one)
        logger()->error("cannot tell the preview workers to stop: {}", vask_base::os_error_text(errno));
    // No request can start workers any more: `stopping` is set and nobody else holds the service.
    for (auto& worker : m_impl->workers)
        worker.join();
}

// The format version in the high 16 bits and the size's low 16 bits below it: version 1 at size
// 256 gives 0x00010100.
std::uint32_t ThumbnailService::key_value() const { return (kFormatVersion << 16) | (m_impl->size & 0xffff); }
std::uint32_t ThumbnailService::size() const { return m_impl->size; }
const std::filesystem::path& ThumbnailService::folder() const { return m_impl->folder; }

ThumbState ThumbnailService::request_file(const ThumbKey& key, Category category, const std::filesystem::path& path)
{
    return m_impl->request(key, category, path, {});
}

ThumbState ThumbnailService::request_workspace(const ThumbKey& key, Category category, AttributeReader reader,
                                               std::optional<std::filesystem::path> file)
{
    return m_impl->request(key, category, std::move(file), std::move(reader));
}

// A snapshot under the lock; it may change as soon as the call returns.
std::size_t ThumbnailService::pending() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pending;
}

std::size_t ThumbnailService::ready_count() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ready;
}

std::uint64_t ThumbnailService::finished_count() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->finished;
}

// Returns true at once when nothing is pending and false when limit passes first; begin_frame
// dropping the last queued jobs also wakes it.
bool ThumbnailService::block_until_idle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->idle.wait_for(lock, limit, [&] { return m_impl->pending == 0; });
}

void ThumbnailService::begin_frame() { m_impl->begin_frame(); }

} // namespace thumbnail
