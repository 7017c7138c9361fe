#include "platform/net/http_client.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <curl/curl.h>
#include <fmt/format.h>

namespace vask_net::http {

namespace {

std::atomic<long long> s_timeout_override_ms{-1};

// The system's hashed certificate folder, trusted beside SSL_CERT_FILE.
constexpr const char* kSystemCertificateFolder = "/etc/ssl/certs";

void ensure_curl_initialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One exchange's progress, shared with libcurl's callbacks.
struct Exchange {
    CURL* handle = nullptr;
    std::optional<std::size_t> body_limit;
    bool follow_redirects = false;
    bool headers_done = false;
    bool reading_body = false;
    bool stopped_after_headers = false;
    bool too_large = false;
    long status = 0;
    std::string body;
};

// Called once per header line; the empty line ends a header block.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line != "\r\n" && line != "\n")
        return length;
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200)
        return length; // an interim answer (100 Continue); the real one follows
    if (exchange.follow_redirects && status >= 300 && status < 400)
        return length; // libcurl goes on to the new location
    exchange.headers_done = true;
    exchange.status = status;
    if (!exchange.body_limit || status < 200 || status > 299) {
        exchange.stopped_after_headers = true;
        return 0; // stops the transfer: nothing more is wanted
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(exchange.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared >= 0 && std::uint64_t(declared) > *exchange.body_limit) {
        exchange.too_large = true;
        return 0;
    }
    exchange.reading_body = true;
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (!exchange.reading_body)
        return 0;
    if (length > *exchange.body_limit - exchange.body.size()) {
        exchange.too_large = true;
        return 0;
    }
    exchange.body.append(data, length);
    return length;
}

bool is_plain_method(const std::string& method)
{
    return method == "GET";
}

} // namespace

struct Client::Settings {
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds connect_timeout;
    std::string user_agent;
    RedirectPolicy redirects;
};

ClientBuilder blocking_client()
{
    return ClientBuilder();
}

ClientBuilder& ClientBuilder::timeout(std::chrono::milliseconds value)
{
    m_timeout = value;
    return *this;
}

ClientBuilder& ClientBuilder::connect_timeout(std::chrono::milliseconds value)
{
    m_connect_timeout = value;
    return *this;
}

ClientBuilder& ClientBuilder::user_agent(std::string value)
{
    m_user_agent = std::move(value);
    return *this;
}

ClientBuilder& ClientBuilder::redirects(RedirectPolicy value)
{
    m_redirects = value;
    return *this;
}

vask_base::Result<Client> ClientBuilder::build() const
{
    if (m_timeout.count() <= 0 || m_connect_timeout.count() <= 0)
        return vask_base::failure("HTTP client timeouts must be positive",
                                  vask_base::ErrorKind::InvalidInput);
    if (m_user_agent.find_first_of("\r\n") != std::string::npos)
        return vask_base::failure("HTTP user agent must be one line", vask_base::ErrorKind::InvalidInput);
    ensure_curl_initialised();
    auto settings = std::make_unique<Client::Settings>(
        Client::Settings{m_timeout, m_connect_timeout, m_user_agent, m_redirects});
    if (long long forced = s_timeout_override_ms.load(); forced > 0)
        settings->timeout = std::chrono::milliseconds(forced);
    return Client(std::move(settings));
}

Client::Client(std::unique_ptr<Settings> settings) : m_settings(std::move(settings)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::chrono::milliseconds Client::timeout() const
{
    return m_settings->timeout;
}
std::chrono::milliseconds Client::connect_timeout() const
{
    return m_settings->connect_timeout;
}
const std::string& Client::user_agent() const
{
    return m_settings->user_agent;
}

vask_base::Result<Response> Client::send(const Request& request) const
{
    for (const auto& header : request.headers)
        if (header.name.empty() || header.name.find_first_of(":\r\n") != std::string::npos ||
            header.value.find_first_of("\r\n") != std::string::npos)
            return vask_base::failure("invalid HTTP request header", vask_base::ErrorKind::InvalidInput);
    if (request.method.empty() || request.method.find_first_of(" \r\n") != std::string::npos)
        return vask_base::failure("invalid HTTP request method", vask_base::ErrorKind::InvalidInput);

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return vask_base::failure("could not start an HTTP request");
    CURL* h = handle.get();
    Exchange exchange{.handle = h,
                      .body_limit = request.body_limit,
                      .follow_redirects = m_settings->redirects == RedirectPolicy::Follow};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
        return grown != nullptr;
    };
    bool headers_ok = add_header("Expect:");
    for (const auto& header : request.headers)
        headers_ok = headers_ok && add_header(header.name + ": " + header.value);
    if (!headers_ok)
        return vask_base::failure("could not start an HTTP request");

    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_settings->timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings->connect_timeout.count()));
    if (!m_settings->user_agent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, m_settings->user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, exchange.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) {
        curl_easy_setopt(h, CURLOPT_CAINFO, file);
        std::error_code ec;
        if (std::filesystem::is_directory(kSystemCertificateFolder, ec))
            curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCertificateFolder);
    }
    if (is_plain_method(request.method)) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);

    CURLcode code = curl_easy_perform(h);
    if (!exchange.headers_done) {
        std::string detail = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        return vask_base::failure(fmt::format("no answer from the server: {}", detail),
                                  vask_base::ErrorKind::Io);
    }
    Response response{.status = int(exchange.status)};
    if (exchange.too_large)
        response.body_state = BodyState::TooLarge;
    else if (exchange.stopped_after_headers)
        response.body_state = BodyState::NotRead;
    else if (code == CURLE_OK) {
        response.body_state = BodyState::Complete;
        response.body = std::move(exchange.body);
    } else {
        response.body_state = BodyState::Failed;
    }
    return response;
}

namespace testing {
void set_timeout_override(std::optional<std::chrono::milliseconds> value)
{
    s_timeout_override_ms.store(value ? value->count() : -1);
}
} // namespace testing

} // namespace vask_net::http
