/*
 * Tests the EPUB cover and PDF first-page previews against files built in memory. write_zip packs
 * members into a ZIP, container_for and package_with write the EPUB container and package XML, and
 * pdf_with assembles a one-page PDF. Each case writes its file into a fresh TempDir, calls
 * epub_cover or render_pdf_first_page with an edge and optional DecodeLimits, then checks the
 * result's size and pixels or that it fails. The failure tables carry a case name that is streamed
 * into each assertion message.
 */
#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/thumbnail/document_previews.hpp"
#include "platform/thumbnail/tests/fixtures.hpp"

namespace thumbnail {
namespace {

using thumbnail_test::pixel;
using thumbnail_test::TempDir;

using Members = std::vector<std::pair<std::string, std::string>>;

// A ZIP holding `members` in order, the way an EPUB is packed.
void write_zip(const std::filesystem::path& path, const Members& members)
{
    // gtest's ASSERT macros return from the enclosing function, which is why write_zip returns
    // void rather than a status.
    archive* zip = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(zip, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, content] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The entry's size is declared before its header is written, and archive_write_data is
        // expected to accept exactly that many bytes.
        archive_entry_set_size(entry, la_int64_t(content.size()));
        ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK);
        ASSERT_EQ(archive_write_data(zip, content.data(), content.size()), la_ssize_t(content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory, without which the archive cannot be read back.
    archive_write_close(zip);
    archive_write_free(zip);
}

std::string container_for(std::string_view opf_path)
{
    return fmt::format(R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="{}" media-type="application/oebps-package+xml"/></rootfiles>
</container>)",
                       opf_path);
}

// A package document whose manifest holds `items` (already written <item> elements) and whose
// metadata holds `meta`.
std::string package_with(std::string_view items, std::string_view meta = "")
{
    // The first placeholder takes `meta` and the second `items`. The chapter item is always listed
    // first in the manifest, so the "first picture" case only works if a non-image item is
    // skipped.
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Book</dc:title>{}</metadata>
  <manifest>
    <item id="text" href="text/chapter%201.xhtml" media-type="application/xhtml+xml"/>
    {}
  </manifest>
</package>)",
                       meta, items);
}

std::string cover_png(std::uint32_t width, std::uint32_t height)
{
    // EXPECT rather than ASSERT, since this helper returns a value; a failed encode yields an
    // empty string, which later fails the test.
    auto png = encode_png(thumbnail_test::solid(width, height, {200, 10, 10, 255}));
    EXPECT_TRUE(png);
    return png ? *png : std::string();
}

TEST(EpubCover, FindsTheCoverEachWayAPackageNamesIt)
{
    const std::string png = cover_png(600, 800);
    // A blue picture, so that picking it instead of the red cover shows in the red channel.
    const std::string other = encode_png(thumbnail_test::solid(100, 100, {10, 10, 200, 255})).value();
    struct Case {
        const char* name;
        std::string items, meta;
    };
    // Each case names the cover in a different way; every href percent-encodes the space in "cover
    // art.png", and the meta case also routes through "./" and "../".
    const Case cases[] = {
        {"cover-image property",
         R"(<item id="a" href="images/other.png" media-type="image/png"/>
            <item id="c" href="images/cover%20art.png" media-type="image/png" properties="svg cover-image"/>)"},
        {"cover meta", R"(<item id="a" href="images/other.png" media-type="image/png"/>
                          <item id="c" href="./images/../images/cover%20art.png" media-type="image/png"/>)",
         R"(<meta name="cover" content="c"/>)"},
        {"first picture", R"(<item id="c" href="images/cover%20art.png" media-type="image/png"/>
                             <item id="a" href="images/other.png" media-type="image/png"/>)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto epub = dir / "book.epub";
        write_zip(epub, {{"mimetype", "application/epub+zip"},
                         {"META-INF/container.xml", container_for("OEBPS/content.opf")},
                         {"OEBPS/content.opf", package_with(c.items, c.meta)},
                         {"OEBPS/images/other.png", other},
                         {"OEBPS/images/cover art.png", png}});
        auto image = epub_cover(epub, 256);
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        // 600 × 800 fitted to a longer edge of 256 is 256 × 600 / 800 = 192 by 256.
        EXPECT_EQ(image->width, 192u) << c.name;
        EXPECT_EQ(image->height, 256u) << c.name;
        EXPECT_EQ(pixel(*image, 10, 10)[0], 200) << c.name << ": the red cover, not the blue picture";
    }
}

TEST(EpubCover, HostilePackagesFail)
{
    struct Case {
        const char* name;
        Members members;
        DecodeLimits limits;
    };
    const std::string good_png = cover_png(60, 80);
    // A decodable PNG is also stored at etc/passwd, so a traversal case fails only if the path is
    // refused, not because the member is missing.
    auto with_cover = [&](std::string href, std::string content) {
        return Members{
            {"META-INF/container.xml", container_for("OEBPS/content.opf")},
            {"OEBPS/content.opf", package_with(fmt::format(R"(<item id="c" href="{}" media-type="image/png"
                                                           properties="cover-image"/>)",
                                                           href))},
            {"etc/passwd", good_png},
            {"OEBPS/cover.png", std::move(content)}};
    };
    const Case cases[] = {
        {"traversal", with_cover("../../etc/passwd", good_png)},
        {"escaped traversal", with_cover("..%2F..%2Fetc/passwd", good_png)},
        {"absolute", with_cover("/etc/passwd", good_png)},
        {"empty component", with_cover("images//cover.png", good_png)},
        {"remote", with_cover("http://example.com/cover.png", good_png)},
        {"package outside", Members{{"META-INF/container.xml", container_for("../content.opf")}}},
        {"cover declaring 100000 x 100000",
         with_cover("cover.png", thumbnail_test::png_declaring(100'000, 100'000))},
        {"cover over the byte bound",
         with_cover("cover.png", good_png),
         {.max_input_bytes = good_png.size() - 1}},
        {"cover missing", with_cover("absent.png", good_png)},
        {"no container", Members{{"OEBPS/cover.png", good_png}}},
        {"container with a DTD",
         Members{{"META-INF/container.xml",
                  R"(<?xml version="1.0"?><!DOCTYPE c [<!ENTITY a "aaaa">]><container>&a;</container>)"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto epub = dir / "book.epub";
        write_zip(epub, c.members);
        auto image = epub_cover(epub, 128, c.limits);
        EXPECT_FALSE(image) << c.name;
    }
    // The fixture itself is sound: the same package with a plain href gives its cover.
    TempDir dir;
    write_zip(dir / "book.epub", with_cover("cover.png", good_png));
    EXPECT_TRUE(epub_cover(dir / "book.epub", 128));
    // And a file that is not a ZIP at all.
    EXPECT_FALSE(epub_cover(dir.write("plain.epub", "not a zip"), 128));
}

// A one-page PDF of `width` × `height` points showing `content`, with a correct cross-reference
// table; `trailer_extra` goes into the trailer dictionary.
std::string pdf_with(int width, int height, std::string_view content, std::string_view trailer_extra = "")
{
    // Objects are numbered from 1 in this order: catalog 1, page tree 2, page 3, content stream 4,
    // matching the references inside them.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Contents 4 0 R >>", width, height),
        fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
    };
    std::string pdf = "%PDF-1.4\n";
    // The byte offset of each "N 0 obj" line, which the cross-reference table must give exactly.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    // One subsection starting at object 0, holding the objects plus the free head entry
    // (generation 65535). Each entry is a 10-digit offset, a 5-digit generation and n or f, padded
    // to 20 bytes with " \n".
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (auto offset : offsets)
        pdf += fmt::format("{:010} 00000 n \n", offset);
    // `trailer_extra` brings its own trailing space and lands after /Root inside the trailer
    // dictionary.
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R {}>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                       trailer_extra, xref);
    return pdf;
}

TEST(PdfPreview, RendersTheFirstPageToTheAskedEdge)
{
    TempDir dir;
    // A red square over the left half of a 200 × 100 point page.
    const auto path = dir.write("page.pdf", pdf_with(200, 100, "1 0 0 rg 0 0 100 100 re f"));
    auto image = render_pdf_first_page(path, 256);
    ASSERT_TRUE(image) << image.error();
    // A 200 × 100 page fitted to 256 gives 256 × 128; x = 20 falls in the red left half and x =
    // 230 in the white right half, at mid-height.
    EXPECT_EQ(image->width, 256u);
    EXPECT_EQ(image->height, 128u);
    const std::array<std::uint8_t, 4> red{255, 0, 0, 255}, white{255, 255, 255, 255};
    EXPECT_EQ(pixel(*image, 20, 64), red);
    EXPECT_EQ(pixel(*image, 230, 64), white);
}

TEST(PdfPreview, BrokenAndLockedDocumentsFail)
{
    TempDir dir;
    const std::string good = pdf_with(200, 100, "0 0 1 rg 0 0 50 50 re f");
    struct Case {
        const char* name;
        std::filesystem::path path;
        DecodeLimits limits;
    };
    // A standard security handler of revision 2: /O and /U are 32-byte strings given as 64 hex
    // digits, and the file ID is 16 bytes given as 32.
    const std::string encrypt =
        fmt::format("/Encrypt << /Filter /Standard /V 1 /R 2 /O <{0}> /U <{0}> /P -4 >> /ID [<{1}> <{1}>] ",
                    std::string(64, 'a'), std::string(32, 'b'));
    const Case cases[] = {
        {"not a PDF", dir.write("text.pdf", "hello")},
        {"empty", dir.write("empty.pdf", "")},
        {"truncated", dir.write("cut.pdf", good.substr(0, 40))},
        {"encrypted", dir.write("locked.pdf", pdf_with(200, 100, "0 0 1 rg 0 0 50 50 re f", encrypt))},
        {"over the byte bound", dir.write("big.pdf", good), {.max_input_bytes = 100}},
    };
    // The unmodified PDF must render first, so the cases below fail for their own defect.
    ASSERT_TRUE(render_pdf_first_page(dir.write("good.pdf", good), 64));
    for (const auto& c : cases)
        EXPECT_FALSE(render_pdf_first_page(c.path, 64, c.limits)) << c.name;
}

} // namespace
} // namespace thumbnail
