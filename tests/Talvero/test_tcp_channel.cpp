/*
 * Tests TcpChannel against a loopback listener: a deadline on a send that cannot finish, failure
 * of every operation after Close, and IPv4 name resolution.
 */
#include <gtest/gtest.h>

#include <string>

#include "../peers/loopback/Loopback.h"
#include "transport/TcpChannel.h"

namespace {

using talvero::net::Clock;
using talvero::net::TcpChannel;

// The accepted peer never reads, so after 32 MiB both kernel buffers fill and SendAll must return
// false once the 200 ms deadline passes.
TEST(TcpChannel, SendThatCannotFinishInTimeFails) {
    peers::Listener listener;
    TcpChannel channel;
    ASSERT_TRUE(channel.StartConnect(*talvero::net::ResolveIpv4("127.0.0.1"), listener.Port()));
    peers::Connection peer = listener.Accept(5000);  // never reads
    ASSERT_TRUE(peer.Valid());
    ASSERT_EQ(channel.WaitConnected(5000), 1);
    // More than the socket buffers on both ends hold.
    const std::string bytes(32 * 1024 * 1024, 'x');
    EXPECT_FALSE(channel.SendAll(bytes, Clock::now() + std::chrono::milliseconds(200)));
}

TEST(TcpChannel, SendAfterCloseFails) {
    peers::Listener listener;
    TcpChannel channel;
    // Nothing is accepted here: the connection completes through the listener's kernel backlog.
    ASSERT_TRUE(channel.StartConnect(*talvero::net::ResolveIpv4("127.0.0.1"), listener.Port()));
    ASSERT_EQ(channel.WaitConnected(5000), 1);
    channel.Close();
    EXPECT_TRUE(channel.IsClosed());
    EXPECT_FALSE(channel.SendAll("x", Clock::now() + std::chrono::seconds(1)));
    std::size_t received = 0;
    char byte;
    EXPECT_EQ(channel.Receive(&byte, 1, received), talvero::net::RecvStatus::Failed);
}

TEST(TcpChannel, AddressesResolveWithoutTheNetwork) {
    EXPECT_TRUE(talvero::net::ResolveIpv4("127.0.0.1"));
    EXPECT_TRUE(talvero::net::ResolveIpv4("localhost"));
    EXPECT_FALSE(talvero::net::ResolveIpv4(""));
    EXPECT_FALSE(talvero::net::ResolveIpv4(std::string("127.0.0.1\0x", 11)));
}

}  // namespace
