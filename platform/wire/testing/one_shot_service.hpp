#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// For tests: a service on a real Unix socket that accepts one connection, reads one request
// frame and then does what the test says with the connection (answer, misbehave, stay silent).
namespace vask_wire::testing {

using Bytes = std::vector<std::uint8_t>;

class OneShotService {
public:
    // `address`: a path, or a NUL then an abstract name. `answer` runs on the service's thread.
    OneShotService(std::string address, std::function<void(int, const Bytes&)> answer) : m_address(std::move(address))
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path, m_address.data(), std::min(m_address.size(), sizeof where.sun_path));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + m_address.size() + (m_address[0] ? 1 : 0));
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(m_listener, 1) != 0)
            m_error = std::strerror(errno);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            answer(client, read_request(client));
            ::close(client);
        });
    }
    ~OneShotService()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        if (m_address[0])
            std::filesystem::remove(m_address);
    }
    OneShotService(const OneShotService&) = delete;
    OneShotService& operator=(const OneShotService&) = delete;

    // Why the socket could not listen; empty when it listens.
    const std::string& error() const { return m_error; }

    // One frame's payload read from `fd` (empty when the peer sent none).
    static Bytes read_request(int fd)
    {
        std::uint8_t prefix[4];
        Bytes request;
        if (::recv(fd, prefix, 4, MSG_WAITALL) == 4) {
            request.resize(std::size_t(prefix[0]) << 24 | std::size_t(prefix[1]) << 16 | std::size_t(prefix[2]) << 8 | prefix[3]);
            if (::recv(fd, request.data(), request.size(), MSG_WAITALL) != ssize_t(request.size()))
                request.clear();
        }
        return request;
    }
    // Writes all of `bytes`; false when the peer is gone.
    static bool send_all(int fd, const Bytes& bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // `payload` with its big-endian length prefix.
    static Bytes framed(const Bytes& payload)
    {
        const auto n = std::uint32_t(payload.size());
        Bytes out{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

private:
    std::string m_address;
    int m_listener = -1;
    std::string m_error;
    std::thread m_thread;
};

} // namespace vask_wire::testing
