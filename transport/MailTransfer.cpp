/*
 * Wires one MailSocket to a component's Events for one transfer at a time. Begin marks the
 * transfer busy and arms its end. Open connects, and received bytes pass through the LineReader to
 * Events::Line. Halt or MarkStopped sets stopped_, after which lines, errors, closes and timeouts
 * are no longer passed on. PostDone posts Events::Done through TransferEnd, and only that posted
 * callback clears busy_, so a new Begin is refused until it has run.
 */
#include "transport/MailTransfer.h"

#include "transport/TStarSocket.h"
#include "transport/TransportLimits.h"
#include "transport/WinsockCodes.h"

MailTransfer::MailTransfer(QObject* owner, std::unique_ptr<MailSocket> socket, LineReader::Overlong overlong,
                           int hostUnreachableCode)
    : owner_(owner), socket_(std::move(socket)), lineReader_(TransportLimits::kMaxLineLength, overlong),
      hostUnreachableCode_(hostUnreachableCode)
{
    if (!socket_)
        socket_ = std::make_unique<TStarSocket>();
    socket_->OnResolving = [this](const std::string& host) {
        if (On.Resolving)
            On.Resolving(host);
    };
    socket_->OnResolved = [this](int error, const std::string& dotted) {
        if (!CheckSocketError(error) && On.Resolved)
            On.Resolved(dotted);
    };
    socket_->OnConnected = [this](int error, const std::string& dotted) {
        if (CheckSocketError(error))
            return;
        // Bytes left over from an earlier connection must not join the first line of this one.
        lineReader_.Reset();
        if (On.Connected)
            On.Connected(dotted);
    };
    socket_->OnReceived = [this](std::string_view bytes) { Received(bytes); };
    socket_->OnClosed = [this](int error) {
        // A close that follows an abort belongs to a finished transfer.
        if (!stopped_ && On.Closed)
            On.Closed(error);
    };
    socket_->OnTimeout = [this] {
        if (!stopped_ && On.TimedOut)
            On.TimedOut();
    };
}

bool MailTransfer::Begin()
{
    if (busy_)
        return false;
    stopped_ = false;
    // Only a component fed by the queue's draining is told of it (the socket
    // sends at once for the others).
    socket_->OnSendQueueLow = nullptr;
    if (On.SendQueueLow)
        socket_->OnSendQueueLow = [this] { On.SendQueueLow(); };
    end_.Arm();
    busy_ = true;
    return true;
}

void MailTransfer::Open(const std::string& server, std::uint16_t port, int lookupSeconds, int connectSeconds,
                        std::chrono::milliseconds replyAllowance)
{
    socket_->SetAllowances(lookupSeconds, connectSeconds);
    socket_->SetReplyAllowance(replyAllowance);
    CheckSocketError(socket_->Open(server, port));
}

bool MailTransfer::Halt()
{
    if (stopped_)
        return false;
    // stopped_ is set before closing, so errors, lines and closes that arrive later for this
    // transfer are ignored.
    stopped_ = true;
    socket_->Close();
    return true;
}

void MailTransfer::PostDone()
{
    end_.Post(owner_, [this] {
        busy_ = false;
        if (On.Done)
            On.Done();
    });
}

bool MailTransfer::CheckSocketError(int error)
{
    // Error 0, or any error after a stop, is not reported and counts as no error.
    if (stopped_ || error == 0)
        return false;
    const MailErrorReport r = SocketErrorReport(error, hostUnreachableCode_);
    if (On.SocketError)
        On.SocketError(r.Code, r.Text);
    return true;
}

void MailTransfer::Received(std::string_view bytes)
{
    if (stopped_)
        return;
    const LineReader::Result r = lineReader_.Feed(bytes, [this](std::string_view line) {
        if (On.Line)
            On.Line(line);
        // Returning false once a Line handler has stopped the transfer makes the reader drop the
        // rest of the bytes.
        return !stopped_;
    });
    // Only a reader in Fail mode reports LineTooLong; in Split mode an overlong line arrives in
    // pieces instead.
    if (r == LineReader::Result::LineTooLong && !stopped_ && On.LineTooLong)
        On.LineTooLong();
}
