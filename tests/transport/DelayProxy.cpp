/*
 * One worker thread accepts clients on a loopback listener and connects each to the server only a
 * full round trip later. It relays both directions by queuing every read with a due time half a
 * round trip ahead and sending it once due. Each loop turn first makes due connections, delivers
 * due bytes and retires connections that ended both ways. It then polls the wake pipe, the
 * listener and every socket until the earliest due time. Only the ended-session count and list are
 * shared with the test's thread, under mutex_, and a byte on the wake pipe stops the loop.
 */
#include "DelayProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// TCP_NODELAY makes small delivered chunks go out at once instead of being held back, so delays
// come from the queue alone.
void NonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Bytes of one direction: read at once, handed on when they are due.
struct Direction {
    // due is in steady-clock seconds; an end chunk carries no bytes.
    struct Chunk {
        double due;
        std::string bytes;
        bool end; // the sender closed
    };
    std::deque<Chunk> queue;
    std::string out;     // due and not yet taken by the receiver
    bool reading = true; // the sender has not closed
    bool ending = false; // its close is due
    bool ended = false;  // and passed on
};

// server stays -1 until connectAt has passed; filterLine holds an incomplete line of the server's
// output while filtering is on.
struct Connection {
    int client = -1;
    int server = -1;
    double connectAt = 0;
    Direction up, down; // client to server, server to client
    DelayProxy::Session session;
    bool filtering = false;
    std::string filterLine;
};

// The line is upper-cased character by character, so "pipelining\r\n" matches, while a longer line
// such as "PIPELINING X\r\n" differs in size and does not.
bool IsPipeliningLine(const std::string& line)
{
    static const std::string name = "PIPELINING\r\n";
    return line.size() == name.size() &&
           std::equal(line.begin(), line.end(), name.begin(), [](char a, char b) { return std::toupper(a) == b; });
}

// Drops the capability line while the server's first listing passes.
std::string Filter(Connection& c, std::string bytes)
{
    if (!c.filtering)
        return bytes;
    std::string out;
    c.filterLine += bytes;
    std::size_t start = 0;
    // Stops at the listing's end line "." even when more whole lines follow; those stay in
    // filterLine and pass below unfiltered.
    for (std::size_t end; c.filtering && (end = c.filterLine.find("\r\n", start)) != std::string::npos;) {
        const std::string line = c.filterLine.substr(start, end + 2 - start);
        start = end + 2;
        if (!IsPipeliningLine(line))
            out += line;
        if (line == ".\r\n")
            c.filtering = false;
    }
    // Keeps only what follows the last line handled.
    c.filterLine.erase(0, start);
    // Past the listing, or a line too long for one: the rest goes as it is.
    if (!c.filtering || c.filterLine.size() > 64 * 1024) {
        c.filtering = false;
        out += c.filterLine;
        c.filterLine.clear();
    }
    return out;
}

// Reads what fd has; false once it has closed.
bool ReadInto(int fd, Direction& d, double due, std::string* text)
{
    char buffer[64 * 1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Nothing to read yet; the socket is still open.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    // An orderly close (0) and a hard error both end reading; the end chunk takes the same due
    // time as data, so the close reaches the receiver after every byte read before it.
    if (n <= 0) {
        d.reading = false;
        d.queue.push_back({due, {}, true});
        return false;
    }
    *text = std::string(buffer, std::size_t(n));
    return true;
}

// Hands on what is due; true when some bytes went out.
bool Deliver(int to, Direction& d, double now)
{
    // Chunks are queued in arrival order, so stopping at the first one not yet due keeps the bytes
    // in order.
    while (!d.queue.empty() && d.queue.front().due <= now) {
        d.out += d.queue.front().bytes;
        d.ending = d.ending || d.queue.front().end;
        d.queue.pop_front();
    }
    bool sent = false;
    while (!d.out.empty()) {
        // MSG_NOSIGNAL keeps a closed receiver from raising SIGPIPE in the test process.
        const ssize_t n = ::send(to, d.out.data(), d.out.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            d.out.clear(); // the receiver is gone
            break;
        }
        d.out.erase(0, std::size_t(n));
        sent = true;
    }
    // The close is passed on as a half-close only after all earlier bytes have left, so the other
    // direction can still carry the reply.
    if (d.out.empty() && d.ending && !d.ended) {
        ::shutdown(to, SHUT_WR);
        d.ended = true;
    }
    return sent;
}

// 1e300 means "nothing due"; Run treats any wake above 1e299 as no time limit.
double NextDue(const Direction& d) { return d.queue.empty() ? 1e300 : d.queue.front().due; }

} // namespace

// The zeroed port lets the system choose a free one, which getsockname reads back; if socket,
// bind, listen, getsockname or the pipe fails, port_ stays 0 and no thread starts.
DelayProxy::DelayProxy(std::uint16_t serverPort, Options options) : serverPort_(serverPort), options_(options)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    NonBlocking(listenFd_);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy()
{
    // A byte on the wake pipe makes poll return with the pipe set, so Run leaves its loop and
    // closes its sockets before the join.
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
}

int DelayProxy::SessionsEnded() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

DelayProxy::Session DelayProxy::LastSession() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endedSessions_.empty() ? Session{} : endedSessions_.back();
}

std::vector<DelayProxy::Session> DelayProxy::EndedSessions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endedSessions_;
}

void DelayProxy::Run()
{
    // Half a round trip in seconds: a RoundTrip of 40000 microseconds gives 0.02, so a byte read
    // at t is due at t + 0.02, and a connection accepted at t reaches the server at t + 0.04.
    const double half = std::chrono::duration<double>(options_.RoundTrip).count() / 2;
    std::list<Connection> connections;
    for (;;) {
        const double now = Now();
        double wake = 1e300;
        for (auto c = connections.begin(); c != connections.end();) {
            // connect runs before NonBlocking, so it has finished or failed within this call.
            if (c->server < 0 && c->connectAt <= now) {
                c->server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(serverPort_);
                // On failure the client gets an immediate close and nothing else; up counts as
                // ended because there is no server to pass a close to.
                if (::connect(c->server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    c->down.queue.push_back({now, {}, true});
                    c->down.reading = false;
                    c->up.reading = false;
                    c->up.ended = true;
                } else {
                    NonBlocking(c->server);
                }
            }
            if (c->server >= 0) {
                Deliver(c->server, c->up, now);
                // Updated on every delivery to the client, so it ends as the time of the last
                // bytes sent.
                if (Deliver(c->client, c->down, now))
                    c->session.LastReply = Now();
            }
            // Both halves have ended, so the sockets are closed and the session is recorded under
            // the lock.
            if (c->up.ended && c->down.ended) {
                ::close(c->client);
                ::close(c->server);
                std::lock_guard<std::mutex> lock(mutex_);
                ++ended_;
                endedSessions_.push_back(c->session);
                c = connections.erase(c);
                continue;
            }
            // The next wake is the earliest of a pending connect and the head of each queue.
            wake = std::min({wake, c->server < 0 ? c->connectAt : 1e300, NextDue(c->up), NextDue(c->down)});
            ++c;
        }

        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // A socket with nothing to wait for is left out, or its hang-up would wake the loop at once.
        const auto watch = [&fds](int fd, bool reading, const std::string& out) {
            const short events = short((reading ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
            // An fd of -1 makes poll ignore the entry while keeping the positions in step with the
            // connection list.
            fds.push_back({events ? fd : -1, events, 0});
        };
        for (Connection& c : connections) {
            watch(c.client, c.up.reading, c.down.out);
            if (c.server >= 0)
                watch(c.server, c.down.reading, c.up.out);
        }
        const double wait = wake - Now();
        // Rounds up to whole milliseconds so poll does not return just before a due time and spin:
        // a wait of 0.0101 s gives 11 ms; -1 waits for socket activity alone.
        const int ms = wake > 1e299 ? -1 : std::max(0, int(wait * 1000 + 0.999));
        ::poll(fds.data(), fds.size(), ms);
        if (fds[0].revents)
            break;
        const double at = Now();
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                NonBlocking(fd);
                Connection& c = connections.emplace_back();
                c.client = fd;
                // One full round trip after accept, standing in for the connection handshake.
                c.connectAt = at + 2 * half;
                c.session.Accepted = at;
                c.filtering = options_.HidePipelining;
            }
        }
        // Entries 0 and 1 are the wake pipe and the listener; each connection then has one entry
        // for its client and, when its server was open at watch time, one for the server.
        std::size_t i = 2;
        for (Connection& c : connections) {
            if (i >= fds.size())
                break; // accepted in this round
            std::string text;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // A read that finds nothing queues nothing; a close queues its end chunk inside
                // ReadInto.
                if (c.up.reading && ReadInto(c.client, c.up, at + half, &text) && !text.empty()) {
                    if (c.session.FirstCommand == 0)
                        c.session.FirstCommand = at;
                    ++c.session.ClientWrites;
                    c.up.queue.push_back({at + half, std::move(text), false});
                }
            }
            ++i;
            if (c.server < 0)
                continue;
            text.clear();
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (c.down.reading && ReadInto(c.server, c.down, at + half, &text) && !text.empty())
                    c.down.queue.push_back({at + half, Filter(c, std::move(text)), false});
            }
            ++i;
        }
    }
    // Connections still open at stop are closed without being recorded as ended.
    for (Connection& c : connections) {
        ::close(c.client);
        if (c.server >= 0)
            ::close(c.server);
    }
}
