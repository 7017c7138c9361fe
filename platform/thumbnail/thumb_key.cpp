/*
 * Builds the keys and categories the thumbnail service works with. category_for_path maps a path's
 * last extension, lowercased in ASCII, to a Category through a fixed table, with Other for
 * anything missing or unknown. A ThumbKey is made either from a 32-byte content hash taken as it
 * is, or from a SHA-256 over a path, its modification time in milliseconds and its size; both also
 * carry a value number that, as the key tests show, tells apart otherwise equal keys. Hash folds
 * the digest's first bytes with that value and the key's kind for unordered containers.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/sha256.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

namespace thumbnail {

namespace category {

Category category_for_path(const std::filesystem::path& path)
{
    // Built once on first call; lookups turn the local std::string into a string_view that lives
    // only for the call.
    static const std::unordered_map<std::string_view, Category> by_extension = {
        {"png", Category::Image},        {"jpg", Category::Image},         {"jpeg", Category::Image},
        {"gif", Category::Image},        {"webp", Category::Image},        {"bmp", Category::Image},
        {"tif", Category::Image},        {"tiff", Category::Image},        {"svg", Category::Image},
        {"heic", Category::Image},       {"avif", Category::Image},        {"ico", Category::Image},
        {"mp4", Category::Video},        {"mkv", Category::Video},         {"webm", Category::Video},
        {"mov", Category::Video},        {"avi", Category::Video},         {"m4v", Category::Video},
        {"mp3", Category::Audio},        {"flac", Category::Audio},        {"ogg", Category::Audio},
        {"wav", Category::Audio},        {"m4a", Category::Audio},         {"opus", Category::Audio},
        {"pdf", Category::Pdf},          {"doc", Category::Document},      {"docx", Category::Document},
        {"odt", Category::Document},     {"rtf", Category::Document},      {"epub", Category::Document},
        {"xls", Category::Spreadsheet},  {"xlsx", Category::Spreadsheet},  {"ods", Category::Spreadsheet},
        {"csv", Category::Spreadsheet},  {"ppt", Category::Presentation},  {"pptx", Category::Presentation},
        {"odp", Category::Presentation}, {"zip", Category::Archive},       {"tar", Category::Archive},
        {"gz", Category::Archive},       {"tgz", Category::Archive},       {"xz", Category::Archive},
        {"bz2", Category::Archive},      {"zst", Category::Archive},       {"7z", Category::Archive},
        {"rar", Category::Archive},      {"rs", Category::Code},           {"c", Category::Code},
        {"h", Category::Code},           {"cpp", Category::Code},          {"hpp", Category::Code},
        {"py", Category::Code},          {"js", Category::Code},           {"ts", Category::Code},
        {"json", Category::Code},        {"toml", Category::Code},         {"yaml", Category::Code},
        {"yml", Category::Code},         {"html", Category::Code},         {"css", Category::Code},
        {"go", Category::Code},          {"java", Category::Code},         {"sh", Category::Code},
        {"txt", Category::Text},         {"md", Category::Text},           {"markdown", Category::Text},
        {"log", Category::Text},         {"ttf", Category::Font},          {"otf", Category::Font},
        {"woff", Category::Font},        {"woff2", Category::Font},        {"exe", Category::Executable},
        {"appimage", Category::Executable}, {"bin", Category::Executable}, {"run", Category::Executable},
    };
    std::string extension = path.extension().string();
    // extension() keeps the dot, so a size below 2 means none or a bare dot; ".bashrc" has no
    // extension and "b.tar.gz" gives ".gz", an Archive.
    if (extension.size() < 2)
        return Category::Other;
    extension.erase(0, 1);
    // Lowercases ASCII A–Z only, so "JPG" becomes "jpg" while non-ASCII bytes pass unchanged.
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    const auto found = by_extension.find(extension);
    return found == by_extension.end() ? Category::Other : found->second;
}

} // namespace category

// The digest is the given hash itself, and m_content marks it so Hash can separate it from a path
// key.
ThumbKey ThumbKey::of_content_hash(const std::array<std::uint8_t, 32>& hash, std::uint32_t value)
{
    ThumbKey key;
    key.m_digest = hash;
    key.m_value = value;
    key.m_content = true;
    return key;
}

ThumbKey ThumbKey::of_path_meta(const std::filesystem::path& path, std::uint64_t mtime_ms, std::uint64_t size,
                                std::uint32_t value)
{
    // The path's bytes with their length first, so that no two (path, time, size) triples feed
    // the same bytes.
    vask_base::Sha256 hasher;
    // The raw path bytes, unnormalized, so "/a/b.png" and "/a//b.png" give different keys.
    const std::string& bytes = path.native();
    // Writes little-endian whatever the host order; 1000 feeds e8 03 then six zero bytes.
    auto feed_u64 = [&](std::uint64_t v) {
        std::uint8_t le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = std::uint8_t(v >> (8 * i));
        hasher.update(std::span<const std::uint8_t>(le, 8));
    };
    feed_u64(bytes.size());
    hasher.update(bytes);
    feed_u64(mtime_ms);
    feed_u64(size);
    ThumbKey key;
    key.m_digest = hasher.finish();
    key.m_value = value;
    key.m_mtime_ms = mtime_ms;
    key.m_size = size;
    return key;
}

std::size_t ThumbKey::Hash::operator()(const ThumbKey& key) const
{
    // The digest is already uniform; its first bytes are a good hash.
    std::size_t h = 0;
    // Copies sizeof(size_t) bytes from the 32-byte digest; memcpy avoids an unaligned or aliased
    // read.
    std::memcpy(&h, key.m_digest.data(), sizeof h);
    // The value is shifted left one so it never lands on the bit m_content flips: value 5 adds 10,
    // and a content key then flips bit 0 too.
    return h ^ (std::size_t(key.m_value) << 1) ^ std::size_t(key.m_content);
}

} // namespace thumbnail
