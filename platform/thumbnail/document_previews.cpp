/*
 * Makes previews of two document kinds from a path: the first page of a PDF, rendered with poppler
 * and converted to straight RGBA, and the cover picture of an EPUB, found by reading ZIP members
 * with libarchive. Both open the file through open_regular, refuse a zero max_edge and bound what
 * they read by DecodeLimits. For an EPUB, container.xml names the package document, the package
 * document names the cover item, and its href is turned into a member name that cannot leave the
 * package before that member's bytes go to decode_image_bytes. Exceptions thrown inside are turned
 * into failures.
 */
#include "platform/thumbnail/document_previews.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <ranges>

#include <fmt/format.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <spdlog/spdlog.h>

#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"
#include "platform/xml/bounded_xml.hpp"

namespace thumbnail {

using vask_base::ErrorKind;
using vask_base::failure;
using vask_base::Result;

namespace {

// The package's XML files are small; a larger one is not an EPUB worth previewing.
constexpr std::uint64_t kMaxXmlBytes = 16u << 20;
// Members looked at while searching one name, so that a package of millions of empty members
// cannot keep a worker busy.
constexpr int kMaxMembers = 100'000;

std::unexpected<vask_base::Error> invalid(std::string text)
{
    return failure(std::move(text), ErrorKind::InvalidData);
}

// Opens a regular file for reading, never through a link and never blocking on a FIFO.
Result<vask_base::UniqueFd> open_regular(const std::filesystem::path& path, struct stat& st)
{
    // O_NOFOLLOW makes a link as the last component fail, O_NONBLOCK keeps open from waiting for a
    // FIFO writer, and the type is then checked with fstat on the descriptor, so the check applies
    // to the object actually opened.
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_valid())
        return vask_base::last_os_failure();
    if (::fstat(fd.get(), &st) != 0)
        return vask_base::last_os_failure();
    if (!S_ISREG(st.st_mode))
        return failure("not a regular file", ErrorKind::InvalidInput);
    return fd;
}

// ---------------------------------------------------------------------------------------------
// PDF

void log_poppler(const std::string& message, void*)
{
    spdlog::debug("poppler: {}", message);
}

// Straight RGBA from poppler's native-endian 0xAARRGGBB pixels, premultiplied where not opaque.
Result<RgbaImage> rgba_from_argb32(const poppler::image& image)
{
    if (!image.is_valid() || image.format() != poppler::image::format_argb32 || image.width() <= 0 ||
        image.height() <= 0)
        return failure("the page could not be rendered");
    const auto width = std::uint32_t(image.width()), height = std::uint32_t(image.height());
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are bytes_per_row apart, which may be more than width * 4.
        const char* row = image.const_data() + std::ptrdiff_t(y) * image.bytes_per_row();
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t argb;
            // memcpy avoids an unaligned read; read in native order, alpha is the top byte.
            std::memcpy(&argb, row + x * 4, 4);
            const std::uint32_t a = argb >> 24;
            auto channel = [&](int shift) -> std::uint8_t {
                const std::uint32_t c = (argb >> shift) & 0xff;
                if (a == 0)
                    return 0;
                // Undoes the premultiplication with rounding: a = 128 and c = 64 give (16320 + 64)
                // / 128 = 128. The min holds a colour larger than its alpha at 255, and a fully
                // transparent pixel becomes all zeros.
                return std::uint8_t(a == 255 ? c : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            };
            auto* out = pixels->data() + (std::size_t(y) * width + x) * 4;
            out[0] = channel(16);
            out[1] = channel(8);
            out[2] = channel(0);
            out[3] = std::uint8_t(a);
        }
    }
    return RgbaImage{width, height, std::move(pixels)};
}

Result<RgbaImage> render_first_page(const std::string& data, std::uint32_t max_edge)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(data.data(), int(data.size())));
    if (!document)
        return invalid("not a PDF document this program reads");
    if (document->is_locked() || document->is_encrypted())
        return failure("the PDF document is encrypted", ErrorKind::PermissionDenied);
    if (document->pages() < 1)
        return invalid("the PDF document has no pages");
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page)
        return invalid("the first page of the PDF document cannot be read");
    const poppler::rectf box = page->page_rect();
    const double longer = std::max(box.width(), box.height());
    // A page with no finite size or under one point would give a useless or infinite resolution
    // below.
    if (!std::isfinite(longer) || longer < 1)
        return invalid("the first page of the PDF document has no size");
    // Page sizes are in points, 72 to the inch.
    const double dpi = 72.0 * double(max_edge) / longer;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing |
                              poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    // Both axes use the same dpi: for an A4 page of 595 by 842 points and max_edge 256, dpi is 72
    // * 256 / 842, about 21.9, so 842 points become 256 pixels and 595 about 181.
    auto image = rgba_from_argb32(renderer.render_page(page.get(), dpi, dpi));
    if (!image)
        return image;
    // Rounding may leave the longer edge a pixel over.
    return scale_to_fit(*image, max_edge);
}

// ---------------------------------------------------------------------------------------------
// EPUB

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The content of the member named `name`, read without extracting anything; a member larger
// than `limit` fails as soon as that shows.
Result<std::string> read_member(const std::filesystem::path& path, std::string_view name, std::uint64_t limit)
{
    struct stat st {};
    // Each call opens the file and reads the archive from its start, so finding a later member
    // walks every header before it.
    auto fd = open_regular(path, st);
    if (!fd)
        return std::unexpected(fd.error());
    ArchivePtr reader(archive_read_new());
    if (!reader)
        return failure("out of memory");
    archive_read_support_format_zip(reader.get());
    // 64 KiB is the block size libarchive reads from the descriptor with.
    if (archive_read_open_fd(reader.get(), fd->get(), 64 * 1024) != ARCHIVE_OK)
        return invalid(fmt::format("not an EPUB package ({})", archive_error_string(reader.get())
                                                                   ? archive_error_string(reader.get())
                                                                   : "unreadable"));
    archive_entry* entry = nullptr;
    for (int seen = 0; seen < kMaxMembers; ++seen) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return failure(fmt::format("the EPUB package has no \"{}\"", name), ErrorKind::NotFound);
        // ARCHIVE_WARN and ARCHIVE_RETRY are tolerated; only ARCHIVE_FAILED and ARCHIVE_FATAL,
        // which are lower, end the search.
        if (status < ARCHIVE_WARN)
            return invalid("the EPUB package is damaged");
        // Names the current locale cannot spell are compared in UTF-8.
        const char* member = archive_entry_pathname(entry);
        const char* member_utf8 = archive_entry_pathname_utf8(entry);
        if (!(member && name == member) && !(member_utf8 && name == member_utf8))
            continue;
        // The first member with the wanted name decides: if it is not a readable regular file
        // within the limit, the search fails rather than looking for another member of that name.
        if (archive_entry_filetype(entry) != AE_IFREG)
            return invalid(fmt::format("\"{}\" in the EPUB package is not a file", name));
        if (archive_entry_is_encrypted(entry))
            return failure(fmt::format("\"{}\" in the EPUB package is encrypted", name),
                           ErrorKind::Unsupported);
        // A declared size rejects a large member before any data is read; when none is declared,
        // the running count below still bounds the read.
        if (archive_entry_size_is_set(entry) && std::uint64_t(archive_entry_size(entry)) > limit)
            return invalid(fmt::format("\"{}\" in the EPUB package is larger than {} bytes", name, limit));
        std::string content;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (n == 0)
                return content;
            if (n < 0)
                return invalid(fmt::format("\"{}\" in the EPUB package cannot be read", name));
            // Checked before appending, so content never holds more than limit bytes.
            if (content.size() + std::size_t(n) > limit)
                return invalid(
                    fmt::format("\"{}\" in the EPUB package is larger than {} bytes", name, limit));
            content.append(buffer, std::size_t(n));
        }
    }
    return invalid("the EPUB package has too many members");
}

// `text` with its %XX escapes decoded; none when an escape is malformed or makes a NUL.
std::optional<std::string> percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs two characters after the '%': in "a%4" the '%' sits at index 1 and index
        // 3 is past the end, so the text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = vask_base::hex_digit_value(text[i + 1]),
                  low = vask_base::hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // Example: "%41" appends 'A' (4 * 16 + 1 = 65) and i then skips the two digits.
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    return out;
}

// The member name `relative` names from the folder `base` ("" for the package's top): "." and
// ".." are resolved, and a name that would leave the package, is absolute, carries a scheme or
// has an empty component is refused.
std::optional<std::string> member_name(std::string_view base, std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    // A colon before the first slash marks a scheme; with no slash at all find gives npos, so any
    // colon refuses the name.
    if (const auto colon = relative.find(':'); colon != std::string_view::npos && colon < relative.find('/'))
        return std::nullopt; // "http://…", "file:…": not a member of this package
    const std::string joined = base.empty() ? std::string(relative) : fmt::format("{}/{}", base, relative);
    std::vector<std::string_view> parts;
    // Example: base "OEBPS" and "../images/c.jpg" join to "OEBPS/../images/c.jpg", whose ".."
    // drops "OEBPS" and leaves "images/c.jpg"; with base "" the same ".." finds nothing to drop
    // and is refused. A doubled or trailing slash yields an empty component, which is refused too.
    for (const auto part : std::views::split(std::string_view(joined), '/')) {
        const std::string_view component(part.begin(), part.end());
        if (component.empty())
            return std::nullopt;
        if (component == ".")
            continue;
        if (component == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(component);
    }
    // A name that resolves to nothing, such as ".", is refused.
    if (parts.empty())
        return std::nullopt;
    std::string out;
    for (const auto part : parts) {
        if (!out.empty())
            out.push_back('/');
        out.append(part);
    }
    return out;
}

bool has_token(std::string_view list, std::string_view token)
{
    // Split on single spaces only; a run of spaces gives empty parts, which match no non-empty
    // token.
    for (const auto part : std::views::split(list, ' '))
        if (std::string_view(part.begin(), part.end()) == token)
            return true;
    return false;
}

// Every element below `root` whose local name is `name`, in document order.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& root, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    struct Walker : pugi::xml_tree_walker {
        std::string_view wanted;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element && vask_xml::local_name(node) == wanted)
                out->push_back(node);
            return true;
        }
    } walker;
    walker.wanted = name;
    walker.out = &found;
    // traverse is not const, so it runs on a copy of the handle; it calls for_each on descendants
    // only, so root itself is never collected, and returning true lets the walk reach the end.
    pugi::xml_node start = root;
    start.traverse(walker);
    return found;
}

// The package document named by META-INF/container.xml.
Result<std::string> package_path(const std::filesystem::path& path, std::uint64_t limit)
{
    auto container = read_member(path, "META-INF/container.xml", limit);
    if (!container)
        return std::unexpected(container.error());
    auto xml = vask_xml::parse_bounded(*container);
    if (!xml)
        return std::unexpected(xml.error());
    // Only the first rootfile whose media type is empty or the package type is used: if its
    // full-path is refused, later rootfiles are not tried.
    for (const auto& rootfile : elements_named(**xml, "rootfile")) {
        const std::string_view media = rootfile.attribute("media-type").value();
        if (!media.empty() && media != "application/oebps-package+xml")
            continue;
        if (auto name = member_name("", rootfile.attribute("full-path").value()))
            return *name;
        return invalid("the EPUB package names its package document outside itself");
    }
    return invalid("the EPUB package names no package document");
}

// The href of the cover picture in a package document: the item marked "cover-image", else the
// one the "cover" meta names, else the first picture.
Result<std::string> cover_href(const pugi::xml_document& package)
{
    // The three passes set the order of preference, and each requires an image/ media type, so a
    // cover-image item of another type is passed over.
    const auto items = elements_named(package, "item");
    auto is_picture = [](const pugi::xml_node& item) {
        return std::string_view(item.attribute("media-type").value()).starts_with("image/");
    };
    for (const auto& item : items)
        if (has_token(item.attribute("properties").value(), "cover-image") && is_picture(item))
            return item.attribute("href").value();
    for (const auto& meta : elements_named(package, "meta")) {
        if (std::string_view(meta.attribute("name").value()) != "cover")
            continue;
        const std::string_view id = meta.attribute("content").value();
        // Without the empty check, an empty content would match an item with no id, whose
        // attribute value is also empty.
        for (const auto& item : items)
            if (!id.empty() && id == item.attribute("id").value() && is_picture(item))
                return item.attribute("href").value();
    }
    for (const auto& item : items)
        if (is_picture(item))
            return item.attribute("href").value();
    return failure("the EPUB package has no cover picture", ErrorKind::NotFound);
}

Result<RgbaImage> read_cover(const std::filesystem::path& path, std::uint32_t max_edge,
                             const DecodeLimits& limits)
{
    // The two XML files are read within the smaller of 16 MiB and the caller's input limit; the
    // cover itself gets the whole input limit.
    const std::uint64_t xml_limit = std::min(kMaxXmlBytes, limits.max_input_bytes);
    auto opf_name = package_path(path, xml_limit);
    if (!opf_name)
        return std::unexpected(opf_name.error());
    // container.xml, the package document and the cover are each found by a separate pass over the
    // archive.
    auto opf = read_member(path, *opf_name, xml_limit);
    if (!opf)
        return std::unexpected(opf.error());
    auto package = vask_xml::parse_bounded(*opf);
    if (!package)
        return std::unexpected(package.error());
    auto href = cover_href(**package);
    if (!href)
        return std::unexpected(href.error());
    // An href is a relative URL: its escapes belong to the member's name, its fragment does not.
    const std::string_view without_fragment = std::string_view(*href).substr(0, href->find('#'));
    // Example: a package at "OEBPS/content.opf" with href "img/cover%20a.jpg#x" loses "#x",
    // decodes to "img/cover a.jpg" and resolves against folder "OEBPS" to "OEBPS/img/cover a.jpg".
    const auto decoded = percent_decoded(without_fragment);
    const auto slash = opf_name->rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(*opf_name).substr(0, slash);
    // A malformed escape and a name member_name refuses, an empty href included, fail with the
    // same message.
    const auto cover_name = decoded ? member_name(folder, *decoded) : std::nullopt;
    if (!cover_name)
        return invalid("the EPUB package's cover lies outside it");
    auto cover = read_member(path, *cover_name, limits.max_input_bytes);
    if (!cover)
        return std::unexpected(cover.error());
    return decode_image_bytes(std::as_bytes(std::span(*cover)), max_edge, limits);
}

} // namespace

Result<RgbaImage> render_pdf_first_page(const std::filesystem::path& path, std::uint32_t max_edge,
                                        const DecodeLimits& limits)
{
    // A zero edge would give a resolution of zero.
    if (max_edge == 0)
        return failure("a preview needs a size", ErrorKind::InvalidInput);
    static std::once_flag s_quiet;
    // call_once installs poppler's message handler once per process, even when called from several
    // threads at once, sending its messages to the debug log.
    std::call_once(s_quiet, [] { poppler::set_debug_error_function(log_poppler, nullptr); });
    struct stat st {};
    auto fd = open_regular(path, st);
    if (!fd)
        return std::unexpected(fd.error());
    // load_from_raw_data takes an int length, so the limit is capped at INT_MAX.
    const std::uint64_t limit = std::min<std::uint64_t>(limits.max_input_bytes, INT_MAX);
    // The size from fstat rejects a large file before anything is read; read_all is given the same
    // bound.
    if (std::uint64_t(st.st_size) > limit)
        return invalid(fmt::format("the document is larger than {} bytes", limit));
    auto data = vask_base::read_all(fd->get(), std::size_t(limit));
    if (!data)
        return std::unexpected(data.error());
    // Exceptions from poppler or from allocation become InvalidData failures; the catch-all covers
    // those not derived from std::exception.
    try {
        return render_first_page(*data, max_edge);
    } catch (const std::exception& e) {
        return invalid(fmt::format("the PDF document could not be rendered ({})", e.what()));
    } catch (...) {
        return invalid("the PDF document could not be rendered");
    }
}

Result<RgbaImage> epub_cover(const std::filesystem::path& path, std::uint32_t max_edge,
                             const DecodeLimits& limits)
{
    if (max_edge == 0)
        return failure("a preview needs a size", ErrorKind::InvalidInput);
    // Only std::exception and types derived from it are caught here.
    try {
        return read_cover(path, max_edge, limits);
    } catch (const std::exception& e) {
        return invalid(fmt::format("the EPUB cover could not be read ({})", e.what()));
    }
}

} // namespace thumbnail
