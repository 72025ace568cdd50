#pragma once
// A TCP relay on 127.0.0.1 that plays a distant server: each direction's
// bytes arrive half a round trip after they were sent, in order, and a new
// connection reaches the server one round trip late (its handshake). It can
// also hide PIPELINING in the server's capabilities, so one server serves
// both roads of the POP3 client. It runs on a thread of its own, so the
// client may be in this process's event loop or in another process.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DelayProxy {
public:
    struct Options {
        std::chrono::microseconds RoundTrip{0};
        // The line "PIPELINING" of the server's first listing is dropped.
        bool HidePipelining = false;
    };

    // What the client side of the relay saw of one connection, in seconds of a steady clock.
    struct Session {
        double Accepted = 0;
        // The client's first bytes (its first command) came in.
        double FirstCommand = 0;
        // The server's last bytes (the answer to QUIT) went out to the client.
        double LastReply = 0;
        // Reads that took the client's bytes: its writes, when it waits for each reply.
        int ClientWrites = 0;
    };

    DelayProxy(std::uint16_t serverPort, Options options);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // 0 when the relay could not listen.
    std::uint16_t Port() const { return port_; }
    // Connections that have ended both ways.
    int SessionsEnded() const;
    // The last connection that ended.
    Session LastSession() const;
    // Every connection that has ended, in the order they ended.
    std::vector<Session> EndedSessions() const;

private:
    void Run();

    std::uint16_t serverPort_;
    Options options_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    int ended_ = 0;
    std::vector<Session> endedSessions_;
    std::thread thread_;
};

// The two roads of the POP3 client to a server that pipelines, for tests that run on both.
struct Pop3Road {
    const char* name;
    bool hidePipelining;
};
inline constexpr Pop3Road kPop3Roads[] = {{"pipelined", false}, {"lock_step", true}};
