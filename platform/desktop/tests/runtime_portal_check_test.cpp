/*
 * Checks is_connected_unix_stream against the one descriptor kind it must accept, a stream
 * socketpair end. It must reject a Unix datagram pair, an unconnected Unix stream socket, an IPv4
 * socket, a pipe end, and a number that was just closed.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/desktop/runtime_portal.hpp"

namespace {

using vask_desktop::runtime_portal::is_connected_unix_stream;

TEST(RuntimePortal, OnlyAConnectedUnixStreamSocketIsTakenForAService)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(is_connected_unix_stream(pair[0]));

    int datagrams[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    EXPECT_FALSE(is_connected_unix_stream(datagrams[0]));

    int unconnected = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(unconnected, 0);
    EXPECT_FALSE(is_connected_unix_stream(unconnected));

    int inet = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(inet, 0);
    EXPECT_FALSE(is_connected_unix_stream(inet));

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    EXPECT_FALSE(is_connected_unix_stream(pipe_fds[1]));

    // dup yields a fresh descriptor number and close frees it, giving a number known to be closed
    // at the moment of the check.
    const int closed = ::dup(pipe_fds[0]);
    ::close(closed);
    EXPECT_FALSE(is_connected_unix_stream(closed));

    for (int fd : {pair[0], pair[1], datagrams[0], datagrams[1], unconnected, inet, pipe_fds[0], pipe_fds[1]})
        ::close(fd);
}

} // namespace
