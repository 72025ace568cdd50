#pragma once
// A connection without a network: the test plays the server's bytes and
// events, and reads what the component wrote.

#include "transport/MailSocket.h"

#include <string>

class FakeMailSocket : public MailSocket {
public:
    void SetAllowances(int lookupSeconds, int connectSeconds) override;
    void SetReplyAllowance(std::chrono::milliseconds allowance) override { replyAllowance = allowance; }
    int Open(const std::string& server, std::uint16_t port) override;
    void Send(std::string_view bytes) override;
    std::size_t QueuedBytes() const override { return queued; }
    void Close() override;
    bool IsConnected() const override { return connected; }
    std::string LocalHostName() const override { return localName; }
    std::string LocalAddress() const override { return localAddress; }

    // The server side.
    void Accept(const std::string& dotted = "127.0.0.1");
    void Refuse(int error);
    void Feed(std::string_view bytes);
    void PeerCloses(int error = 0);
    void TimeOut();
    // Everything written since the last call, and cleared.
    std::string TakeWritten();

    std::string server;
    std::uint16_t port = 0;
    std::string written;
    std::string localName = "client.example";
    std::string localAddress = "127.0.0.1";
    std::size_t queued = 0;
    std::chrono::milliseconds replyAllowance{0};
    int openResult = 0;
    int opens = 0;
    int closes = 0;
    bool connected = false;
    bool open = false;
};
