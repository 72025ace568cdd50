/*
 * Tests TStarSocket against a QTcpServer on the loopback address, pumping the Qt event loop with
 * RunEventsUntil until a predicate set by a callback holds or the time limit in milliseconds
 * passes; its result tells which of the two happened. Each test wires the On* callbacks before
 * Open, because connection results, received bytes, closes and time-outs all come back through
 * these callbacks.
 */
#include "LocalPeers.h"
#include "transport/TStarSocket.h"
#include "transport/WinsockCodes.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// A numeric address skips the lookup: OnResolving must stay silent, and OnConnected reports 0
// along with the dotted form of the address.
TEST(TStarSocket, ADottedAddressConnectsWithoutALookup)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TStarSocket s;
    bool resolving = false;
    int connected = -1;
    s.OnResolving = [&](const std::string&) { resolving = true; };
    s.OnConnected = [&](int e, const std::string& dotted) {
        connected = e;
        EXPECT_EQ(dotted, "127.0.0.1");
    };
    EXPECT_EQ(s.Open("127.0.0.1", server.serverPort()), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return connected >= 0; }, 5000));
    EXPECT_EQ(connected, 0);
    EXPECT_FALSE(resolving);
    EXPECT_TRUE(s.IsConnected());
}

// A leading digit alone does not make a name an address. The ".invalid" domain is reserved and
// never resolves, so the lookup must fail.
TEST(TStarSocket, ANameBeginningWithADigitIsLookedUp)
{
    TStarSocket s;
    std::string looked;
    int resolved = -1;
    s.OnResolving = [&](const std::string& h) { looked = h; };
    s.OnResolved = [&](int e, const std::string&) { resolved = e; };
    // The name is longer than 80 characters, which checks that OnResolving receives it whole.
    std::string name = "1no-such-host-" + std::string(80, 'x') + ".invalid";
    EXPECT_EQ(s.Open(name, 110), 0);
    EXPECT_EQ(looked, name); // never cut
    ASSERT_TRUE(RunEventsUntil([&] { return resolved >= 0; }, 15000));
    EXPECT_EQ(SocketErrorReport(resolved, 18).Code, 16);
}

// FreeLocalPort gives a port with no listener, so the connect is refused. The refusal may come
// back synchronously from Open or later through OnConnected; the test accepts either path.
TEST(TStarSocket, AClosedPortIsRefused)
{
    TStarSocket s;
    int connected = -1;
    s.OnConnected = [&](int e, const std::string&) { connected = e; };
    int rc = s.Open("127.0.0.1", FreeLocalPort());
    if (rc == 0) {
        ASSERT_TRUE(RunEventsUntil([&] { return connected >= 0; }, 5000));
    }
    EXPECT_EQ(rc ? rc : connected, Winsock::WSAECONNREFUSED);
}

// Both allowances are 1, so any timer left running would fire within the 1500 ms of pumping. The
// predicate is always false, so the loop simply runs for the full time.
TEST(TStarSocket, NothingIsNotifiedAfterClose)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TStarSocket s;
    int notes = 0;
    s.OnConnected = [&](int, const std::string&) { ++notes; };
    s.OnReceived = [&](std::string_view) { ++notes; };
    s.OnClosed = [&](int) { ++notes; };
    s.OnTimeout = [&] { ++notes; };
    s.SetAllowances(1, 1);
    ASSERT_EQ(s.Open("127.0.0.1", server.serverPort()), 0);
    s.Close();
    RunEventsUntil([] { return false; }, 1500);
    EXPECT_EQ(notes, 0);
}

// The peer aborts, which resets the connection. Writing on goes on until OnClosed fires, and a
// SIGPIPE in that case would end the whole test process.
TEST(TStarSocket, WritingToAResetPeerReportsResetWithoutSigpipe)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TStarSocket s;
    int connected = -1;
    int closed = -1;
    bool inSend = false, closedInSend = false;
    s.OnConnected = [&](int e, const std::string&) { connected = e; };
    s.OnClosed = [&](int e) {
        closed = e;
        closedInSend = inSend;
    };
    ASSERT_EQ(s.Open("127.0.0.1", server.serverPort()), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return connected >= 0 && server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->abort();
    // Keep writing: the first write may still be taken, later ones meet the reset.
    std::string block(64 * 1024, 'x');
    // Sends are repeated on each pass until the close is seen; inSend marks whether OnClosed ran
    // inside Send.
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            if (closed < 0) {
                inSend = true;
                s.Send(block);
                inSend = false;
            }
            return closed >= 0;
        },
        10000));
    EXPECT_TRUE(closed == Winsock::WSAECONNRESET || closed == 0) << closed;
    // The sender's caller never sees its socket close under it.
    EXPECT_FALSE(closedInSend);
}

// Eight MiB is more than one write takes, so Send has to queue the rest. The two short commands
// sent afterwards must reach the peer after it, byte for byte, and the queue must end empty.
TEST(TStarSocket, WhatThePeerCannotTakeAtOnceFollowsInOrder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TStarSocket s;
    int connected = -1;
    s.OnConnected = [&](int e, const std::string&) { connected = e; };
    ASSERT_EQ(s.Open("127.0.0.1", server.serverPort()), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return connected >= 0 && server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // More than the system takes at once, then short commands behind it.
    std::string sent;
    for (int i = 0; sent.size() < 8 * 1024 * 1024; ++i)
        sent += "line " + std::to_string(i) + std::string(100, 'x') + "\r\n";
    s.Send(sent);
    for (const char* command : {"RETR 1\r\n", "QUIT\r\n"}) {
        s.Send(command);
        sent += command;
    }
    QByteArray got;
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            got += peer->readAll();
            return got.size() >= qsizetype(sent.size());
        },
        20000));
    EXPECT_TRUE(got.toStdString() == sent);
    EXPECT_EQ(s.QueuedBytes(), 0u);
}

// Once connected, a silence of 1500 ms under allowances of 1 must not time out. With a 500 ms
// reply allowance, a byte every 100 ms keeps the connection alive. The silence that follows must
// then time out and leave the socket disconnected.
TEST(TStarSocket, TheConnectAllowanceEndsAtTheConnectAndTheReplyAllowanceTimesSilences)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TStarSocket s;
    bool timedOut = false;
    std::string received;
    s.OnTimeout = [&] { timedOut = true; };
    s.OnReceived = [&](std::string_view b) { received.append(b); };
    s.SetAllowances(1, 1);
    ASSERT_EQ(s.Open("127.0.0.1", server.serverPort()), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return s.IsConnected() && server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    // A silence longer than the connect allowance is no time-out of its own.
    EXPECT_FALSE(RunEventsUntil([&] { return timedOut; }, 1500));
    // Bytes every 100 ms keep a 500 ms allowance from running out.
    s.SetReplyAllowance(std::chrono::milliseconds(500));
    for (int i = 0; i < 6 && !timedOut; ++i) {
        peer->write("x");
        peer->flush();
        RunEventsUntil([&] { return timedOut; }, 100);
    }
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(received, "xxxxxx");
    ASSERT_TRUE(RunEventsUntil([&] { return timedOut; }, 5000));
    EXPECT_FALSE(s.IsConnected());
}

} // namespace
