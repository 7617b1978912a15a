/*
 * Each accepted loopback connection gets its own connection to the upstream port and two pumps,
 * one per direction. A pump is a reader thread and a writer thread joined by a queue: the reader
 * stamps a chunk with the time it is due and goes straight back to reading, so the delay adds
 * latency without holding up later data. The two pumps of a connection share a Link, whose flag
 * drives the round-trip count. The threads are detached and use the object's members, so a
 * DelayProxy has to outlive its traffic.
 */
#pragma once
// A TCP relay for the benchmarks that puts a fixed delay on each direction,
// as a school's network between a PC and its server would, and counts round
// trips: each time the client speaks again after the server has answered.
// POSIX sockets and threads: this benchmark helper runs on Linux only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace benchproxy {

class DelayProxy {
public:
    DelayProxy(int upstreamPort, int delayMs) : upstream_(upstreamPort), delay_(delayMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname() reads back for port(). The
        // socket listens before the constructor returns, so a client may connect at once.
        a.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 128);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }
    int port() const { return port_; }
    long roundTrips() const { return trips_.load(); }
    // The links keep their flags: on an open connection whose last request was answered, the next
    // request counts as trip 1.
    void resetCount() { trips_ = 0; }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    // One direction of one connection: a reader that stamps what arrives
    // and a writer that sends each piece once its delay is over.
    struct Pipe {
        std::mutex m;
        std::condition_variable cv;
        std::deque<Chunk> q;
        bool closed = false;
    };
    struct Link {
        // Starts true so that the client's first bytes count as a trip although the server has
        // said nothing yet.
        std::atomic<bool> serverSpoke{true};
    };

    static int connectTo(int port) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    // Without this, Nagle's algorithm could hold small writes back until an acknowledgement comes,
    // adding a wait on top of the set delay.
    static void noDelay(int s) {
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    void acceptLoop() {
        for (;;) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = connectTo(upstream_);
            if (server < 0) {
                ::close(client);
                continue;
            }
            noDelay(client);
            noDelay(server);
            auto link = std::make_shared<Link>();
            pump(client, server, link, true);
            pump(server, client, link, false);
        }
    }
    void pump(int from, int to, std::shared_ptr<Link> link, bool fromClient) {
        // Both lambdas copy the shared_ptr, so the queue outlives pump() and goes when the later
        // thread ends.
        auto pipe = std::make_shared<Pipe>();
        std::thread([=] {
            std::vector<char> buf(65536);
            for (;;) {
                const ssize_t n = ::read(from, buf.data(), buf.size());
                std::lock_guard<std::mutex> g(pipe->m);
                if (n <= 0) {
                    pipe->closed = true;
                    pipe->cv.notify_all();
                    return;
                }
                if (fromClient) {
                    // Tests and clears the flag in one step: a request that arrives in three reads
                    // adds one trip, not three.
                    if (link->serverSpoke.exchange(false))
                        ++trips_;
                } else {
                    link->serverSpoke = true;
                }
                pipe->q.push_back({Clock::now() + std::chrono::milliseconds(delay_),
                                   std::string(buf.data(), size_t(n))});
                pipe->cv.notify_all();
            }
        }).detach();
        std::thread([=] {
            for (;;) {
                Chunk c;
                {
                    std::unique_lock<std::mutex> g(pipe->m);
                    // Chunks still queued when the reader closes are sent first; the writer stops
                    // only once the queue is empty, and then passes the end of stream on while the
                    // other direction can still flow.
                    pipe->cv.wait(g, [&] { return !pipe->q.empty() || pipe->closed; });
                    if (pipe->q.empty()) {
                        ::shutdown(to, SHUT_WR);
                        return;
                    }
                    c = std::move(pipe->q.front());
                    pipe->q.pop_front();
                }
                // Slept without the lock, so the reader can go on queueing. With a delay of 5 ms,
                // a request and its answer take at least 10 ms.
                std::this_thread::sleep_until(c.due);
                size_t sent = 0;
                // write() may take only part of a chunk, so the rest is offered again.
                while (sent < c.bytes.size()) {
                    const ssize_t w = ::write(to, c.bytes.data() + sent, c.bytes.size() - sent);
                    if (w <= 0)
                        return;
                    sent += size_t(w);
                }
            }
        }).detach();
    }

    int upstream_;
    int delay_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<long> trips_{0};
};

}  // namespace benchproxy
