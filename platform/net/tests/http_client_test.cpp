#include <chrono>
#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/http_client.hpp"

namespace {

using namespace std::chrono_literals;
namespace http = vask_net::http;

TEST(Base64, Rfc4648Vectors)
{
    EXPECT_EQ(http::base64_encode(""), "");
    EXPECT_EQ(http::base64_encode("f"), "Zg==");
    EXPECT_EQ(http::base64_encode("fo"), "Zm8=");
    EXPECT_EQ(http::base64_encode("foo"), "Zm9v");
    EXPECT_EQ(http::base64_encode("foob"), "Zm9vYg==");
    EXPECT_EQ(http::base64_encode("fooba"), "Zm9vYmE=");
    EXPECT_EQ(http::base64_encode("foobar"), "Zm9vYmFy");
}

TEST(BasicAuthorization, Rfc7617Examples)
{
    auto header = http::basic_authorization("Aladdin", "open sesame");
    EXPECT_EQ(header.name, "Authorization");
    EXPECT_EQ(header.value, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_TRUE(header.sensitive);
    // UTF-8 credentials are encoded as their bytes.
    EXPECT_EQ(http::basic_authorization("test", "123\xC2\xA3").value, "Basic dGVzdDoxMjPCow==");
    // An empty user name still gives the colon.
    EXPECT_EQ(http::basic_authorization("", "s").value, "Basic OnM=");
}

TEST(BlockingClient, KeepsItsSettings)
{
    auto client =
        http::blocking_client().timeout(20s).connect_timeout(8s).user_agent("Vask-Files/0.2").build();
    ASSERT_TRUE(client.has_value()) << client.error();
    EXPECT_EQ(client->timeout(), 20s);
    EXPECT_EQ(client->connect_timeout(), 8s);
    EXPECT_EQ(client->user_agent(), "Vask-Files/0.2");
}

TEST(BlockingClient, RefusesBadSettings)
{
    EXPECT_FALSE(http::blocking_client().timeout(0s).build().has_value());
    EXPECT_FALSE(http::blocking_client().user_agent("a\r\nX: y").build().has_value());
}

TEST(BlockingClient, TimeoutOverrideAppliesToClientsBuiltAfterIt)
{
    http::testing::set_timeout_override(250ms);
    auto client = http::blocking_client().timeout(20s).build();
    http::testing::set_timeout_override(std::nullopt);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->timeout(), 250ms);
    auto later = http::blocking_client().timeout(20s).build();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->timeout(), 20s);
}

// A loopback port nothing listens on.
int closed_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(BlockingClient, NoServerIsNoAnswer)
{
    auto client = http::blocking_client().timeout(5s).connect_timeout(2s).build();
    ASSERT_TRUE(client);
    auto answer = client->send({.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, vask_base::ErrorKind::Io);
}

TEST(BlockingClient, OnlyHttpsIsFetched)
{
    auto client = http::blocking_client().build();
    ASSERT_TRUE(client);
    EXPECT_FALSE(
        client->send({.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/"}).has_value());
    EXPECT_FALSE(client->send({.url = "file:///etc/passwd"}).has_value());
}

TEST(BlockingClient, RefusesHeaderInjection)
{
    auto client = http::blocking_client().build();
    ASSERT_TRUE(client);
    auto answer = client->send({.url = "https://127.0.0.1:1/", .headers = {{"Destination", "x\r\nEvil: 1"}}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, vask_base::ErrorKind::InvalidInput);
}

} // namespace
