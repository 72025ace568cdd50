#pragma once
// The skeleton the POP3 and SMTP components share: the socket's wiring, the
// busy and stopped state of one transfer with its end posted exactly once,
// the mapping of socket errors to the component's error codes, and the
// feeding of complete lines with the line-length limit. The component is
// told what happens through Events and keeps its dialogue to itself.

#include "transport/LineReader.h"
#include "transport/MailSocket.h"
#include "transport/TransferEnd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QObject;

class MailTransfer {
public:
    struct Events {
        std::function<void(const std::string& host)> Resolving;
        std::function<void(const std::string& dotted)> Resolved;
        // The connection is made; the line reader starts afresh.
        std::function<void(const std::string& dotted)> Connected;
        std::function<void(std::string_view line)> Line;
        // A line longer than the limit (where over-long lines are refused).
        std::function<void()> LineTooLong;
        // The peer closed or the connection failed while the transfer ran.
        std::function<void(int error)> Closed;
        std::function<void()> TimedOut;
        std::function<void()> SendQueueLow;
        // A socket error, as the component's own code and text.
        std::function<void(int code, const std::string& text)> SocketError;
        // From the event loop, once a transfer, after it stopped.
        std::function<void()> Done;
    };

    // owner: the component, the context its end is posted in; socket: the
    // connection, a TStarSocket when none is given; hostUnreachableCode: the
    // component's code for an unreachable host (the two number it apart).
    MailTransfer(QObject* owner, std::unique_ptr<MailSocket> socket, LineReader::Overlong overlong,
                 int hostUnreachableCode);

    Events On;

    MailSocket& Socket() { return *socket_; }
    const MailSocket& Socket() const { return *socket_; }
    bool Busy() const { return busy_; }
    bool Stopped() const { return stopped_; }
    // Inside Events::Line: the piece handed over is the rest of a split line.
    bool LineContinues() const { return lineReader_.Continues(); }

    // A new transfer begins; false (and nothing changes) while one is busy.
    bool Begin();
    // Connects with the component's allowances.
    void Open(const std::string& server, std::uint16_t port, int lookupSeconds, int connectSeconds,
              std::chrono::milliseconds replyAllowance);
    // Stops the running transfer and closes the connection; false when it had stopped already.
    bool Halt();
    // The dialogue ended on its own: nothing more is read.
    void MarkStopped() { stopped_ = true; }
    // Posts the end of this transfer (Events::Done), once.
    void PostDone();
    // A socket error of a running transfer goes to Events::SocketError; true when there was one.
    bool CheckSocketError(int error);

private:
    void Received(std::string_view bytes);

    QObject* owner_;
    std::unique_ptr<MailSocket> socket_;
    LineReader lineReader_;
    int hostUnreachableCode_;
    bool busy_ = false;
    bool stopped_ = true;
    TransferEnd end_;
};
