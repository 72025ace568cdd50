#pragma once
// The client socket of the mail components: a non-blocking TCP socket driven
// by Qt's event loop, with the host-name look-up, the look-up and connect
// allowances, the reply allowance that bounds the peer's silences once
// connected, and a send queue written on write-readiness. System errors are reported as the
// socket numbers of WinsockCodes.h. Writes never raise SIGPIPE.

#include "transport/MailSocket.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <sys/socket.h>

class QSocketNotifier;

class TStarSocket : public QObject, public MailSocket {
    Q_OBJECT
public:
    explicit TStarSocket(QObject* parent = nullptr);
    ~TStarSocket() override;

    void SetAllowances(int lookupSeconds, int connectSeconds) override;
    void SetReplyAllowance(std::chrono::milliseconds allowance) override;
    int Open(const std::string& server, std::uint16_t port) override;
    void Send(std::string_view bytes) override;
    std::size_t QueuedBytes() const override { return queue_.size() - queueOffset_; }
    void Close() override;
    bool IsConnected() const override { return connected_; }
    std::string LocalHostName() const override;
    std::string LocalAddress() const override;

    // Error of the last operation or notification; 0 = none.
    int LastError() const { return lastError_; }
    // The address connected to, in dotted form.
    const std::string& DottedAddress() const { return dottedAddress_; }

private:
    void LookedUp(int lookupId, int error, const std::string& address);
    int Connect(const sockaddr_storage& address, socklen_t length);
    void Readable();
    void Writable();
    void Fail(int error);
    void StartAllowance(int seconds);
    void StartReplyAllowance();
    void AllowanceRanOut();
    void StopWatching();

    int fd_ = -1;
    bool connected_ = false;
    bool connecting_ = false;
    int lastError_ = 0;
    int lookupSeconds_ = 0;
    int connectSeconds_ = 0;
    std::chrono::milliseconds replyAllowance_{0};
    int lookupId_ = -1;
    std::uint16_t port_ = 0;
    std::string dottedAddress_;
    std::string queue_;
    std::size_t queueOffset_ = 0;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer allowance_;
    // Raised by every Close: queued work of an older connection is dropped.
    unsigned generation_ = 0;
};
