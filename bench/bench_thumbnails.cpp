// Times the preview service making 256-pixel previews of every *.jpg in a folder with a cold cache
// (its folder and the desktop's thumbnail cache live in a fresh temporary folder, removed after),
// as bench/thumbnails.sh compares with vipsthumbnail.
//   bench_thumbnails FOLDER WORKERS
//       prints "ours MS PEAK_RSS_KB": the wall time from creating the service until it is idle,
//       and the process's peak resident size (getrusage ru_maxrss)
//   bench_thumbnails --generate FOLDER COUNT W H
//       writes COUNT different W×H JPEGs (gradients, waves and grain at quality 90), progress on
//       stderr
//   bench_thumbnails --phases FOLDER [COUNT]
//       one thread, file by file: the median and total time of reading, decoding at the reduced
//       size, PNG encoding with the cache's texts and writing the PNG, for finding where time goes
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/thumbnail/image_codec.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Returns elapsed wall time as fractional milliseconds, so sub-millisecond phases still show up in
// the medians.
double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Only regular files whose extension is exactly ".jpg" count, so ".JPG" and ".jpeg" are skipped.
// The paths are made absolute and sorted so that every run sees the same files in the same order,
// which is also the order of the names written by generate.
std::vector<fs::path> jpegs_in(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            files.push_back(fs::absolute(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

// A fresh temporary folder, removed with everything in it when this goes away.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a
        // writable string. A set but empty TMPDIR falls back to /var/tmp.
        std::string pattern = std::string(base && *base ? base : "/var/tmp") + "/files-bench-thumbcache.XXXXXX";
        // No mode can run without its scratch folder, so failing to make one ends the process.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing; anything left behind is
        // ignored.
        fs::remove_all(path, ignored);
    }
};

// One picture: smooth gradients and waves that differ from picture to picture, with a light grain
// so that it compresses like a photograph rather than to nothing.
vask_base::RgbaImage picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    // The seed is scrambled into a xorshift state, so neighbouring seeds give unrelated grain.
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Wave counts vary with the seed: seed 3 gives fx = 9 and fy = 7 periods across the width and
    // height.
    const double phase = seed * 0.37, fx = 6.0 + seed % 7, fy = 4.0 + seed % 5;
    // Each wave depends only on its column or its row, so it is computed once per column and row,
    // and the pixel loop just multiplies the two.
    std::vector<double> wave_x(width), wave_y(height);
    for (std::uint32_t x = 0; x < width; ++x)
        wave_x[x] = std::sin(fx * 6.283 * x / width + phase);
    for (std::uint32_t y = 0; y < height; ++y)
        wave_y[y] = std::cos(fy * 6.283 * y / height - phase);
    std::uint8_t* out = pixels->data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const double gy = double(y) / height;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double gx = double(x) / width;
            const double w = wave_x[x] * wave_y[y];
            // One random word per pixel; the three channels take different 4-bit slices of it
            // (shifts 0, 5, 10), each giving a grain from -8 to 7.
            const std::uint32_t noise = next();
            auto channel = [&](double value, int shift) {
                const int grain = int((noise >> shift) & 15) - 8;
                // Clamping before narrowing keeps a bright value such as 240 plus grain 7 at 247,
                // and anything over 255 at 255 rather than wrapping.
                return std::uint8_t(std::clamp(int(value) + grain, 0, 255));
            };
            *out++ = channel(40 + 170 * gx + 30 * w, 0);
            *out++ = channel(60 + 140 * gy - 40 * w, 5);
            *out++ = channel(128 + 90 * w + 20 * std::sin(gx * 40 + gy * 30 + phase), 10);
            *out++ = 255;
        }
    }
    return {width, height, std::move(pixels)};
}

int generate(const fs::path& folder, int count, std::uint32_t width, std::uint32_t height)
{
    fs::create_directories(folder);
    // next hands out picture indices to the threads, done counts written pictures for the progress
    // line, and failed counts pictures that could not be encoded or written.
    std::atomic<int> next{0}, done{0}, failed{0};
    std::atomic<std::uint64_t> bytes{0};
    auto work = [&] {
        // Each post-increment is an atomic fetch-add, so every index below count is claimed by
        // exactly one thread.
        for (int i = next++; i < count; i = next++) {
            auto jpeg = thumbnail::encode_jpeg(picture(width, height, std::uint32_t(i)), 90);
            char name[32];
            // Zero-padding to five digits makes the names sort in index order.
            std::snprintf(name, sizeof name, "photo-%05d.jpg", i);
            std::ofstream file(folder / name, std::ios::binary);
            if (!jpeg || !file.write(jpeg->data(), std::streamsize(jpeg->size()))) {
                ++failed;
                continue;
            }
            bytes += jpeg->size();
            const int finished = ++done;
            if (finished % 25 == 0 || finished == count)
                std::fprintf(stderr, "generated %d/%d pictures\n", finished, count);
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may report 0, so at least one worker is started.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    if (failed) {
        std::fprintf(stderr, "%d pictures could not be written\n", failed.load());
        return 1;
    }
    // Reached only when nothing failed, so bytes covers all count pictures.
    std::fprintf(stderr, "%d pictures, %.2f MB on average\n", count, double(bytes) / count / 1e6);
    return 0;
}

int ours(const fs::path& folder, unsigned workers)
{
    const auto files = jpegs_in(folder);
    if (files.empty()) {
        std::fprintf(stderr, "no *.jpg in %s\n", folder.c_str());
        return 1;
    }
    // What the explorer's listing already knows about each file.
    struct Item {
        fs::path path;
        std::uint64_t mtime_ms, size;
    };
    std::vector<Item> items;
    for (const auto& file : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            std::perror(file.c_str());
            return 1;
        }
        // The modification time is turned into milliseconds, e.g. 1700000000 s and 250000000 ns
        // give 1700000000250. All stats happen before the clock starts, so only the service is
        // timed.
        items.push_back({file, std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec) / 1'000'000,
                         std::uint64_t(st.st_size)});
    }
    TempFolder temp;
    // The memory cache is sized to hold every preview at once: for 3000 files, 3001 previews and
    // 6000 slots; below 2048 files the slot count stays at 4096.
    thumbnail::MemoryCache cache{.max_previews = items.size() + 1,
                                 .max_slots = std::uint32_t(std::max<std::size_t>(4096, items.size() * 2))};
    thumbnail::ServiceOptions options;
    options.workers = workers;
    // Both the service's own folder and the desktop-style cache root sit in the fresh temporary
    // folder, so every run starts cold. The service is given an empty list of thumbnailers.
    options.freedesktop_root = temp.path / "thumbnails";
    options.thumbnailers = std::vector<thumbnail::Thumbnailer>{};

    // The clock starts before create, so the service's setup is part of the reported time.
    const auto start = Clock::now();
    auto service = thumbnail::ThumbnailService::create(cache, temp.path / "previews", 256, options);
    if (!service) {
        std::cerr << "cannot create the preview service: " << service.error().text << '\n';
        return 1;
    }
    auto key = [&](const Item& item) {
        // Both passes build the key from the same path, mtime, size and the service's key_value,
        // so the second pass finds the first pass's results.
        return thumbnail::ThumbKey::of_path_meta(item.path, item.mtime_ms, item.size, (*service)->key_value());
    };
    for (const auto& item : items)
        (void)(*service)->request_file(key(item), thumbnail::Category::Image, item.path);
    // Blocks until the service has nothing pending, waiting at most an hour.
    if (!(*service)->block_until_idle(std::chrono::hours(1))) {
        std::fprintf(stderr, "the preview service did not finish\n");
        return 1;
    }
    const double elapsed = ms_since(start);

    std::size_t ready = 0;
    for (const auto& item : items) {
        // A file counts as ready only if its preview is Ready and its longer side is exactly 256,
        // so a source smaller than 256 pixels on both sides would fail the check.
        auto state = (*service)->request_file(key(item), thumbnail::Category::Image, item.path);
        ready += state.status == thumbnail::ThumbStatus::Ready && std::max(state.image.width, state.image.height) == 256;
    }
    std::size_t stored = 0;
    // PNGs are counted anywhere under the temporary folder, covering both the previews folder and
    // the cache root, and the total must match the number of files.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path))
        stored += entry.is_regular_file() && entry.path().extension() == ".png";
    if (ready != items.size() || stored != items.size()) {
        std::fprintf(stderr, "only %zu of %zu previews are ready, %zu stored\n", ready, items.size(), stored);
        return 1;
    }
    // ru_maxrss is a high-water mark, so dropping the service before reading it does not lower the
    // reported peak.
    service->reset();

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes.
    std::printf("ours %.1f %ld\n", elapsed, usage.ru_maxrss);
    return 0;
}

int phases(const fs::path& folder, std::size_t limit)
{
    auto files = jpegs_in(folder);
    // With no COUNT the limit is SIZE_MAX, so every file is measured.
    if (files.size() > limit)
        files.resize(limit);
    if (files.empty()) {
        std::fprintf(stderr, "no *.jpg in %s\n", folder.c_str());
        return 1;
    }
    TempFolder temp;
    std::vector<double> read_ms, decode_ms, encode_ms, write_ms;
    std::size_t png_bytes = 0;
    for (const auto& file : files) {
        auto start = Clock::now();
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read_ms.push_back(ms_since(start));

        start = Clock::now();
        // The decoder is asked for a 256-pixel result, so it can decode at reduced size instead of
        // decoding the full picture and then shrinking it.
        auto image = thumbnail::decode_image_bytes(std::as_bytes(std::span(bytes.data(), bytes.size())), 256);
        decode_ms.push_back(ms_since(start));
        if (!image) {
            std::cerr << file << ": " << image.error().text << '\n';
            return 1;
        }

        start = Clock::now();
        // The PNG carries the same kind of text fields the cache writes. The fixed MTime means no
        // stat is needed inside the timed encode.
        const std::vector<std::pair<std::string, std::string>> text{
            {"Thumb::URI", "file://" + file.string()}, {"Thumb::MTime", "1700000000"},
            {"Thumb::Size", std::to_string(bytes.size())}, {"Software", "Files"}};
        auto png = thumbnail::encode_png(*image, text);
        encode_ms.push_back(ms_since(start));
        if (!png) {
            std::cerr << file << ": " << png.error().text << '\n';
            return 1;
        }
        png_bytes += png->size();

        start = Clock::now();
        {
            // The inner scope closes the stream before the clock is read, so the write time
            // includes flushing the file.
            std::ofstream out(temp.path / (file.stem().string() + ".png"), std::ios::binary);
            out.write(png->data(), std::streamsize(png->size()));
        }
        write_ms.push_back(ms_since(start));
    }
    // The times are taken by value so sorting them here leaves the caller's vectors untouched. For
    // an even count the upper middle is used: with 4 times, index 2.
    auto report = [&](const char* name, std::vector<double> times) {
        double total = 0;
        for (double t : times)
            total += t;
        std::sort(times.begin(), times.end());
        std::printf("%-7s median %7.2f ms  total %9.1f ms\n", name, times[times.size() / 2], total);
    };
    // Kilobytes here are 1000 bytes.
    std::printf("%zu files, PNG previews %.1f KB on average\n", files.size(), double(png_bytes) / files.size() / 1e3);
    report("read", read_ms);
    report("decode", decode_ms);
    report("encode", encode_ms);
    report("write", write_ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Modes are chosen by argument count and flag; atoi turns non-numbers into 0.
    if (argc == 6 && std::strcmp(argv[1], "--generate") == 0)
        return generate(argv[2], std::atoi(argv[3]), std::uint32_t(std::atoi(argv[4])), std::uint32_t(std::atoi(argv[5])));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--phases") == 0)
        return phases(argv[2], argc == 4 ? std::size_t(std::atol(argv[3])) : SIZE_MAX);
    // A first argument starting with '-' is never taken as a folder, so a flag with the wrong
    // number of arguments falls through to the usage text. WORKERS of 0 or non-numeric becomes 1.
    if (argc == 3 && argv[1][0] != '-')
        return ours(argv[1], unsigned(std::max(1, std::atoi(argv[2]))));
    std::fprintf(stderr, "usage: bench_thumbnails FOLDER WORKERS\n"
                         "       bench_thumbnails --generate FOLDER COUNT WIDTH HEIGHT\n"
                         "       bench_thumbnails --phases FOLDER [COUNT]\n");
    return 2;
}
