#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"

// A blocking HTTPS client over libcurl (OpenSSL). One client serves one worker thread; nothing is
// shared between clients. TLS is always verified: against the system's CA store and, when
// SSL_CERT_FILE is set, that file too. Only https URLs are fetched.
namespace vask_net::http {

// One request header. A sensitive header (an Authorization) is never logged.
struct Header {
    std::string name;
    std::string value;
    bool sensitive = false;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    // Read the body of a 2xx answer, at most this many bytes; none reads the status only (the
    // transfer stops once the headers are in). Bodies of other answers are never read.
    std::optional<std::size_t> body_limit;
};

// What became of an answer's body.
enum class BodyState {
    NotRead,  // a status-only request, or an answer outside 200–299
    Complete, // read whole, within the limit
    TooLarge, // the declared Content-Length or the bytes sent passed the limit; reading stopped
    Failed,   // the connection failed or timed out while the body was being read
};

struct Response {
    int status = 0;
    BodyState body_state = BodyState::NotRead;
    std::string body; // for Complete only
};

// Whether answers that redirect are followed.
enum class RedirectPolicy { Follow, Never };

class Client;

// Settings of a client, built with blocking_client().
class ClientBuilder {
  public:
    // The whole exchange, connecting included.
    ClientBuilder& timeout(std::chrono::milliseconds value);
    ClientBuilder& connect_timeout(std::chrono::milliseconds value);
    ClientBuilder& user_agent(std::string value);
    ClientBuilder& redirects(RedirectPolicy value);
    vask_base::Result<Client> build() const;

  private:
    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_connect_timeout{10000};
    std::string m_user_agent;
    RedirectPolicy m_redirects = RedirectPolicy::Never;
};

// A new builder with default settings (30 s total, 10 s connect, no user agent, no redirects).
ClientBuilder blocking_client();

class Client {
  public:
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    // Sends `request` and waits for its answer. A failure means no answer arrived: the
    // connection, TLS or a timeout failed before the status line and headers were in. Once the
    // headers are in, the answer is returned whatever happens to its body.
    vask_base::Result<Response> send(const Request& request) const;

    std::chrono::milliseconds timeout() const;
    std::chrono::milliseconds connect_timeout() const;
    const std::string& user_agent() const;

  private:
    friend class ClientBuilder;
    struct Settings;
    explicit Client(std::unique_ptr<Settings> settings);
    std::unique_ptr<Settings> m_settings;
};

// The Authorization header of HTTP Basic authentication: "Basic " and the Base64 of user, ":",
// secret (RFC 7617), marked sensitive.
Header basic_authorization(std::string_view user, std::string_view secret);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

namespace testing {
// Makes every client built from now on use `value` as its total timeout (none restores the
// built setting), so a test can meet a server that never answers without waiting long.
void set_timeout_override(std::optional<std::chrono::milliseconds> value);
} // namespace testing

} // namespace vask_net::http
