#pragma once
// What the POP3 and SMTP components need of a connection. The real one is
// TStarSocket; tests put a fake in its place and play the server's lines.
// Error numbers are those of WinsockCodes.h; 0 means no error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class MailSocket {
public:
    virtual ~MailSocket() = default;

    // Seconds allowed for the look-up and for the connection attempt; 0 = no limit.
    virtual void SetAllowances(int lookupSeconds, int connectSeconds) = 0;
    // Time the connected peer may stay silent: restarted by every byte
    // received and every byte the peer takes, and by this call; 0 = no limit.
    // Takes effect at once, or when the connection is made.
    virtual void SetReplyAllowance(std::chrono::milliseconds allowance) = 0;
    // Starts connecting to server, looking its name up first unless it is a
    // dotted address. A non-zero result is an error found at once.
    virtual int Open(const std::string& server, std::uint16_t port) = 0;
    // Queues bytes; they leave as the peer takes them.
    virtual void Send(std::string_view bytes) = 0;
    // Bytes queued and not yet taken by the system.
    virtual std::size_t QueuedBytes() const = 0;
    // Closes at once; no notification of this socket arrives after it.
    virtual void Close() = 0;
    virtual bool IsConnected() const = 0;
    // Name of this machine; empty when it cannot be had.
    virtual std::string LocalHostName() const = 0;
    // This end's address of the connection, in dotted form; empty without one.
    virtual std::string LocalAddress() const = 0;

    // Notifications; each fires only when assigned.
    std::function<void(const std::string& hostName)> OnResolving;
    std::function<void(int error, const std::string& dottedAddress)> OnResolved;
    std::function<void(int error, const std::string& dottedAddress)> OnConnected;
    std::function<void(std::string_view bytes)> OnReceived;
    // The send queue has drained below its high-water mark.
    std::function<void()> OnSendQueueLow;
    // The peer closed (error 0) or the connection failed; the socket is closed.
    std::function<void(int error)> OnClosed;
    // An allowance ran out; the socket is already closed.
    std::function<void()> OnTimeout;
};
