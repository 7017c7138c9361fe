/*
 * Keeps and finds previews in the freedesktop thumbnail cache: a preview is a PNG named by the MD5
 * hex of the file's URI, kept in the folder of a size flavor, and its text keys carry that URI and
 * the file's modification time, so a stale or foreign entry is ignored on read. Files are known by
 * absolute_form's normalised path, and files inside the cache root are never looked up or stored.
 * Failures are recorded per application as one-pixel entries under fail/, which lookup reports as
 * Failed.
 */
#include "platform/thumbnail/freedesktop_cache.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/base/fd.hpp"
#include "platform/base/file_uri.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"
#include "platform/thumbnail/private_file.hpp"

namespace thumbnail {

using vask_base::ErrorKind;
using vask_base::failure;

namespace {

// Listed from smallest edge to largest; flavor_for_edge and lookup rely on that order.
constexpr std::array kFlavors{CacheFlavor::Normal, CacheFlavor::Large, CacheFlavor::XLarge,
                              CacheFlavor::XXLarge};

// Cache files are small PNGs written by other programs too: read them within tight bounds.
constexpr DecodeLimits kCacheFileLimits{
    .max_source_pixels = 4096 * 4096, .max_full_decode_pixels = 4096 * 4096, .max_input_bytes = 32u << 20};

// The absolute, normalised form of `file` that its URI is made from (links are not resolved:
// the cache knows a file by the name it was asked for).
std::filesystem::path absolute_form(const std::filesystem::path& file)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec);
    if (ec)
        return {};
    // Example: "/a/b/../c/" becomes "/a/c/" lexically, then "/a/c" once the trailing slash is
    // dropped; "/" is kept as it is.
    auto normal = absolute.lexically_normal();
    auto text = std::string(normal.native());
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool is_inside(const std::filesystem::path& file, const std::filesystem::path& root)
{
    const auto& f = file.native();
    const auto& r = root.native();
    // The prefix must end at a separator: with root "/c/thumbnails", "/c/thumbnails/x" is inside
    // but "/c/thumbnails2/x" is not. A root of "/" holds everything and an empty root nothing.
    return !r.empty() && (f == r || (f.size() > r.size() && f.compare(0, r.size(), r) == 0 &&
                                     (r.back() == '/' || f[r.size()] == '/')));
}

// Creates `folder` and any missing parents with mode 0700; an existing folder is kept as it is.
vask_base::Status ensure_folder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return {};
    // A missing parent is made first and the folder is tried again, with EEXIST accepted since it
    // may have appeared meanwhile; recursion stops at "/", which has no relative path.
    if (errno == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
        if (auto parent = ensure_folder(folder.parent_path()); !parent)
            return parent;
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
            return {};
        return vask_base::last_os_failure();
    }
    if (errno != EEXIST)
        return vask_base::last_os_failure();
    // stat follows links, so a link to a folder counts as an existing folder; anything else fails
    // with ENOTDIR.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return vask_base::last_os_failure();
    if (!S_ISDIR(st.st_mode))
        return failure(vask_base::Error::os(ENOTDIR));
    return {};
}

// The cache PNG at `path` when it is a regular file (never a link) and its URI and time match.
std::optional<RgbaImage> read_matching(const std::filesystem::path& path, std::string_view uri,
                                       std::string_view mtime, std::uint32_t edge)
{
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_valid())
        return std::nullopt;
    struct stat st {};
    // Every failure, from opening to decoding, is a miss; the size is checked first so an
    // oversized file is never read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::uint64_t(st.st_size) > kCacheFileLimits.max_input_bytes)
        return std::nullopt;
    auto bytes = vask_base::read_all(fd.get(), kCacheFileLimits.max_input_bytes);
    if (!bytes)
        return std::nullopt;
    auto png = decode_png_with_text(std::as_bytes(std::span(*bytes)), edge, kCacheFileLimits);
    // Both keys are compared as text, so the modification time must match the decimal seconds
    // exactly.
    if (!png || png->value("Thumb::URI") != uri || png->value("Thumb::MTime") != mtime)
        return std::nullopt;
    return std::move(png->image);
}

// An application name usable as one folder name under "fail/".
bool is_folder_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

std::uint32_t flavor_edge(CacheFlavor flavor)
{
    switch (flavor) {
    case CacheFlavor::Normal:
        return 128;
    case CacheFlavor::Large:
        return 256;
    case CacheFlavor::XLarge:
        return 512;
    case CacheFlavor::XXLarge:
        return 1024;
    }
    // Reached only for a value outside the enumerators.
    return 128;
}

std::string_view flavor_folder(CacheFlavor flavor)
{
    switch (flavor) {
    case CacheFlavor::Normal:
        return "normal";
    case CacheFlavor::Large:
        return "large";
    case CacheFlavor::XLarge:
        return "x-large";
    case CacheFlavor::XXLarge:
        return "xx-large";
    }
    return "normal";
}

CacheFlavor flavor_for_edge(std::uint32_t edge)
{
    // The smallest flavor whose edge is at least edge: 300 gives XLarge (512), and an edge over
    // 1024 falls through to XXLarge.
    for (auto flavor : kFlavors)
        if (flavor_edge(flavor) >= edge)
            return flavor;
    return CacheFlavor::XXLarge;
}

FreedesktopCache::FreedesktopCache(std::filesystem::path root, std::string app)
    : m_root(absolute_form(root)), m_app(std::move(app))
{
}

std::filesystem::path FreedesktopCache::default_root()
{
    // A relative XDG_CACHE_HOME is ignored, and a missing or relative HOME falls back to the
    // password entry, then to "/".
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        return std::filesystem::path(cache) / "thumbnails";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    return std::filesystem::path(home ? home : "/") / ".cache" / "thumbnails";
}

std::string FreedesktopCache::file_name_for_uri(std::string_view uri)
{
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    // An empty name, which lookup treats as a miss, means the digest failed or had an unexpected
    // length.
    if (EVP_Digest(uri.data(), uri.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
        return {};
    return vask_base::to_hex(digest) + ".png";
}

CacheAnswer FreedesktopCache::lookup(const std::filesystem::path& file, std::int64_t mtime_seconds,
                                     CacheFlavor flavor, std::uint32_t edge) const
{
    const auto absolute = absolute_form(file);
    // An empty form means the path could not be made absolute.
    if (absolute.empty() || is_inside(absolute, m_root))
        return {};
    const std::string uri = vask_base::file_uri_from_path(absolute);
    const std::string name = file_name_for_uri(uri);
    const std::string mtime = std::to_string(mtime_seconds);
    if (name.empty())
        return {};
    // Flavors smaller than the one asked for are skipped: asking for Large tries large, x-large
    // and xx-large in that order, and the first matching file wins.
    for (auto candidate : kFlavors) {
        if (flavor_edge(candidate) < flavor_edge(flavor))
            continue;
        if (auto image = read_matching(m_root / flavor_folder(candidate) / name, uri, mtime, edge))
            return {CacheLookup::Hit, std::move(*image)};
    }
    // Failure entries are checked only after every flavor missed, decoded at edge 1 since only
    // their keys matter.
    if (is_folder_name(m_app) && read_matching(m_root / "fail" / m_app / name, uri, mtime, 1))
        return {CacheLookup::Failed, {}};
    return {};
}

// The URI a preview of `file` is kept under, unless the file has no absolute path or lies in the
// cache itself.
vask_base::Result<std::string> FreedesktopCache::cacheable_uri(const std::filesystem::path& file) const
{
    const auto absolute = absolute_form(file);
    if (absolute.empty())
        return failure("the file has no absolute path", ErrorKind::InvalidInput);
    if (is_inside(absolute, m_root))
        return failure("previews of the thumbnail cache itself are not kept", ErrorKind::InvalidInput);
    return vask_base::file_uri_from_path(absolute);
}

vask_base::Status FreedesktopCache::store(const std::filesystem::path& file, std::int64_t mtime_seconds,
                                          std::uint64_t size, CacheFlavor flavor,
                                          const RgbaImage& image) const
{
    auto uri = cacheable_uri(file);
    if (!uri)
        return failure(uri.error());
    const std::vector<std::pair<std::string, std::string>> text{
        {"Thumb::URI", *uri},
        {"Thumb::MTime", std::to_string(mtime_seconds)},
        {"Thumb::Size", std::to_string(size)},
        {"Software", "Files"},
    };
    // The image is scaled to the flavor's edge before encoding; Thumb::Size is the size passed in.
    auto png = encode_png(scale_to_fit(image, flavor_edge(flavor)), text);
    if (!png)
        return failure(png.error());
    const auto folder = m_root / flavor_folder(flavor);
    if (auto made = ensure_folder(folder); !made)
        return made;
    // The file name is the MD5 name of the same URI written into the PNG, which is the name lookup
    // computes.
    return write_private_file(folder, file_name_for_uri(*uri), *png);
}

vask_base::Status FreedesktopCache::store_failure(const std::filesystem::path& file,
                                                  std::int64_t mtime_seconds) const
{
    // m_app becomes one folder name, so an empty name, ".", ".." or a name with a slash or NUL is
    // refused.
    if (!is_folder_name(m_app))
        return failure(fmt::format("\"{}\" cannot name a folder of failures", m_app),
                       ErrorKind::InvalidInput);
    auto uri = cacheable_uri(file);
    if (!uri)
        return failure(uri.error());
    const std::vector<std::pair<std::string, std::string>> text{
        {"Thumb::URI", *uri},
        {"Thumb::MTime", std::to_string(mtime_seconds)},
        {"Software", "Files"},
    };
    // A failure entry is a one-pixel transparent picture carrying the keys.
    const RgbaImage pixel{1, 1, std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t(0))};
    auto png = encode_png(pixel, text);
    if (!png)
        return failure(png.error());
    const auto folder = m_root / "fail" / m_app;
    if (auto made = ensure_folder(folder); !made)
        return made;
    return write_private_file(folder, file_name_for_uri(*uri), *png);
}

} // namespace thumbnail
