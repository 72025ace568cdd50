/*
 * Open records its target and counts the call; the socket is open only when openResult is zero.
 * Send keeps bytes only while the socket is open. The server-side calls reset the flags before
 * invoking any callback that is set.
 */
#include "support/FakeMailSocket.h"

void FakeMailSocket::SetAllowances(int, int) {}

int FakeMailSocket::Open(const std::string& s, std::uint16_t p)
{
    server = s;
    port = p;
    ++opens;
    // A nonzero openResult is returned as the error and leaves the socket closed.
    open = openResult == 0;
    return openResult;
}

void FakeMailSocket::Send(std::string_view bytes)
{
    if (open)
        written.append(bytes);
}

void FakeMailSocket::Close()
{
    ++closes;
    open = false;
    connected = false;
}

void FakeMailSocket::Accept(const std::string& dotted)
{
    connected = true;
    if (OnConnected)
        OnConnected(0, dotted);
}

void FakeMailSocket::Refuse(int error)
{
    open = false;
    if (OnConnected)
        OnConnected(error, "127.0.0.1");
}

void FakeMailSocket::Feed(std::string_view bytes)
{
    // Bytes fed after a close, refusal or timeout are dropped.
    if (open && OnReceived)
        OnReceived(bytes);
}

void FakeMailSocket::PeerCloses(int error)
{
    open = false;
    connected = false;
    if (OnClosed)
        OnClosed(error);
}

void FakeMailSocket::TimeOut()
{
    open = false;
    if (OnTimeout)
        OnTimeout();
}

std::string FakeMailSocket::TakeWritten()
{
    std::string out;
    // The swap leaves written empty for the next call.
    out.swap(written);
    return out;
}
