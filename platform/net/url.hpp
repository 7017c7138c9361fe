#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask_net {

// A URL parsed and serialised as the WHATWG URL Standard says, for the schemes the desktop talks
// to: the special schemes http, https, ws, wss and ftp, and non-special schemes. "file" URLs and
// host names outside ASCII (which need IDNA) are refused. The parser works on UTF-8 bytes.
class Url {
  public:
    // Parses `input`, relative to `base` when given; none where the standard's parser fails.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
    static std::optional<Url> parse(std::string_view input, const Url& base) { return parse(input, &base); }

    // The serialisation (the standard's "href").
    std::string href() const;

    const std::string& scheme() const { return m_scheme; }
    const std::string& username() const { return m_username; }
    const std::string& password() const { return m_password; }
    // The serialised host; none when the URL has no host.
    const std::optional<std::string>& host() const { return m_host; }
    // The port when it is not the scheme's default.
    std::optional<std::uint16_t> port() const { return m_port; }
    // The port, or the scheme's default when there is one.
    std::optional<std::uint16_t> port_or_default() const;
    // The serialised path ("/a/b" or an opaque path as written).
    std::string path() const;
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool is_special() const;
    bool has_credentials() const { return !m_username.empty() || !m_password.empty(); }
    // An opaque path ("mailto:x") cannot take path segments.
    bool has_opaque_path() const { return m_opaque_path.has_value(); }

    // Appends one segment to the path, percent-encoded so that it stays one segment ("/", "%",
    // "\" and the path's reserved characters are escaped). A trailing empty segment (a path ending
    // in "/") is replaced rather than kept, so "https://h/a/" + "b" is "https://h/a/b". False
    // when the path is opaque.
    bool push_path_segment(std::string_view segment);

    // Scheme, "://", host and the port when it is not the default: "https://example.com:8443".
    // None without a host.
    std::optional<std::string> origin() const;
    // Same scheme, host and port (a missing port counting as the scheme's default).
    bool same_origin(const Url& other) const;

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

  private:
    friend class UrlParser;

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<std::string> m_host;
    std::optional<std::uint16_t> m_port;
    std::vector<std::string> m_path;
    std::optional<std::string> m_opaque_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// The default port of a special scheme, none for others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses a host as the standard's host parser does (domains, IPv4 in all its forms, [IPv6]),
// returning its serialisation; `is_opaque` for hosts of non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

} // namespace vask_net
