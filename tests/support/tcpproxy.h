#pragma once

// A TCP proxy on 127.0.0.1 in front of a server, on a thread of its own, for
// what a school's network does to the programs: it delays every byte by a
// fixed time each way (a Wi-Fi's round trip), or goes silent (a network that
// drops without a word: nothing forwarded either way, connections kept open,
// new ones accepted and left unanswered) until it is made to speak again.
// Plain POSIX sockets: the programs' requests block their own thread, so the
// proxy cannot run on that thread's event loop.

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace tbtest {

class TcpProxy {
public:
    // Forwards to 127.0.0.1:targetPort from a free port of its own (port()).
    explicit TcpProxy(int targetPort) : target_(targetPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (listen_ >= 0)
                ::close(listen_);
            listen_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpProxy() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (Pair& p : pairs_) {
            ::close(p.client);
            if (p.server >= 0)
                ::close(p.server);
        }
        if (listen_ >= 0)
            ::close(listen_);
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    bool isValid() const { return port_ > 0; }
    int port() const { return port_; }
    // Each direction's delay, in milliseconds (half a round trip).
    void setDelay(int ms) { delayMs_ = ms; }
    // Silent: nothing goes through, in either direction, until false again.
    void setSilent(bool silent) { silent_ = silent; }
    // Round trips seen so far, over every connection: each time a client
    // sends after the server has answered it (or for the first time), one
    // more. The network's own count, whatever the program counts itself.
    quint64 roundTrips() const { return trips_; }
    void resetCount() { trips_ = 0; }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    struct Pair {
        int client = -1;
        int server = -1;  // -1: not connected yet (accepted while silent)
        std::deque<Chunk> toServer, toClient;
        bool closed = false;
        bool clientTurn = true;  // the next bytes from the client begin a round trip
    };

    static int connectTo(int port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (s >= 0)
                ::close(s);
            return -1;
        }
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }

    // Reads what fd has into the queue, due after the delay; false at its end.
    bool pull(int fd, std::deque<Chunk>& queue) {
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        if (n > 0)
            queue.push_back({Clock::now() + std::chrono::milliseconds(delayMs_.load()),
                             std::string(buf, size_t(n))});
        return true;
    }
    // Sends the chunks that are due; false when fd is gone.
    static bool push(int fd, std::deque<Chunk>& queue) {
        const auto now = Clock::now();
        while (!queue.empty() && queue.front().due <= now) {
            std::string& b = queue.front().bytes;
            const ssize_t n = ::send(fd, b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            b.erase(0, size_t(n));
            if (!b.empty())
                return true;
            queue.pop_front();
        }
        return true;
    }

    void run() {
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            const bool silent = silent_;
            if (!silent)
                for (Pair& p : pairs_)
                    if (!p.closed && p.server >= 0) {
                        fds.push_back({p.client, POLLIN, 0});
                        fds.push_back({p.server, POLLIN, 0});
                    }
            ::poll(fds.data(), nfds_t(fds.size()), 1);
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(listen_, nullptr, nullptr);
                if (c >= 0) {
                    int one = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    Pair p;
                    p.client = c;
                    pairs_.push_back(std::move(p));
                }
            }
            if (silent)
                continue;
            // A connection made while silent goes through once the network
            // speaks again, as a retried handshake would.
            for (Pair& p : pairs_) {
                if (p.closed || p.server >= 0)
                    continue;
                p.server = connectTo(target_);
                if (p.server < 0) {
                    p.closed = true;
                    ::shutdown(p.client, SHUT_RDWR);
                }
            }
            for (Pair& p : pairs_) {
                if (p.closed || p.server < 0)
                    continue;
                const size_t sent = p.toServer.size(), answered = p.toClient.size();
                bool alive = pull(p.client, p.toServer) && pull(p.server, p.toClient);
                if (p.toServer.size() > sent && p.clientTurn) {
                    ++trips_;
                    p.clientTurn = false;
                }
                if (p.toClient.size() > answered)
                    p.clientTurn = true;
                alive = push(p.server, p.toServer) && push(p.client, p.toClient) && alive;
                if (!alive && p.toServer.empty() && p.toClient.empty()) {
                    p.closed = true;
                    ::shutdown(p.client, SHUT_RDWR);
                    ::shutdown(p.server, SHUT_RDWR);
                }
            }
        }
    }

    int target_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> delayMs_{0};
    std::atomic<quint64> trips_{0};
    std::vector<Pair> pairs_;  // the proxy's thread only
    std::thread thread_;
};

}  // namespace tbtest
