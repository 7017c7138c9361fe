#include <openssl/evp.h>

#include "platform/net/http_client.hpp"

namespace vask_net::http {

std::string base64_encode(std::string_view bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(written < 0 ? 0 : written));
    return out;
}

Header basic_authorization(std::string_view user, std::string_view secret)
{
    std::string credentials;
    credentials.reserve(user.size() + 1 + secret.size());
    credentials.append(user).append(":").append(secret);
    return Header{"Authorization", "Basic " + base64_encode(credentials), true};
}

} // namespace vask_net::http
