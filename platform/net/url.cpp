// The URL Standard's basic URL parser (without state overrides), serialiser and the few
// operations the desktop needs on top: segment append and origins.
#include "platform/net/url.hpp"

#include <charconv>
#include <utility>

#include "platform/net/url_encoding.hpp"

namespace vask_net {

using namespace url_detail;

namespace {

// Only these six schemes take the special-scheme rules: backslash counts as a path separator, an
// empty host is rejected, and the special query and path-segment encode sets are used.
bool is_special_scheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Compares byte by byte after ascii_lower, so "%2E" matches "%2e". Strings of different lengths
// are rejected before any byte is compared.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

bool is_single_dot(std::string_view s)
{
    // The buffer tested here holds a path segment after encoding. Both the literal dot and its
    // percent-encoded spellings therefore count as the current-directory segment.
    return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s)
{
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string preprocess(std::string_view input)
{
    // The cast to unsigned char keeps bytes of 0x80 and above from reading as negative and being
    // trimmed as controls.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

} // namespace

// Answers nullopt for every scheme other than these five. Such schemes, "file" included, have no
// port to fold away.
std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// The state machine, one instance per parse.
class UrlParser {
  public:
    UrlParser(std::string input, const Url* base) : m_input(std::move(input)), m_base(base) {}

    // Each pass handles one byte at m_p, and the loop adds one afterwards. A state that sets m_p
    // back by one makes the next state see the same byte again, and m_p = -1 restarts at byte 0.
    // The end-of-input step runs when m_p equals the size, and the loop stops after it unless that
    // step moved m_p back.
    std::optional<Url> run()
    {
        for (m_p = 0;; ++m_p) {
            if (!step())
                return std::nullopt;
            if (m_p >= std::ptrdiff_t(m_input.size()))
                break;
        }
        return std::move(m_url);
    }

  private:
    // Named after the URL Standard's parser states, without the file, host-override and
    // state-override states.
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };
    static constexpr int kEof = -1;

    // Bytes are returned as 0..255, so no input byte can equal kEof.
    int c() const
    {
        return m_p < std::ptrdiff_t(m_input.size()) ? static_cast<unsigned char>(m_input[std::size_t(m_p)])
                                                    : kEof;
    }
    // Looks one byte past the current pointer, for the checks for "//" and for a non-special
    // "scheme:/".
    bool remaining_starts_with(char ch) const
    {
        return m_p + 1 < std::ptrdiff_t(m_input.size()) && m_input[std::size_t(m_p + 1)] == ch;
    }
    bool special() const { return is_special_scheme(m_url.m_scheme); }
    // Removing from an empty path does nothing, so ".." at the root stays at the root.
    void shorten_path()
    {
        if (!m_url.m_path.empty())
            m_url.m_path.pop_back();
    }
    void copy_authority_from_base()
    {
        m_url.m_username = m_base->m_username;
        m_url.m_password = m_base->m_password;
        m_url.m_host = m_base->m_host;
        m_url.m_port = m_base->m_port;
    }

    // One step at the current pointer; false on failure.
    bool step();
    bool step_authority();
    bool step_host();
    bool step_port();
    bool step_path();

    // The scheme, userinfo, host, port, path segments and query all collect in m_buffer, one state
    // at a time. Every state that finishes with it clears it, because the next state expects it
    // empty.
    std::string m_input;
    const Url* m_base;
    Url m_url;
    State m_state = State::SchemeStart;
    std::string m_buffer;
    std::ptrdiff_t m_p = 0;
    // Once set, this turns each later '@' into "%40" inside the userinfo.
    bool m_at_sign_seen = false;
    // While set, a ':' is part of a bracketed IPv6 literal and does not start the port.
    bool m_inside_brackets = false;
    // Only the first ':' in the userinfo divides it. Later colons are encoded into the password.
    bool m_password_token_seen = false;
};

bool UrlParser::step()
{
    const int ch = c();
    switch (m_state) {
    case State::SchemeStart:
        if (ch != kEof && is_ascii_alpha(char(ch))) {
            m_buffer.push_back(ascii_lower(char(ch)));
            m_state = State::Scheme;
        } else {
            m_state = State::NoScheme;
            --m_p;
        }
        return true;
    // The scheme is lowercased as it is gathered. Input such as "ab cd" with no ':' clears the
    // buffer and restarts at byte 0 in NoScheme, so the whole input is read as relative.
    case State::Scheme:
        if (ch != kEof &&
            (is_ascii_alpha(char(ch)) || is_ascii_digit(char(ch)) || ch == '+' || ch == '-' || ch == '.')) {
            m_buffer.push_back(ascii_lower(char(ch)));
        } else if (ch == ':') {
            m_url.m_scheme = std::exchange(m_buffer, {});
            if (m_url.m_scheme == "file")
                return false; // file URLs are not taken here
            if (special()) {
                // With a base of the same special scheme, "http:foo" can still resolve relative to
                // the base. Otherwise the state at least two slashes are expected.
                m_state = m_base && m_base->m_scheme == m_url.m_scheme ? State::SpecialRelativeOrAuthority
                                                                       : State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
                m_state = State::PathOrAuthority;
                // Steps over the '/' after the colon. PathOrAuthority then looks for a second one.
                ++m_p;
            } else {
                m_url.m_opaque_path = std::string();
                m_state = State::OpaquePath;
            }
        } else {
            m_buffer.clear();
            m_state = State::NoScheme;
            m_p = -1;
        }
        return true;
    case State::NoScheme:
        // A relative reference needs a base. A base with an opaque path (for example "mailto:x")
        // accepts only a fragment-only reference such as "#top".
        if (!m_base || (m_base->has_opaque_path() && ch != '#'))
            return false;
        if (m_base->has_opaque_path() && ch == '#') {
            m_url.m_scheme = m_base->m_scheme;
            m_url.m_opaque_path = m_base->m_opaque_path;
            m_url.m_query = m_base->m_query;
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
            return true;
        }
        if (m_base->m_scheme == "file")
            return false;
        m_state = State::Relative;
        --m_p;
        return true;
    case State::SpecialRelativeOrAuthority:
        if (ch == '/' && remaining_starts_with('/')) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
            ++m_p;
        } else {
            m_state = State::Relative;
            --m_p;
        }
        return true;
    case State::PathOrAuthority:
        if (ch == '/') {
            m_state = State::Authority;
        } else {
            m_state = State::Path;
            --m_p;
        }
        return true;
    case State::Relative:
        m_url.m_scheme = m_base->m_scheme;
        if (ch == '/' || (special() && ch == '\\')) {
            m_state = State::RelativeSlash;
            return true;
        }
        copy_authority_from_base();
        m_url.m_path = m_base->m_path;
        m_url.m_query = m_base->m_query;
        if (ch == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (ch == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        } else if (ch != kEof) {
            m_url.m_query.reset();
            shorten_path();
            m_state = State::Path;
            --m_p;
        }
        return true;
    case State::RelativeSlash:
        if (special() && (ch == '/' || ch == '\\')) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
        } else if (ch == '/') {
            // Here the '/' seen in Relative was the second slash, so a non-special "//x" starts an
            // authority.
            m_state = State::Authority;
        } else {
            // For "/x", the host, port and userinfo come from the base, but the path starts anew
            // from the input.
            copy_authority_from_base();
            m_state = State::Path;
            --m_p;
        }
        return true;
    case State::SpecialAuthoritySlashes:
        m_state = State::SpecialAuthorityIgnoreSlashes;
        // Stepping forward one here lets the loop's own increment pass the second slash as well.
        // Otherwise the byte is read again, and SpecialAuthorityIgnoreSlashes skips any run of '/'
        // or '\'.
        if (ch == '/' && remaining_starts_with('/'))
            ++m_p;
        else
            --m_p;
        return true;
    case State::SpecialAuthorityIgnoreSlashes:
        if (ch != '/' && ch != '\\') {
            m_state = State::Authority;
            --m_p;
        }
        return true;
    case State::Authority:
        return step_authority();
    case State::Host:
        return step_host();
    case State::Port:
        return step_port();
    case State::PathStart:
        if (special()) {
            m_state = State::Path;
            if (ch != '/' && ch != '\\')
                --m_p;
        } else if (ch == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (ch == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        } else if (ch != kEof) {
            m_state = State::Path;
            if (ch != '/')
                --m_p;
        }
        return true;
    case State::Path:
        return step_path();
    case State::OpaquePath:
        if (ch == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (ch == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        } else if (ch != kEof) {
            append_encoded(*m_url.m_opaque_path, static_cast<unsigned char>(ch), EncodeSet::C0Control);
        }
        return true;
    case State::Query:
        // The query is encoded all at once when it ends, not byte by byte. The encode set depends
        // on whether the scheme is special.
        if (ch == '#' || ch == kEof) {
            append_encoded(*m_url.m_query, m_buffer, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            m_buffer.clear();
            if (ch == '#') {
                m_url.m_fragment = std::string();
                m_state = State::Fragment;
            }
        } else {
            m_buffer.push_back(char(ch));
        }
        return true;
    case State::Fragment:
        if (ch != kEof)
            append_encoded(*m_url.m_fragment, static_cast<unsigned char>(ch), EncodeSet::Fragment);
        return true;
    }
    return false;
}

bool UrlParser::step_authority()
{
    const int ch = c();
    if (ch == '@') {
        // The earlier '@' belongs to the userinfo, so it is put back in encoded form at the front
        // of the buffer. For "a@b@h", the username becomes "a%40b".
        if (m_at_sign_seen)
            m_buffer.insert(0, "%40");
        m_at_sign_seen = true;
        for (char b : m_buffer) {
            if (b == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            append_encoded(m_password_token_seen ? m_url.m_password : m_url.m_username,
                           static_cast<unsigned char>(b), EncodeSet::Userinfo);
        }
        m_buffer.clear();
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        if (m_at_sign_seen && m_buffer.empty())
            return false;
        m_p -= std::ptrdiff_t(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = State::Host;
    } else {
        m_buffer.push_back(char(ch));
    }
    return true;
}

bool UrlParser::step_host()
{
    const int ch = c();
    if (ch == ':' && !m_inside_brackets) {
        if (m_buffer.empty())
            return false;
        // The flag passed to parse_host is whether the scheme is not special. The whole host must
        // parse, or the URL fails.
        auto host = parse_host(m_buffer, !special());
        if (!host)
            return false;
        m_url.m_host = std::move(*host);
        m_buffer.clear();
        m_state = State::Port;
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        // Set back so PathStart sees the byte that ended the host.
        --m_p;
        if (special() && m_buffer.empty())
            return false;
        auto host = parse_host(m_buffer, !special());
        if (!host)
            return false;
        m_url.m_host = std::move(*host);
        m_buffer.clear();
        m_state = State::PathStart;
    } else {
        if (ch == '[')
            m_inside_brackets = true;
        if (ch == ']')
            m_inside_brackets = false;
        m_buffer.push_back(char(ch));
    }
    return true;
}

bool UrlParser::step_port()
{
    const int ch = c();
    if (ch != kEof && is_ascii_digit(char(ch))) {
        m_buffer.push_back(char(ch));
        return true;
    }
    if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        if (!m_buffer.empty()) {
            // Leading zeros are dropped before the range checks, and an all-zero buffer becomes
            // "0". With ":0080" on http, the digits are "80", which equals the default, so no port
            // is stored.
            std::size_t start = m_buffer.find_first_not_of('0');
            std::string_view digits =
                start == std::string::npos ? "0" : std::string_view(m_buffer).substr(start);
            // More than five digits can only be above 65535, and rejecting them first keeps
            // from_chars within an unsigned.
            if (digits.size() > 5)
                return false;
            unsigned value = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (value > 65535)
                return false;
            // A port equal to the scheme's default is never stored. href and origin therefore
            // leave it out.
            if (default_port(m_url.m_scheme) == std::uint16_t(value))
                m_url.m_port.reset();
            else
                m_url.m_port = std::uint16_t(value);
            m_buffer.clear();
        }
        m_state = State::PathStart;
        --m_p;
        return true;
    }
    // Any other byte, such as in "h:8a", fails the parse. An empty buffer, as in "h:/", leaves the
    // port unset.
    return false;
}

bool UrlParser::step_path()
{
    const int ch = c();
    const bool slash = ch == '/' || (special() && ch == '\\');
    if (ch == kEof || slash || ch == '?' || ch == '#') {
        if (is_double_dot(m_buffer)) {
            shorten_path();
            if (!slash)
                m_url.m_path.emplace_back();
        } else if (is_single_dot(m_buffer)) {
            if (!slash)
                m_url.m_path.emplace_back();
        } else {
            m_url.m_path.push_back(m_buffer);
        }
        m_buffer.clear();
        if (ch == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (ch == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        }
    } else {
        append_encoded(m_buffer, static_cast<unsigned char>(ch), EncodeSet::Path);
    }
    return true;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base)
{
    // The base may be null. The input is trimmed and stripped of tabs and newlines before the
    // state machine runs.
    return UrlParser(preprocess(input), base).run();
}

bool Url::is_special() const
{
    return is_special_scheme(m_scheme);
}

std::optional<std::uint16_t> Url::port_or_default() const
{
    return m_port ? m_port : default_port(m_scheme);
}

std::string Url::path() const
{
    // An opaque path is returned as stored. Otherwise each segment gets a leading '/', and an
    // empty path gives "".
    if (m_opaque_path)
        return *m_opaque_path;
    std::string out;
    for (const auto& segment : m_path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::href() const
{
    std::string out = m_scheme + ":";
    if (m_host) {
        out += "//";
        if (has_credentials()) {
            out += m_username;
            if (!m_password.empty())
                out += ":" + m_password;
            out.push_back('@');
        }
        out += *m_host;
        if (m_port)
            out += ":" + std::to_string(*m_port);
    } else if (!m_opaque_path && m_path.size() > 1 && m_path.front().empty()) {
        out += "/.";
    }
    out += path();
    if (m_query)
        out += "?" + *m_query;
    if (m_fragment)
        out += "#" + *m_fragment;
    return out;
}

bool Url::push_path_segment(std::string_view segment)
{
    if (m_opaque_path)
        return false;
    if (!m_path.empty() && m_path.back().empty())
        m_path.pop_back();
    std::string encoded;
    append_encoded(encoded, segment, is_special() ? EncodeSet::SpecialPathSegment : EncodeSet::PathSegment);
    m_path.push_back(std::move(encoded));
    return true;
}

std::optional<std::string> Url::origin() const
{
    // URLs without a host, such as opaque-path ones, have no origin string.
    if (!m_host)
        return std::nullopt;
    std::string out = m_scheme + "://" + *m_host;
    if (m_port)
        out += ":" + std::to_string(*m_port);
    return out;
}

bool Url::same_origin(const Url& other) const
{
    // Comparing effective ports makes an explicit default port equal to an omitted one.
    return m_scheme == other.m_scheme && m_host == other.m_host &&
           port_or_default() == other.port_or_default();
}

} // namespace vask_net
