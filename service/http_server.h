// dorvex-service's HTTP front: libmicrohttpd, event-driven (epoll, a few threads), with the
// bounds that keep slow or idle clients from holding the service.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "request_limits.h"
#include "service.h"

namespace dorvex::service {

struct Limits {
    // From connecting to the whole first request, body included, and from an answer to the
    // whole next one: the bounds the emitted nginx configuration has too (request_limits.h).
    int headerSeconds = limits::kHeaderSeconds;
    int keepAliveSeconds = limits::kKeepAliveSeconds;
    // Requests one client address may have incomplete at once (0: no cap). A connection that
    // has been answered and waits kept alive does not count: a PC room is hundreds of seats
    // behind one address, each keeping its connection.
    unsigned perClient = 64;
    unsigned total = 10000; // open connections in all, in this process
    unsigned threads = 0;   // event threads per listening address (0: one per core)
    // The most a request's body may hold; larger gets 413. nginx's client_max_body_size is the
    // same bound.
    size_t bodyBytes = limits::kMaxBodyBytes;
    int stopSeconds = 15; // the stop's one drain, well below the unit's TimeoutStopSec
};

// The access log: event threads hand it lines and never wait; a thread of its own writes them.
// When the queue is full (its reader stopped), lines are dropped and counted.
class AccessLog {
public:
    // `path` empty: standard output.
    explicit AccessLog(std::string path = {}, size_t capacity = 8192);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void Write(std::string line); // never blocks
    void Reopen();                // the file again (after it was moved aside); no-op on stdout
    uint64_t Dropped() const { return m_dropped.load(); }
    // Writes what is queued for up to `ms`, then ends the writer.
    void Stop(int ms);

private:
    void Run();
    int Open() const;

    std::string m_path;
    size_t m_capacity;
    int m_fd = 1;
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<std::string> m_lines;
    bool m_reopen = false, m_stop = false;
    bool m_idle = false; // the writer waits for a line
    int64_t m_stopBy = 0;
    std::atomic<uint64_t> m_dropped{0};
    std::thread m_writer;
};

// A request target or header value as the access log holds it: `"`, `\`, control bytes and
// bytes from 0x80 up as \xHH, as nginx writes them.
std::string EscapeForLog(const std::string& s);

// The listening addresses of one process. Answers with Answer(config, ...) and logs a line per
// answer to `log` (or config.log when there is none). Throws std::runtime_error when it cannot
// listen.
class HttpServer {
public:
    HttpServer(const Config& config, const Limits& limits,
               const std::vector<std::pair<std::string, int>>& listens, AccessLog* log = nullptr);
    HttpServer(const Config& config, const Limits& limits, const std::string& host, int port)
        : HttpServer(config, limits, {{host, port}}) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port(size_t i = 0) const;
    // Stops taking connections on every address at once, lets the answers being sent finish
    // (up to Limits::stopSeconds, one deadline for all), then closes every connection.
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Raises this process's open-file limit to its hard limit: each connection is a descriptor.
// Returns the limit in force.
uint64_t RaiseDescriptorLimit();

// `total` clamped to what `openFiles` descriptors can hold besides the listeners, the log, the
// files served and the library's own; the descriptors kept apart.
unsigned ClampTotal(unsigned total, uint64_t openFiles, size_t listeners, unsigned threads);

} // namespace dorvex::service
