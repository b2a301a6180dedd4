// dorvex-service's HTTP front: libmicrohttpd, event-driven (epoll, a few threads), with the
// bounds that keep slow or idle clients from holding the service.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "request_limits.h"
#include "service.h"

namespace dorvex::service {

struct Limits {
    int headerSeconds = limits::kHeaderSeconds;       // connecting to the end of the headers
    int keepAliveSeconds = limits::kKeepAliveSeconds; // an answer to the next request's headers
    unsigned perClient = 64; // open connections per client address (0: no cap)
    unsigned total = 10000;  // open connections in all, per listening address
    unsigned threads = 0;    // event threads per listening address (0: one per core)
};

// One listening address. Answers with Answer(config, ...) and logs a line per request through
// config.log. Throws std::runtime_error when it cannot listen.
class HttpServer {
public:
    HttpServer(const Config& config, const Limits& limits, const std::string& host, int port);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const;
    // Stops taking connections, lets the requests in flight finish (up to `graceSeconds`), then
    // closes every connection.
    void Stop(int graceSeconds = 10);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Raises this process's open-file limit to its hard limit: each connection is a descriptor.
void RaiseDescriptorLimit();

} // namespace dorvex::service
