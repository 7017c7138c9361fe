/*
 * Encodes and decodes the frames that the preview service and the helper exchange over pipes. Each
 * frame is a little-endian length prefix of kPrefixBytes bytes, followed by a payload whose first
 * byte names the message. The helper sends hello_frame once, then answers each request_frame with
 * an answer_frame. The service checks the greeting with parse_hello and reads answers with
 * parse_answer, while the helper reads requests with parse_request. Writer appends payload fields
 * after a reserved prefix and fills that prefix in last. Cursor reads fields with a failure flag
 * that sticks, so each parser tests it once after its reads.
 */
#include "platform/thumbnail/helper_protocol.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace thumbnail::helper {

using vask_base::ErrorKind;
using vask_base::failure;
using vask_base::Result;

namespace {

// These numbers are what goes on the wire: Message is a payload's first byte, and Outcome is the
// second byte of an answer.
enum class Message : std::uint8_t { Hello = 1, Request = 2, Answer = 3 };
enum class Outcome : std::uint8_t { Failed = 0, Image = 1 };

// parse_hello refuses any greeting without this constant as malformed, before it looks at the
// version.
constexpr std::uint32_t kHelloMagic = 0x48505356; // "VSPH" read as little-endian bytes
// Both limits are enforced by request_frame when writing and by parse_request when reading.
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxArgumentBytes = 128 * 1024;
// The kinds of error an answer can carry, by their number on the wire; a kind not listed goes
// as Other. The wire numbers stay fixed whatever order ErrorKind takes.
constexpr ErrorKind kWireErrorKinds[] = {
    ErrorKind::Other,        ErrorKind::NotFound,    ErrorKind::PermissionDenied, ErrorKind::AlreadyExists,
    ErrorKind::InvalidInput, ErrorKind::InvalidData, ErrorKind::UnexpectedEof,    ErrorKind::Unsupported,
    ErrorKind::StorageFull,  ErrorKind::Io,
};

// The position in the table is the wire number. For example, InvalidInput is at index 4 and goes
// as 4, while a kind missing from the table goes as 0 and comes back as Other.
std::uint8_t wire_error_kind(ErrorKind kind)
{
    const auto* found = std::find(std::begin(kWireErrorKinds), std::end(kWireErrorKinds), kind);
    return found == std::end(kWireErrorKinds) ? 0 : std::uint8_t(found - std::begin(kWireErrorKinds));
}

// A thumbnailer may run for at most a day, whatever it is given.
constexpr std::uint64_t kMaxTimeLimitMs = 24ull * 3600 * 1000;

// The constructor zero-fills kPrefixBytes bytes so that fields append after the prefix. Every
// integer is written least significant byte first.
class Writer {
  public:
    Writer() { m_bytes.resize(kPrefixBytes); }

    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u32(std::uint32_t v)
    {
        // For example, 0x01020304 is appended as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    void raw(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    void string(std::string_view text)
    {
        // A string is written as a 32-bit length followed by its bytes, with no terminator.
        u32(std::uint32_t(text.size()));
        raw(text.data(), text.size());
    }

    // The frame: the prefix filled in with the payload's length.
    std::vector<std::uint8_t> finish() &&
    {
        // The length counts only the payload. A greeting's payload is 9 bytes (1 + 4 + 4), so its
        // prefix starts with 9 and the rest is zero.
        const auto length = std::uint32_t(m_bytes.size() - kPrefixBytes);
        for (std::size_t i = 0; i < kPrefixBytes; ++i)
            m_bytes[i] = std::uint8_t(length >> (8 * i));
        // finish is callable only on an rvalue, so the Writer is consumed and its buffer moved
        // out.
        return std::move(m_bytes);
    }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads fields off a payload; any read past its end leaves it failed and every later read
// yields zeros, so a parser checks `ok()` once at the end.
class Cursor {
  public:
    // The Cursor does not own the bytes, so the span must outlive it.
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    // Parsers use this to refuse payloads that have bytes left after their last field.
    bool finished() const { return m_ok && m_at == m_bytes.size(); }
    std::size_t remaining() const { return m_ok ? m_bytes.size() - m_at : 0; }

    std::uint8_t u8()
    {
        const auto* p = take(1);
        return p ? p[0] : 0;
    }
    std::uint32_t u32()
    {
        const auto* p = take(4);
        std::uint32_t v = 0;
        // The `p &&` guard leaves the value 0 when take failed.
        for (int i = 0; p && i < 4; ++i)
            v |= std::uint32_t(p[i]) << (8 * i);
        return v;
    }
    std::uint64_t u64()
    {
        const auto* p = take(8);
        std::uint64_t v = 0;
        for (int i = 0; p && i < 8; ++i)
            v |= std::uint64_t(p[i]) << (8 * i);
        return v;
    }
    // The bytes of a string of at most `max` bytes.
    std::span<const std::uint8_t> string(std::size_t max)
    {
        const std::uint32_t length = u32();
        // An over-long length is refused before take is called, so a forged length never reaches
        // the bounds check.
        if (length > max) {
            m_ok = false;
            return {};
        }
        const auto* p = take(length);
        return p ? std::span(p, length) : std::span<const std::uint8_t>();
    }
    const std::uint8_t* take(std::size_t n)
    {
        // Comparing n against the bytes left, rather than adding n to m_at, cannot overflow even
        // for a huge n.
        if (!m_ok || n > m_bytes.size() - m_at) {
            m_ok = false;
            return nullptr;
        }
        const auto* p = m_bytes.data() + m_at;
        m_at += n;
        return p;
    }
    void fail() { m_ok = false; }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

std::string text_of(std::span<const std::uint8_t> bytes)
{
    // The bytes are copied unchanged and may include any value, including ones that are not valid
    // text.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A path or argument: no NUL (it could not reach a system call whole), within `max` bytes.
std::optional<std::string> c_string(Cursor& in, std::size_t max)
{
    auto bytes = in.string(max);
    // An empty string passes this check, so callers that need a value must test for emptiness
    // themselves.
    if (!in.ok() || std::find(bytes.begin(), bytes.end(), std::uint8_t(0)) != bytes.end())
        return std::nullopt;
    return text_of(bytes);
}

std::unexpected<vask_base::Error> malformed(std::string_view what)
{
    // The result converts into any Result, and every caller reports it as InvalidData.
    return failure(fmt::format("malformed preview helper message: {}", what), ErrorKind::InvalidData);
}

} // namespace

std::vector<std::uint8_t> hello_frame()
{
    Writer out;
    out.u8(std::uint8_t(Message::Hello));
    out.u32(kHelloMagic);
    out.u32(kProtocolVersion);
    return std::move(out).finish();
}

Result<std::vector<std::uint8_t>> request_frame(const Request& request)
{
    // These checks mirror parse_request, so the helper is not sent a frame it would refuse.
    if (request.edge == 0 || request.edge > kMaxEdge)
        return failure(fmt::format("a preview edge of {} pixels", request.edge), ErrorKind::InvalidInput);
    // ImageBytes requests carry a buffer instead of a path.
    const bool has_path = request.kind != RequestKind::ImageBytes;
    if (has_path && (request.path.empty() || request.path.native().size() > kMaxPathBytes ||
                     request.path.native().find('\0') != std::string::npos))
        return failure("a path the preview helper cannot be given", ErrorKind::InvalidInput);
    // This check applies to every kind, so a request of another kind carrying an oversized buffer
    // is refused too.
    if (request.bytes.size() > kMaxImageBytes)
        return failure(fmt::format("the picture is larger than {} bytes", kMaxImageBytes),
                       ErrorKind::InvalidData);
    if (request.kind == RequestKind::Thumbnailer) {
        if (request.arguments.empty() || request.arguments.size() > kMaxArguments)
            return failure("a thumbnailer command line the preview helper cannot be given",
                           ErrorKind::InvalidInput);
        for (const auto& arg : request.arguments)
            if (arg.size() > kMaxArgumentBytes || arg.find('\0') != std::string::npos)
                return failure("a thumbnailer argument the preview helper cannot be given",
                               ErrorKind::InvalidInput);
    }

    Writer out;
    out.u8(std::uint8_t(Message::Request));
    out.u8(std::uint8_t(request.kind));
    out.u32(request.edge);
    // The three limits go out for every kind, ahead of the fields specific to that kind.
    out.u64(request.limits.max_source_pixels);
    out.u64(request.limits.max_full_decode_pixels);
    out.u64(request.limits.max_input_bytes);
    switch (request.kind) {
    case RequestKind::ImageFile:
    case RequestKind::PdfPage:
    case RequestKind::EpubCover:
        out.string(request.path.native());
        break;
    case RequestKind::ImageBytes:
        // The buffer uses the same layout as Writer::string (a u32 length, then the bytes), so
        // parse_request reads it with Cursor::string.
        out.u32(std::uint32_t(request.bytes.size()));
        out.raw(request.bytes.data(), request.bytes.size());
        break;
    case RequestKind::Thumbnailer:
        out.string(request.path.native());
        // The limit is clamped rather than refused. For example, 0 ms becomes 1, and 48 hours
        // becomes 86,400,000 ms.
        out.u64(std::uint64_t(std::clamp<std::int64_t>(request.time_limit.count(), 1, kMaxTimeLimitMs)));
        out.u32(std::uint32_t(request.arguments.size()));
        for (const auto& arg : request.arguments)
            out.string(arg);
        break;
    // This branch catches a RequestKind value that is outside the listed enumerators.
    default:
        return failure("an unknown kind of preview request", ErrorKind::InvalidInput);
    }
    return std::move(out).finish();
}

std::vector<std::uint8_t> answer_frame(const Answer& answer)
{
    Writer out;
    out.u8(std::uint8_t(Message::Answer));
    // Pixels are sent only when the buffer length equals byte_size. A null image or a mismatched
    // buffer falls through and is sent as an InvalidData failure.
    if (answer.image && !answer.image->is_null() &&
        answer.image->pixels->size() == answer.image->byte_size()) {
        out.u8(std::uint8_t(Outcome::Image));
        out.u32(answer.image->width);
        out.u32(answer.image->height);
        out.raw(answer.image->pixels->data(), answer.image->byte_size());
        return std::move(out).finish();
    }
    const vask_base::Error error =
        answer.image ? vask_base::Error{ErrorKind::InvalidData, 0, "the decoder made an empty picture"}
                     : answer.image.error();
    out.u8(std::uint8_t(Outcome::Failed));
    out.u8(answer.tried ? 1 : 0);
    out.u8(wire_error_kind(error.kind));
    // parse_answer refuses any value above INT_MAX.
    out.u32(std::uint32_t(error.os_error));
    // The text is cut to kMaxErrorText bytes, the limit parse_answer applies to it.
    out.string(std::string_view(error.text).substr(0, kMaxErrorText));
    return std::move(out).finish();
}

Result<std::size_t> payload_length(std::span<const std::uint8_t, kPrefixBytes> prefix,
                                   std::size_t max_payload)
{
    std::size_t length = 0;
    // For example, a prefix starting 0x10 0x01 with the rest zero gives 0x0110, which is 272
    // bytes.
    for (std::size_t i = 0; i < kPrefixBytes; ++i)
        length |= std::size_t(prefix[i]) << (8 * i);
    // A zero length is refused because every payload carries at least its message byte.
    if (length == 0)
        return malformed("an empty frame");
    if (length > max_payload)
        return malformed(fmt::format("a frame of {} bytes, more than {}", length, max_payload));
    return length;
}

vask_base::Status parse_hello(std::span<const std::uint8_t> payload)
{
    Cursor in(payload);
    const auto type = in.u8();
    const auto magic = in.u32();
    const auto version = in.u32();
    // The type, magic and exact length are checked before the version. A foreign program therefore
    // reads as malformed, while a helper of another version reads as Unsupported.
    if (!in.finished() || type != std::uint8_t(Message::Hello) || magic != kHelloMagic)
        return malformed("not a preview helper's greeting");
    if (version != kProtocolVersion)
        return failure(fmt::format("the preview helper speaks version {} of its protocol, not {}", version,
                                   kProtocolVersion),
                       ErrorKind::Unsupported);
    return {};
}

Result<Request> parse_request(std::span<const std::uint8_t> payload)
{
    Cursor in(payload);
    Request request;
    // On an empty payload u8 yields 0, which matches no message, so this check also covers that
    // case.
    if (in.u8() != std::uint8_t(Message::Request))
        return malformed("not a request");
    const auto kind = in.u8();
    request.edge = in.u32();
    request.limits.max_source_pixels = in.u64();
    request.limits.max_full_decode_pixels = in.u64();
    request.limits.max_input_bytes = in.u64();
    // One ok() check here covers all of the fixed fields read above.
    if (!in.ok() || request.edge == 0 || request.edge > kMaxEdge)
        return malformed("a request's size");
    switch (kind) {
    case std::uint8_t(RequestKind::ImageFile):
    case std::uint8_t(RequestKind::PdfPage):
    case std::uint8_t(RequestKind::EpubCover): {
        auto path = c_string(in, kMaxPathBytes);
        if (!path || path->empty())
            return malformed("a request's path");
        request.path = std::move(*path);
        break;
    }
    case std::uint8_t(RequestKind::ImageBytes): {
        // Picture bytes may contain NUL, so they are read with Cursor::string rather than
        // c_string.
        auto bytes = in.string(kMaxImageBytes);
        if (!in.ok())
            return malformed("a request's picture");
        const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
        request.bytes.assign(first, first + bytes.size());
        break;
    }
    case std::uint8_t(RequestKind::Thumbnailer): {
        auto output = c_string(in, kMaxPathBytes);
        const auto limit_ms = in.u64();
        const auto count = in.u32();
        // c_string returns nullopt if any earlier read failed. The count is bounded before the
        // loop below grows the argument list.
        if (!output || output->empty() || limit_ms == 0 || limit_ms > kMaxTimeLimitMs || count == 0 ||
            count > kMaxArguments)
            return malformed("a thumbnailer request");
        request.path = std::move(*output);
        request.time_limit = std::chrono::milliseconds(limit_ms);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto arg = c_string(in, kMaxArgumentBytes);
            if (!arg)
                return malformed("a thumbnailer's argument");
            request.arguments.push_back(std::move(*arg));
        }
        break;
    }
    default:
        return malformed(fmt::format("a request of kind {}", kind));
    }
    // The kind is stored only after the switch has accepted it.
    request.kind = RequestKind(kind);
    if (!in.finished())
        return malformed("a request longer than its fields");
    return request;
}

Result<Answer> parse_answer(std::span<const std::uint8_t> payload, std::uint32_t max_edge)
{
    Cursor in(payload);
    if (in.u8() != std::uint8_t(Message::Answer))
        return malformed("not an answer");
    const auto outcome = in.u8();
    if (outcome == std::uint8_t(Outcome::Image)) {
        const auto width = in.u32();
        const auto height = in.u32();
        // Bounding both edges by max_edge keeps the size computed below small.
        if (!in.ok() || width == 0 || height == 0 || width > max_edge || height > max_edge)
            return malformed(
                fmt::format("a picture of {}×{} pixels for an edge of {}", width, height, max_edge));
        // For example, a 256×192 picture needs 196,608 bytes.
        const std::size_t size = std::size_t(width) * height * 4;
        // The remaining bytes must match exactly, so the take below cannot fail and the pixels
        // pointer is never null.
        if (in.remaining() != size)
            return malformed("a picture whose pixels do not match its size");
        const auto* pixels = in.take(size);
        auto data = std::make_shared<std::vector<std::uint8_t>>(pixels, pixels + size);
        return Answer{.image = RgbaImage{width, height, std::move(data)}, .tried = true};
    }
    if (outcome != std::uint8_t(Outcome::Failed))
        return malformed("an answer that is neither a picture nor a failure");
    const auto tried = in.u8();
    const auto kind = in.u8();
    const auto os_error = in.u32();
    auto text = in.string(kMaxErrorText);
    // The kind is checked before it indexes kWireErrorKinds, and tried must be exactly 0 or 1.
    if (!in.finished() || tried > 1 || kind >= std::size(kWireErrorKinds) ||
        os_error > std::uint32_t(std::numeric_limits<int>::max()))
        return malformed("a failure");
    return Answer{.image =
                      std::unexpected(vask_base::Error{kWireErrorKinds[kind], int(os_error), text_of(text)}),
                  .tried = tried == 1};
}

// This leaves room for the largest picture at `edge`, plus 64 KiB for the header and the error
// text. For example, edge 256 gives 65,536 + 262,144 = 327,680 bytes.
std::size_t max_answer_payload(std::uint32_t edge)
{
    // Capping at kMaxEdge bounds the result even when the caller passes a larger edge.
    const std::size_t e = std::min(edge, kMaxEdge);
    return 64 * 1024 + e * e * 4;
}

} // namespace thumbnail::helper
