#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "request_limits.h"

namespace dorvex::service {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t kNoDeadline = INT64_MAX;

// One open connection. Its request headers must be complete by `deadline`: libmicrohttpd's own
// timeout restarts with every byte, so a client sending one byte a second would hold its
// connection for good; the watchdog below bounds the whole request instead.
struct Connection {
    int fd = -1;
    std::atomic<int64_t> deadline{kNoDeadline};
    std::string target; // the request line's target, as sent, for the log
};

std::string PeerOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = "";
    if (!info || !info->client_addr)
        return text;
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                  sizeof text);
    return text;
}

Connection* ConnectionOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
}

std::optional<std::string> Value(MHD_Connection* c, MHD_ValueKind kind, const std::string& key) {
    const char* v = MHD_lookup_connection_value(c, kind, key.c_str());
    if (!v)
        return std::nullopt;
    return std::string(v);
}

// Every header line, in the order sent.
MHD_Result AddHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<Header>*>(cls)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// The log's time, to the second: formatted once a second per thread.
const std::string& UtcNow() {
    thread_local std::time_t last = -1;
    thread_local std::string text;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (now != last) {
        char when[32];
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        text = when;
        last = now;
    }
    return text;
}

int Listen(const std::string& host, int port) {
    sockaddr_storage addr{};
    socklen_t len = 0;
    const bool v6 = host.find(':') != std::string::npos;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(uint16_t(port));
        if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1)
            throw std::runtime_error("not an address: " + host);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_port = htons(uint16_t(port));
        if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1)
            throw std::runtime_error("not an address: " + host);
        len = sizeof *a;
    }
    const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int yes = 1;
    // No SO_REUSEPORT: a second instance on a port in use must fail, not share the port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Answers go out in one write, but a kept-alive client's next answer must not wait for the
    // delayed ACK of the one before; accepted sockets inherit this.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (v6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, SOMAXCONN) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 why);
    }
    return fd;
}

} // namespace

struct HttpServer::Impl {
    const Config& cfg;
    Limits limits;
    int listenFd = -1;
    int port = 0;
    MHD_Daemon* daemon = nullptr;

    std::mutex mu; // guards `open`, and a descriptor's life while the watchdog may shut it
    std::unordered_set<Connection*> open;
    std::atomic<int> inFlight{0};      // requests whose answer is not yet wholly sent
    std::atomic<bool> draining{false}; // Stop waits for inFlight to reach 0
    std::condition_variable drained, stopped;
    bool stopping = false;
    std::thread watchdog;

    Impl(const Config& c, const Limits& l) : cfg(c), limits(l) {}

    static void OnConnection(void* cls, MHD_Connection* c, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? info->connect_fd : -1;
            conn->deadline = NowMs() + self->limits.headerSeconds * 1000;
            {
                std::lock_guard lock(self->mu);
                self->open.insert(conn);
            }
            *socketContext = conn;
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            // Called before the library closes the descriptor, so the watchdog, holding the
            // lock, never shuts a number that already belongs to another connection.
            auto* conn = static_cast<Connection*>(*socketContext);
            {
                std::lock_guard lock(self->mu);
                self->open.erase(conn);
            }
            delete conn;
            *socketContext = nullptr;
        }
    }

    static void* OnRequestLine(void*, const char* uri, MHD_Connection* c) {
        if (Connection* conn = ConnectionOf(c))
            conn->target = uri;
        return nullptr;
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char* version, const char*, size_t* uploadSize,
                                void** requestContext) {
        auto* self = static_cast<Impl*>(cls);
        Connection* conn = ConnectionOf(c);
        Request req;
        req.path = url;
        req.version = version;
        MHD_get_connection_values(c, MHD_HEADER_KIND, &AddHeader, &req.headers);
        if (*requestContext == nullptr) {
            // The headers are in: from here the answer is ours to give. The library asks again
            // once any body has been taken; an answer given now would cost the connection,
            // which is what a request of doubtful framing gets.
            *requestContext = self;
            self->inFlight.fetch_add(1);
            if (conn)
                conn->deadline = kNoDeadline;
            auto refused = RefusedFraming(req);
            if (!refused)
                return MHD_YES;
            return self->Send(c, conn, method, req, *refused);
        }
        if (*uploadSize != 0) {
            *uploadSize = 0; // a body is never read
            return MHD_YES;
        }
        Response r;
        const std::string m = method;
        if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_HEAD) {
            r = Response{405, "text/plain", "", false};
        } else {
            req.query = [c](const std::string& key) {
                return Value(c, MHD_GET_ARGUMENT_KIND, key);
            };
            req.peer = PeerOf(c);
            req.client = ClientAddress(req.peer, req.headers, self->cfg.trustedProxies);
            r = Answer(self->cfg, req);
        }
        return self->Send(c, conn, method, req, r);
    }

    MHD_Result Send(MHD_Connection* c, Connection* conn, const std::string& m, const Request& req,
                    Response& r) {
        if (r.status != 405 && cfg.log)
            cfg.log(UtcNow() + " " + (req.client.empty() ? PeerOf(c) : req.client) + " \"" + m +
                    " " + (conn ? conn->target : req.path) + "\" " + std::to_string(r.status) +
                    " " + std::to_string(r.Size()));
        MHD_Response* response = nullptr;
        if (r.file) {
            // Sent from the file (sendfile where it can be); the library closes the descriptor.
            const uint64_t size = r.file.Size();
            const int fd = r.file.Release();
            response = MHD_create_response_from_fd64(size, fd);
            if (!response)
                close(fd);
        } else {
            response = MHD_create_response_from_buffer(
                r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
        }
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.c_str());
        if (r.noStore)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        if (r.status == 405)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        if (r.retryAfter > 0)
            MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                    std::to_string(r.retryAfter).c_str());
        if (r.close)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(c, unsigned(r.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    static void OnCompleted(void* cls, MHD_Connection* c, void** requestContext,
                            MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        if (*requestContext == nullptr)
            return;
        *requestContext = nullptr;
        // Kept alive, the next request's headers must be in within the idle time.
        if (Connection* conn = ConnectionOf(c))
            conn->deadline = NowMs() + self->limits.keepAliveSeconds * 1000;
        if (self->inFlight.fetch_sub(1) == 1 && self->draining) {
            std::lock_guard lock(self->mu);
            self->drained.notify_all();
        }
    }

    void Watch() {
        std::unique_lock lock(mu);
        while (!stopping) {
            stopped.wait_for(lock, std::chrono::milliseconds(200));
            const int64_t now = NowMs();
            for (Connection* conn : open) {
                if (conn->fd >= 0 && now > conn->deadline.load()) {
                    // The library sees the end of the stream and closes the connection itself.
                    shutdown(conn->fd, SHUT_RDWR);
                    conn->deadline = kNoDeadline;
                }
            }
        }
    }
};

HttpServer::HttpServer(const Config& config, const Limits& limits, const std::string& host,
                       int port)
    : m_impl(std::make_unique<Impl>(config, limits)) {
    Impl& d = *m_impl;
    d.listenFd = Listen(host, port);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
    d.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    const unsigned threads =
        limits.threads ? limits.threads : std::max(1u, std::thread::hardware_concurrency());
    d.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_TURBO, 0, nullptr, nullptr,
        &Impl::OnRequest, &d, MHD_OPTION_LISTEN_SOCKET, d.listenFd, MHD_OPTION_THREAD_POOL_SIZE,
        threads, MHD_OPTION_CONNECTION_LIMIT, limits.total, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        limits.perClient, MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits.keepAliveSeconds),
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, &d, MHD_OPTION_NOTIFY_COMPLETED,
        &Impl::OnCompleted, &d, MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, &d,
        // What real clients send (cookies of a few KB, many headers or query arguments) fits;
        // the emitted nginx configuration has the same bound (request_limits.h).
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits::kRequestHeaderBytes, MHD_OPTION_END);
    if (!d.daemon) {
        close(d.listenFd);
        throw std::runtime_error("cannot serve on " + host + ":" + std::to_string(port));
    }
    d.watchdog = std::thread([&d] { d.Watch(); });
}

HttpServer::~HttpServer() {
    Stop(0);
}

int HttpServer::Port() const {
    return m_impl->port;
}

void HttpServer::Stop(int graceSeconds) {
    Impl& d = *m_impl;
    if (!d.daemon)
        return;
    // No new connections; what is being answered is sent whole first.
    const MHD_socket quiesced = MHD_quiesce_daemon(d.daemon);
    if (quiesced != MHD_INVALID_SOCKET)
        close(quiesced);
    {
        std::unique_lock lock(d.mu);
        d.draining = true;
        d.drained.wait_for(lock, std::chrono::seconds(graceSeconds),
                           [&d] { return d.inFlight.load() == 0; });
        d.stopping = true;
        d.stopped.notify_all();
    }
    d.watchdog.join();
    MHD_stop_daemon(d.daemon);
    d.daemon = nullptr;
}

void RaiseDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace dorvex::service
