/*
 * A non-blocking TCP client over POSIX sockets, driven by Qt socket notifiers and one single-shot
 * timer. Open either connects to an address literal or starts a host lookup that connects when it
 * returns; Writable then finishes the connect, drains the send queue and asks for more through
 * OnSendQueueLow, while Readable hands received bytes to OnReceived. The timer times the lookup,
 * then the connect, then each silence of the peer. Close bumps generation_, and each callback
 * compares a saved copy of it after calling the owner, who may have closed or reopened the socket
 * meanwhile.
 */
#include "transport/TStarSocket.h"

#include "transport/TransportLimits.h"
#include "transport/WinsockCodes.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// Bytes read per call, and at most per notification so one busy peer cannot
// starve the event loop.
constexpr std::size_t kReadChunk = 64 * 1024;
// 16 reads of kReadChunk at most before the event loop runs again.
constexpr std::size_t kReadPerNotification = 1024 * 1024;

// Fills out for an IPv4 or IPv6 address and returns false for any other protocol; the memset
// leaves every unused field zero.
bool ToSockaddr(const QHostAddress& a, std::uint16_t port, sockaddr_storage& out, socklen_t& len)
{
    std::memset(&out, 0, sizeof out);
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(a.toIPv4Address());
        len = sizeof(sockaddr_in);
        return true;
    }
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        Q_IPV6ADDR v6 = a.toIPv6Address();
        std::memcpy(&in6->sin6_addr, v6.c, 16);
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

TStarSocket::TStarSocket(QObject* parent) : QObject(parent)
{
    // The one timer serves lookup, connect and reply silence; each start replaces the previous
    // one.
    allowance_.setSingleShot(true);
    connect(&allowance_, &QTimer::timeout, this, [this] { AllowanceRanOut(); });
}

TStarSocket::~TStarSocket() { Close(); }

void TStarSocket::SetAllowances(int lookupSeconds, int connectSeconds)
{
    lookupSeconds_ = lookupSeconds;
    connectSeconds_ = connectSeconds;
}

void TStarSocket::SetReplyAllowance(std::chrono::milliseconds allowance)
{
    // Kept while not yet connected, and applied when Writable sees the connect succeed.
    replyAllowance_ = allowance;
    if (connected_)
        StartReplyAllowance();
}

void TStarSocket::StartReplyAllowance()
{
    // Zero switches the timing off, as SendMail does for an idle kept connection.
    if (replyAllowance_.count() > 0)
        allowance_.start(replyAllowance_);
    else
        allowance_.stop();
}

void TStarSocket::StartAllowance(int seconds)
{
    if (seconds > 0)
        allowance_.start(seconds * 1000);
    else
        allowance_.stop();
}

void TStarSocket::AllowanceRanOut()
{
    // Closed before OnTimeout runs, so the owner finds the socket shut and may open it again from
    // the callback.
    Close();
    if (OnTimeout)
        OnTimeout();
}

int TStarSocket::Open(const std::string& server, std::uint16_t port)
{
    // Any earlier connection or lookup is dropped, and its pending callbacks are made stale by the
    // new generation.
    Close();
    port_ = port;
    lastError_ = 0;
    QHostAddress literal;
    // Only a valid address is connected to directly; every other name, one
    // beginning with a digit too, is looked up.
    if (literal.setAddress(QString::fromStdString(server))) {
        sockaddr_storage sa;
        socklen_t len = 0;
        if (!ToSockaddr(literal, port, sa, len))
            return lastError_ = Winsock::WSAEAFNOSUPPORT;
        dottedAddress_ = literal.toString().toStdString();
        // A literal reports neither OnResolving nor OnResolved; 0 from Connect means the connect
        // is under way.
        return Connect(sa, len);
    }
    if (OnResolving)
        OnResolving(server);
    // A result arriving after Close or a new Open carries an old generation and is ignored.
    unsigned gen = generation_;
    lookupId_ = QHostInfo::lookupHost(QString::fromStdString(server), this, [this, gen](const QHostInfo& info) {
        if (gen != generation_)
            return;
        int id = info.lookupId();
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            // Not found maps to WSAHOST_NOT_FOUND; any other error, or an empty address list, to
            // WSANO_RECOVERY.
            LookedUp(id, info.error() == QHostInfo::HostNotFound ? Winsock::WSAHOST_NOT_FOUND : Winsock::WSANO_RECOVERY,
                     {});
            return;
        }
        // Prefer IPv4, as the servers of mail accounts are named for it.
        QHostAddress chosen = info.addresses().front();
        // For [IPv6, IPv4] the IPv4 one is taken; with only IPv6 addresses the first stays.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = a;
                break;
            }
        LookedUp(id, 0, chosen.toString().toStdString());
    });
    // If the lookup outlasts this, AllowanceRanOut closes the socket, which also aborts the
    // lookup.
    StartAllowance(lookupSeconds_);
    return 0;
}

void TStarSocket::LookedUp(int, int error, const std::string& address)
{
    // Cleared so a later Close does not abort a lookup that has already ended.
    lookupId_ = -1;
    allowance_.stop();
    lastError_ = error;
    if (error == 0)
        dottedAddress_ = address;
    // OnResolved may close or reopen the socket; then this stale lookup must not connect.
    unsigned gen = generation_;
    if (OnResolved)
        OnResolved(error, dottedAddress_);
    if (error != 0 || gen != generation_)
        return;
    sockaddr_storage sa;
    socklen_t len = 0;
    // The address came from QHostAddress::toString, so it parses back into a sockaddr.
    ToSockaddr(QHostAddress(QString::fromStdString(address)), port_, sa, len);
    int rc = Connect(sa, len);
    // The caller of Open already got 0, so a connect that fails at once is reported here; success
    // comes later from Writable.
    if (rc != 0 && gen == generation_ && OnConnected)
        OnConnected(rc, dottedAddress_);
}

int TStarSocket::Connect(const sockaddr_storage& address, socklen_t length)
{
    // Non-blocking: connect returns EINPROGRESS and its end shows as write-readiness.
    fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return lastError_ = Winsock::FromErrno(errno);
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length);
    if (rc != 0 && errno != EINPROGRESS) {
        int err = Winsock::FromErrno(errno);
        Close();
        return lastError_ = err;
    }
    connecting_ = true;
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    // Reads wait for the connect to succeed; the write notifier is what reports its completion.
    readNotifier_->setEnabled(false);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] { Readable(); });
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] { Writable(); });
    StartAllowance(connectSeconds_);
    return 0;
}

void TStarSocket::Writable()
{
    unsigned gen = generation_;
    // The first write-readiness after connect: SO_ERROR tells whether it succeeded.
    if (connecting_) {
        connecting_ = false;
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            int err = Winsock::FromErrno(soError);
            Close();
            lastError_ = err;
            if (OnConnected)
                OnConnected(err, dottedAddress_);
            return;
        }
        connected_ = true;
        lastError_ = 0;
        // The connect allowance ends here; from now on the peer's silences are timed.
        StartReplyAllowance();
        readNotifier_->setEnabled(true);
        // Stays on only if Send queued bytes while the connect was still pending.
        writeNotifier_->setEnabled(QueuedBytes() > 0);
        if (OnConnected)
            OnConnected(0, dottedAddress_);
        // OnConnected may have closed or reopened the socket; the old queue must not be sent on
        // it.
        if (gen != generation_)
            return;
    }
    while (QueuedBytes() > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
        ssize_t n = ::send(fd_, queue_.data() + queueOffset_, QueuedBytes(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            Fail(Winsock::FromErrno(errno));
            return;
        }
        queueOffset_ += static_cast<std::size_t>(n);
        // Each accepted write restarts the wait for the peer's reply.
        if (n > 0)
            StartReplyAllowance();
    }
    if (QueuedBytes() == 0) {
        queue_.clear();
        queueOffset_ = 0;
    } else if (queueOffset_ > queue_.size() / 2) {
        queue_.erase(0, queueOffset_);
        queueOffset_ = 0;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(QueuedBytes() > 0);
    // Called on every drain below the high-water mark; SendMail refills the data from here.
    if (QueuedBytes() < TransportLimits::kSendQueueHighWater && OnSendQueueLow)
        OnSendQueueLow();
}

void TStarSocket::Send(std::string_view bytes)
{
    // With no descriptor, as during a host lookup, the bytes are dropped.
    if (fd_ < 0 || bytes.empty())
        return;
    // Nothing waiting and nobody fed by the queue's draining: what the socket
    // takes at once goes now, saving a round of the event loop per command.
    // The rest, and any error, waits for write-readiness, so a failure is
    // still told from the event loop and never inside the caller.
    if (connected_ && QueuedBytes() == 0 && !OnSendQueueLow) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            StartReplyAllowance();
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        if (bytes.empty())
            return;
    }
    queue_.append(bytes);
    // While connecting the write notifier is already on to watch for completion.
    if (connected_ && writeNotifier_ && !writeNotifier_->isEnabled())
        writeNotifier_->setEnabled(true);
}

void TStarSocket::Readable()
{
    unsigned gen = generation_;
    char buffer[kReadChunk];
    std::size_t total = 0;
    // The notifier fires again for whatever stays unread past this limit.
    while (total < kReadPerNotification) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            lastError_ = 0;
            StartReplyAllowance();
            if (OnReceived)
                OnReceived(std::string_view(buffer, static_cast<std::size_t>(n)));
            // OnReceived may close the socket; reading on would use a closed or new descriptor.
            if (gen != generation_)
                return;
            continue;
        }
        // An orderly close by the peer is reported as error 0, which SendMail takes as the end
        // after QUIT.
        if (n == 0) {
            Close();
            lastError_ = 0;
            if (OnClosed)
                OnClosed(0);
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        Fail(Winsock::FromErrno(errno));
        return;
    }
}

void TStarSocket::Fail(int error)
{
    Close();
    // Close leaves lastError_ alone, so the code set here is still there for the owner in
    // OnClosed.
    lastError_ = error;
    if (OnClosed)
        OnClosed(error);
}

void TStarSocket::StopWatching()
{
    readNotifier_.reset();
    writeNotifier_.reset();
}

void TStarSocket::Close()
{
    // Every callback holding an older generation stops after its owner call.
    ++generation_;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    allowance_.stop();
    StopWatching();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    connected_ = false;
    connecting_ = false;
    // Bytes still queued are discarded, never sent.
    queue_.clear();
    queueOffset_ = 0;
}

std::string TStarSocket::LocalHostName() const
{
    char name[256] = {};
    // The zeroed buffer and size minus one keep a terminating NUL even if gethostname truncates.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string TStarSocket::LocalAddress() const
{
    if (fd_ < 0)
        return {};
    sockaddr_storage sa;
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    // Large enough for either form; another family leaves the text empty.
    char text[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&sa)->sin_addr, text, sizeof text);
    else if (sa.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&sa)->sin6_addr, text, sizeof text);
    return text;
}
