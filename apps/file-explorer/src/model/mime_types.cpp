/*
 * Maps a file name to a MIME type string by its last extension. A fixed table is loaded once into
 * an open-addressing hash index for this. mime_type_for_name cuts the text after the final dot,
 * rejects missing or over-long extensions, and packs the rest into an ExtensionKey. That key's
 * lower-cased bytes and length make equality three integer compares. ExtensionIndex places every
 * table row at its hashed slot with linear probing on first use, and find walks the same probe
 * sequence until it meets a match or an empty slot. Anything not found yields kOctetStream.
 */
#include "model/mime_types.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace file_explorer {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Extensions in lower case. Types follow the shared-mime-info names desktops use.
constexpr Pair kTable[] = {
    // Text and documents
    {"txt", "text/plain"}, {"text", "text/plain"}, {"log", "text/plain"}, {"conf", "text/plain"},
    {"ini", "text/plain"}, {"cfg", "text/plain"}, {"md", "text/markdown"}, {"markdown", "text/markdown"},
    {"rst", "text/x-rst"}, {"csv", "text/csv"}, {"tsv", "text/tab-separated-values"},
    {"html", "text/html"}, {"htm", "text/html"}, {"xhtml", "application/xhtml+xml"},
    {"css", "text/css"}, {"xml", "application/xml"}, {"json", "application/json"},
    {"yaml", "application/yaml"}, {"yml", "application/yaml"}, {"toml", "application/toml"},
    {"rtf", "application/rtf"}, {"tex", "text/x-tex"}, {"ics", "text/calendar"}, {"vcf", "text/vcard"},
    {"srt", "application/x-subrip"}, {"vtt", "text/vtt"},
    {"pdf", "application/pdf"}, {"ps", "application/postscript"}, {"eps", "application/postscript"},
    {"epub", "application/epub+zip"}, {"djvu", "image/vnd.djvu"},
    {"doc", "application/msword"}, {"dot", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"odg", "application/vnd.oasis.opendocument.graphics"},
    {"ott", "application/vnd.oasis.opendocument.text-template"},
    // Source code and scripts
    {"c", "text/x-csrc"}, {"h", "text/x-chdr"}, {"cpp", "text/x-c++src"}, {"cc", "text/x-c++src"},
    {"cxx", "text/x-c++src"}, {"hpp", "text/x-c++hdr"}, {"hh", "text/x-c++hdr"}, {"rs", "text/rust"},
    {"go", "text/x-go"}, {"py", "text/x-python"}, {"rb", "application/x-ruby"}, {"pl", "application/x-perl"},
    {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"ts", "text/x-typescript"},
    {"java", "text/x-java"}, {"kt", "text/x-kotlin"}, {"swift", "text/x-swift"}, {"cs", "text/x-csharp"},
    {"php", "application/x-php"}, {"lua", "text/x-lua"}, {"sql", "application/sql"},
    {"sh", "application/x-shellscript"}, {"bash", "application/x-shellscript"},
    {"zsh", "application/x-shellscript"}, {"patch", "text/x-patch"}, {"diff", "text/x-patch"},
    {"cmake", "text/x-cmake"}, {"mk", "text/x-makefile"}, {"desktop", "application/x-desktop"},
    // Images
    {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
    {"gif", "image/gif"}, {"webp", "image/webp"}, {"avif", "image/avif"}, {"heic", "image/heic"},
    {"heif", "image/heif"}, {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"svg", "image/svg+xml"}, {"svgz", "image/svg+xml-compressed"}, {"ico", "image/vnd.microsoft.icon"},
    {"xcf", "image/x-xcf"}, {"psd", "image/vnd.adobe.photoshop"}, {"raw", "image/x-panasonic-rw"},
    {"cr2", "image/x-canon-cr2"}, {"nef", "image/x-nikon-nef"}, {"dng", "image/x-adobe-dng"},
    {"jxl", "image/jxl"}, {"qoi", "image/qoi"},
    // Audio
    {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"}, {"opus", "audio/ogg"},
    {"flac", "audio/flac"}, {"wav", "audio/wav"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
    {"wma", "audio/x-ms-wma"}, {"mid", "audio/midi"}, {"midi", "audio/midi"}, {"aiff", "audio/x-aiff"},
    // Video
    {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
    {"avi", "video/x-msvideo"}, {"mov", "video/quicktime"}, {"wmv", "video/x-ms-wmv"},
    {"ogv", "video/ogg"}, {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"}, {"flv", "video/x-flv"},
    {"3gp", "video/3gpp"},
    // Archives and packages
    {"zip", "application/zip"}, {"tar", "application/x-tar"}, {"gz", "application/gzip"},
    {"tgz", "application/x-compressed-tar"}, {"bz2", "application/x-bzip2"},
    {"xz", "application/x-xz"}, {"zst", "application/zstd"}, {"7z", "application/x-7z-compressed"},
    {"rar", "application/vnd.rar"}, {"lz", "application/x-lzip"}, {"lzma", "application/x-lzma"},
    {"deb", "application/vnd.debian.binary-package"}, {"rpm", "application/x-rpm"},
    {"apk", "application/vnd.android.package-archive"}, {"jar", "application/java-archive"},
    {"iso", "application/x-cd-image"}, {"img", "application/x-raw-disk-image"},
    {"appimage", "application/vnd.appimage"}, {"flatpakref", "application/vnd.flatpak.ref"},
    // Fonts
    {"ttf", "font/ttf"}, {"otf", "font/otf"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
    // Other
    {"exe", "application/x-msdownload"}, {"msi", "application/x-msi"}, {"dmg", "application/x-apple-diskimage"},
    {"torrent", "application/x-bittorrent"}, {"sqlite", "application/vnd.sqlite3"},
    {"db", "application/vnd.sqlite3"}, {"wasm", "application/wasm"}, {"pem", "application/x-pem-file"},
    {"crt", "application/x-x509-ca-cert"}, {"key", "application/x-pem-key"}, {"gpg", "application/pgp-encrypted"},
    {"asc", "application/pgp-signature"}, {"eml", "message/rfc822"}, {"mbox", "application/mbox"},
    {"blend", "application/x-blender"}, {"stl", "model/stl"}, {"obj", "model/obj"}, {"gltf", "model/gltf+json"},
    {"glb", "model/gltf-binary"}, {"kdbx", "application/x-keepass2"}, {"ipynb", "application/x-ipynb+json"},
};

// An extension of at most 16 bytes, lower-cased and zero-padded into two words, so that keys
// compare as integers. The length tells "c" from "c\0", and is zero only in empty slots.
struct ExtensionKey {
    // The constructor writes extension.size() bytes into a 16-byte buffer, so callers must reject
    // longer extensions first, as mime_type_for_name does.
    static constexpr std::size_t kMaxLength = 16;

    // low takes bytes 0 to 7 and high bytes 8 to 15 of the padded text, in the machine's byte
    // order. Table keys and looked-up keys are built the same way, so that order never affects
    // comparison.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t length = 0;

    ExtensionKey() = default;
    // Example: "JPG" becomes "jpg" followed by thirteen zero bytes with length 3, so it equals the
    // key built from the table's "jpg".
    explicit ExtensionKey(std::string_view extension) : length(extension.size())
    {
        std::array<char, kMaxLength> lower{};
        for (std::size_t i = 0; i < extension.size(); ++i) {
            char c = extension[i];
            // Only ASCII A to Z are folded, by adding 32. Every other byte, including UTF-8
            // sequences, is copied unchanged.
            lower[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        }
        std::memcpy(&low, lower.data(), sizeof low);
        std::memcpy(&high, lower.data() + sizeof low, sizeof high);
    }

    bool is_empty() const { return length == 0; }
    friend bool operator==(const ExtensionKey&, const ExtensionKey&) = default;
};

// Every listed name is looked up here, so the table is an open-addressing hash on whole-word
// keys: a general-purpose map spent most of each lookup hashing bytes and following buckets.
class ExtensionIndex {
public:
    // Each row starts at its home slot and moves forward, wrapping at kSlots, to the first free
    // slot. No slot is ever cleared afterwards.
    ExtensionIndex()
    {
        for (const auto& [extension, type] : kTable) {
            ExtensionKey key(extension);
            std::size_t slot = home_slot(key);
            // This loop ends because the static_assert keeps the table under half full, so a free
            // slot exists at every insertion.
            while (!m_slots[slot].key.is_empty())
                slot = (slot + 1) % kSlots;
            m_slots[slot] = Slot{key, type};
        }
    }

    // The type for `key`, or kOctetStream.
    std::string_view find(const ExtensionKey& key) const
    {
        // Probes in the same order the constructor inserted. Reaching an empty slot proves the key
        // absent, because slots are only ever filled.
        for (std::size_t slot = home_slot(key); !m_slots[slot].key.is_empty(); slot = (slot + 1) % kSlots)
            if (m_slots[slot].key == key)
                return m_slots[slot].type;
        return kOctetStream;
    }

private:
    struct Slot {
        ExtensionKey key;
        std::string_view type;
    };

    // A power of two, more than twice the table's size, so that probe runs stay short.
    static constexpr int kHashBits = 9;
    static constexpr std::size_t kSlots = std::size_t(1) << kHashBits;
    // With 512 slots this allows at most 255 table rows. One more row fails the build here rather
    // than at run time.
    static_assert(std::size(kTable) * 2 < kSlots);

    // Sums the two words and the length, multiplies, and shifts right by 55. That keeps the top 9
    // bits, a slot from 0 to 511.
    static std::size_t home_slot(const ExtensionKey& key)
    {
        // Fibonacci hashing: the multiply spreads the bytes into the top bits kept.
        return std::size_t(((key.low + key.high + key.length) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    }

    // Value-initialised, so every slot starts with a zero-length key, which is_empty treats as
    // free.
    std::array<Slot, kSlots> m_slots{};
};

const ExtensionIndex& extension_index()
{
    // A function-local static: built on the first call, and C++ runs that initialisation once even
    // when several threads call at the same moment.
    static const ExtensionIndex index;
    return index;
}

} // namespace

std::string_view mime_type_for_name(std::string_view name)
{
    // rfind takes the last dot, so "backup.tar.gz" is looked up as "gz" and gets application/gzip.
    // "notes." has nothing after its dot and is answered as unknown.
    auto dot = name.rfind('.');
    // No dot, or the only dot leads the name (".bashrc"): no extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return kOctetStream;
    std::string_view ext = name.substr(dot + 1);
    // Extensions over 16 bytes cannot form a key, so they are answered as unknown rather than
    // truncated.
    if (ext.size() > ExtensionKey::kMaxLength)
        return kOctetStream;
    // Case is folded inside ExtensionKey, so "PHOTO.JPG" and "photo.jpg" both give image/jpeg.
    return extension_index().find(ExtensionKey(ext));
}

} // namespace file_explorer
