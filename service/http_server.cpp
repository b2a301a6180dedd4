#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <unordered_map>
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

// What a connection is doing, for the caps: only a request still coming in counts against its
// address; an answered connection kept alive is idle and the first to go when the total is short.
enum class State { New, Incomplete, Answering, Idle, Closing };

// One open connection. Its request, body included, must be complete by `deadline`:
// libmicrohttpd's own timeout restarts with every byte, so a client sending one byte a second
// would hold its connection for good; the watchdog below bounds the whole request instead.
struct Address;
struct Connection {
    int fd = -1;
    std::string peer;
    Address* address = nullptr; // its peer's counts
    std::atomic<int64_t> deadline{kNoDeadline};
    State state = State::New; // guarded by Impl::mu, as are the links below
    // In its address's list of incomplete requests, or in the idle list: linked through the
    // connection itself, so that a request costs no allocation.
    Connection* prev = nullptr;
    Connection* next = nullptr;
    int closedWith = 0;  // 503 (a cap) or 408 (its deadline), set by us
    bool logged = false; // this request's line is written
    bool bodyTooLarge = false;
    size_t bodyBytes = 0;
    std::string method, target;  // as sent, for the log
    std::vector<Header> headers; // the request's, from the library's first call to its second
};

// Connections in the order they joined, oldest first.
struct ConnectionList {
    Connection* head = nullptr;
    Connection* tail = nullptr;
    size_t size = 0;

    void PushBack(Connection* c) {
        c->prev = tail;
        c->next = nullptr;
        (tail ? tail->next : head) = c;
        tail = c;
        ++size;
    }
    void Remove(Connection* c) {
        (c->prev ? c->prev->next : head) = c->next;
        (c->next ? c->next->prev : tail) = c->prev;
        c->prev = c->next = nullptr;
        --size;
    }
};

// One client address: its open connections, and those of its requests still coming in.
struct Address {
    size_t open = 0;
    ConnectionList incomplete;
};

std::string PeerOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = "";
    if (!info || !info->client_addr)
        return text;
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET) {
        // Every new connection asks: four numbers without inet_ntop's trip through printf.
        const auto* b = reinterpret_cast<const unsigned char*>(
            &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
        std::string out;
        for (int i = 0; i < 4; ++i) {
            if (i)
                out += '.';
            if (b[i] >= 100)
                out += char('0' + b[i] / 100);
            if (b[i] >= 10)
                out += char('0' + b[i] / 10 % 10);
            out += char('0' + b[i] % 10);
        }
        return out;
    }
    if (sa->sa_family == AF_INET6)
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

// The answers repeat: a handful of short texts (a PC room's key, a placement, a version) go to
// every seat. The library queues one response to any number of connections and frees it with
// its last, so each serving thread keeps the responses it made last and gives them again,
// instead of building and freeing one (and its header lines) per answer.
class ResponseCache {
public:
    static constexpr size_t kMaxBody = 256; // longer answers are pages, asked far less often

    ~ResponseCache() {
        for (Entry& e : m_entries)
            if (e.response)
                MHD_destroy_response(e.response);
    }
    // The response made for an answer like `r` (`closing`: with Connection: close), or null.
    // The cache keeps its own reference.
    MHD_Response* Find(const Response& r, bool closing) const {
        for (const Entry& e : m_entries)
            if (e.response && e.key.status == r.status && e.key.body == r.body &&
                e.key.contentType == r.contentType && e.key.noStore == r.noStore &&
                e.key.retryAfter == r.retryAfter && e.key.closing == closing)
                return e.response;
        return nullptr;
    }
    // Keeps `response`, made for `r`, in place of the entry kept longest.
    void Keep(const Response& r, bool closing, MHD_Response* response) {
        Entry& e = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        if (e.response)
            MHD_destroy_response(e.response);
        e.key = {r.status, r.contentType, r.body, r.noStore, r.retryAfter, closing};
        e.response = response;
    }

private:
    // What makes two answers the same response.
    struct Key {
        int status;
        std::string contentType, body;
        bool noStore;
        int retryAfter;
        bool closing;
    };
    struct Entry {
        Key key{};
        MHD_Response* response = nullptr;
    };
    std::array<Entry, 16> m_entries{};
    size_t m_next = 0;
};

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

// Sent on a connection a cap closes, before its request is whole: the client learns to come
// back rather than seeing a bare close, after the same wait as for a file that cannot be read.
constexpr size_t kBusyBodyBytes = 5;
const std::string& Busy() {
    static const std::string text = "HTTP/1.1 503 Service Unavailable\r\n"
                                    "Retry-After: " +
                                    std::to_string(limits::kRetryAfterSeconds) +
                                    "\r\n"
                                    "Content-Type: text/plain\r\n"
                                    "Content-Length: 5\r\n"
                                    "Connection: close\r\n"
                                    "\r\n"
                                    "busy\n";
    return text;
}

// A request's context in the library: being read, or being answered (counted in flight).
char g_reading, g_answering;

// Connections each event thread may hold past the total while they are turned away.
constexpr unsigned kTurnAwayRoom = 16;

// The library answers a request it cannot read (400, 414, 431) on its own, without asking us,
// and says so through its error log on the connection's own thread just before closing it: the
// status is kept here until that connection's close, on the same thread, logs it.
thread_local unsigned t_libraryStatus = 0;
thread_local size_t t_libraryBytes = 0;

void OnLibraryMessage(void*, const char* format, va_list args) {
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    if (const char* code = std::strstr(text, "HTTP response code is ")) {
        t_libraryStatus = unsigned(std::strtoul(code + 22, nullptr, 10));
        // The message quotes the body it sends: ('...').
        const char* from = std::strstr(code, "('");
        const char* to = from ? std::strstr(from, "')") : nullptr;
        t_libraryBytes = to ? size_t(to - from - 2) : 0;
        return; // the access log has it
    }
    // A client gone mid-request is no news; anything else (a limit hit, a descriptor short) is
    // the operator's, but at most once a second a thread: a flood of them must not hold the
    // event thread on standard error.
    for (const char* routine : {"closed", "disconnect", "Failed to send", "reset"})
        if (std::strstr(text, routine))
            return;
    thread_local int64_t last = -1000;
    const int64_t now = NowMs();
    if (now - last < 1000)
        return;
    last = now;
    // Nor may a standard error nobody reads: the line is written only where it fits at once.
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        const std::string line = std::string("dorvex-service: libmicrohttpd: ") + text;
        [[maybe_unused]] const ssize_t n =
            ::write(STDERR_FILENO, line.data(), std::min<size_t>(line.size(), PIPE_BUF));
    }
}

} // namespace

namespace {

void AppendEscaped(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char ch : s) {
        if (ch < 0x20 || ch == '"' || ch == '\\' || ch >= 0x7f) {
            out += "\\x";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += char(ch);
        }
    }
}

} // namespace

std::string EscapeForLog(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    AppendEscaped(out, s);
    return out;
}

// How long lines may wait in the queue before the writer takes them: a batch a pause.
constexpr int kWriterPauseMs = 5;

// --- the access log ------------------------------------------------------------------------

AccessLog::AccessLog(std::string path, size_t capacity)
    : m_path(std::move(path)), m_capacity(capacity) {
    if (!m_path.empty()) {
        m_fd = Open();
        if (m_fd < 0)
            throw std::runtime_error("cannot open the access log " + m_path + ": " +
                                     std::strerror(errno));
    }
    m_writer = std::thread([this] { Run(); });
}

AccessLog::~AccessLog() {
    Stop(1000);
    if (m_fd > 2)
        close(m_fd);
}

int AccessLog::Open() const {
    return ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
}

void AccessLog::Write(std::string line) {
    line += '\n';
    {
        std::lock_guard lock(m_mu);
        if (m_lines.size() >= m_capacity || m_stop) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_lines.push_back(std::move(line));
        // An idle writer is woken, so a lone line is written at once; a busy one comes back
        // every few milliseconds by itself, as waking it for each line would cost a system
        // call per answer. A queue filling up hurries it.
        if (!m_idle && m_lines.size() != m_capacity / 2)
            return;
        m_idle = false;
    }
    m_cv.notify_one();
}

void AccessLog::Reopen() {
    {
        std::lock_guard lock(m_mu);
        m_reopen = true;
    }
    m_cv.notify_one();
}

void AccessLog::Stop(int ms) {
    {
        std::lock_guard lock(m_mu);
        if (!m_writer.joinable())
            return;
        if (!m_stop) {
            m_stop = true;
            m_stopBy = NowMs() + ms;
        }
    }
    m_cv.notify_one();
    m_writer.join();
}

void AccessLog::Run() {
    std::unique_lock lock(m_mu);
    for (;;) {
        if (m_lines.empty() && !m_stop && !m_reopen) {
            m_idle = true;
            m_cv.wait(lock, [this] { return !m_idle || m_stop || m_reopen; });
            m_idle = false;
        }
        if (m_reopen) {
            m_reopen = false;
            if (!m_path.empty()) {
                const int fd = Open();
                if (fd >= 0) {
                    if (m_fd > 2)
                        close(m_fd);
                    m_fd = fd;
                }
            }
        }
        if (m_lines.empty() && m_stop)
            return;
        std::deque<std::string> batch;
        batch.swap(m_lines);
        lock.unlock();
        std::string text;
        for (auto& l : batch)
            text += l;
        // A reader that stopped reading must not stop the writer for good either: each write
        // waits for room in slices, so a stop still ends it. A pipe with room takes up to
        // PIPE_BUF bytes whole.
        size_t done = 0;
        bool gaveUp = false;
        while (done < text.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            const int ready = poll(&p, 1, 100);
            if (ready < 0 && errno != EINTR) {
                gaveUp = true;
                break;
            }
            if (ready > 0) {
                const ssize_t n = ::write(m_fd, text.data() + done,
                                          std::min<size_t>(text.size() - done, PIPE_BUF));
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    gaveUp = true; // the reader is gone
                    break;
                }
                if (n > 0)
                    done += size_t(n);
                continue;
            }
            {
                std::lock_guard peek(m_mu);
                if (m_stop && NowMs() > m_stopBy) {
                    gaveUp = true;
                    break;
                }
            }
        }
        lock.lock();
        // Lines that come meanwhile wait for the next batch.
        m_cv.wait_for(lock, std::chrono::milliseconds(kWriterPauseMs),
                      [this] { return m_stop || m_reopen || m_lines.size() >= m_capacity / 2; });
        if (gaveUp) {
            // What was not written is lost: count its lines.
            size_t lines = 0;
            for (size_t i = done; i < text.size(); ++i)
                lines += text[i] == '\n';
            m_dropped.fetch_add(lines, std::memory_order_relaxed);
            if (m_stop && NowMs() > m_stopBy) {
                m_dropped.fetch_add(m_lines.size(), std::memory_order_relaxed);
                m_lines.clear();
                return;
            }
        }
    }
}

// --- the server ----------------------------------------------------------------------------

struct HttpServer::Impl {
    const Config& cfg;
    Limits limits;
    AccessLog* log;
    std::vector<int> listenFds;
    std::vector<int> ports;
    std::vector<MHD_Daemon*> daemons;

    // Guards every connection's state and the lists below, and a descriptor's life while the
    // watchdog or a cap may shut it.
    std::mutex mu;
    std::unordered_set<Connection*> all;
    std::unordered_map<std::string, Address> addresses; // of the open connections
    ConnectionList idle;
    size_t open = 0;              // connections not being closed by us: what the total cap counts
    std::atomic<int> inFlight{0}; // answers not yet wholly sent
    std::atomic<bool> draining{false}; // Stop waits for inFlight to reach 0
    std::condition_variable drained, stopped;
    bool stopping = false;
    std::thread watchdog;

    // The figures of the status page.
    std::array<std::atomic<uint64_t>, 600> answers{};
    std::atomic<uint64_t> refusedPerClient{0}, refusedTotal{0}, idleClosed{0}, deadlineClosed{0};
    std::atomic<uint64_t> openGauge{0};

    Impl(const Config& c, const Limits& l, AccessLog* a) : cfg(c), limits(l), log(a) {}

    void Line(std::string line) {
        if (log)
            log->Write(std::move(line));
        else if (cfg.log)
            cfg.log(line);
    }

    // One answer: counted, and logged unless `quiet`.
    void Record(Connection* conn, const std::string& client, int status, size_t bytes,
                bool quiet = false) {
        if (status >= 0 && status < int(answers.size()))
            answers[size_t(status)].fetch_add(1, std::memory_order_relaxed);
        if (conn)
            conn->logged = true;
        if (quiet)
            return;
        static const std::string none = "-";
        const std::string& peer = conn ? conn->peer : none;
        std::string line;
        line.reserve(128);
        line += UtcNow();
        line += ' ';
        line += peer;
        line += ' ';
        AppendEscaped(line, client.empty() ? peer : client);
        line += " \"";
        if (conn && !conn->method.empty()) {
            AppendEscaped(line, conn->method);
            line += ' ';
            AppendEscaped(line, conn->target);
        } else if (conn && !conn->target.empty()) {
            AppendEscaped(line, conn->target);
        } else {
            line += '-';
        }
        line += "\" ";
        line += std::to_string(status);
        line += ' ';
        line += std::to_string(bytes);
        Line(std::move(line));
    }

    // Under `mu`: takes `conn` out of whatever list holds it.
    void Unlist(Connection* conn) {
        if (conn->state == State::Incomplete)
            conn->address->incomplete.Remove(conn);
        else if (conn->state == State::Idle)
            idle.Remove(conn);
    }

    // Under `mu`.
    void MakeIncomplete(Connection* conn) {
        Unlist(conn);
        conn->state = State::Incomplete;
        ConnectionList& mine = conn->address->incomplete;
        mine.PushBack(conn);
        // Over its address's cap, that address's oldest incomplete request goes, not the new
        // one: a seat behind the same address as a dripping client still gets in.
        if (limits.perClient && mine.size > limits.perClient) {
            Connection* oldest = mine.head;
            Close(oldest, 503);
            refusedPerClient.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Under `mu`: ends `conn` from outside its event thread. With 503 the client is told to come
    // back first; 408 is a request not in by its deadline; 0 an idle connection let go. The
    // library sees the end of the stream and closes the connection itself.
    void Close(Connection* conn, int status) {
        Unlist(conn);
        conn->state = State::Closing;
        conn->closedWith = status;
        conn->deadline = kNoDeadline;
        --open;
        if (conn->fd >= 0) {
            if (status == 503) [[maybe_unused]]
                const ssize_t n =
                    send(conn->fd, Busy().data(), Busy().size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            shutdown(conn->fd, SHUT_RDWR);
        }
    }

    static void OnConnection(void* cls, MHD_Connection* c, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            conn->fd = info ? info->connect_fd : -1;
            conn->peer = PeerOf(c);
            conn->deadline = NowMs() + self->limits.headerSeconds * 1000;
            *socketContext = conn;
            std::lock_guard lock(self->mu);
            self->all.insert(conn);
            Address& address = self->addresses[conn->peer];
            ++address.open;
            conn->address = &address;
            ++self->open;
            self->openGauge.fetch_add(1, std::memory_order_relaxed);
            self->MakeIncomplete(conn);
            if (self->open > self->limits.total && conn->state != State::Closing) {
                // Short of room: an idle kept-alive connection goes first (its client reconnects
                // as it would after the idle time); with none, the newcomer is turned away.
                if (self->idle.head) {
                    self->Close(self->idle.head, 0);
                    self->idleClosed.fetch_add(1, std::memory_order_relaxed);
                } else {
                    self->Close(conn, 503);
                    self->refusedTotal.fetch_add(1, std::memory_order_relaxed);
                }
            }
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            // Called before the library closes the descriptor, so the watchdog, holding the
            // lock, never shuts a number that already belongs to another connection.
            auto* conn = static_cast<Connection*>(*socketContext);
            if (!conn)
                return;
            int status = 0;
            {
                std::lock_guard lock(self->mu);
                if (conn->state != State::Closing) {
                    self->Unlist(conn);
                    --self->open;
                }
                self->all.erase(conn);
                if (--conn->address->open == 0)
                    self->addresses.erase(conn->peer);
                conn->address = nullptr;
                conn->fd = -1;
            }
            self->openGauge.fetch_sub(1, std::memory_order_relaxed);
            if (!conn->logged) {
                if (conn->closedWith == 503)
                    self->Record(conn, conn->peer, 503, kBusyBodyBytes);
                else if (conn->closedWith == 408)
                    self->Record(conn, conn->peer, 408, 0);
                else if (t_libraryStatus != 0 && conn->state == State::Incomplete)
                    // The library's own answer (400, 414, 431) to a request it could not read.
                    self->Record(conn, conn->peer, int(t_libraryStatus), t_libraryBytes);
                else if (conn->state == State::Incomplete && !conn->target.empty())
                    // The client went with its request half sent: logged as nginx does.
                    self->Record(conn, conn->peer, 400, 0);
                (void)status;
            }
            t_libraryStatus = 0;
            delete conn;
            *socketContext = nullptr;
        }
    }

    static void* OnRequestLine(void* cls, const char* uri, MHD_Connection* c) {
        auto* self = static_cast<Impl*>(cls);
        if (Connection* conn = ConnectionOf(c)) {
            conn->target = uri;
            conn->method.clear();
            conn->logged = false;
            conn->bodyBytes = 0;
            conn->bodyTooLarge = false;
            std::lock_guard lock(self->mu);
            if (conn->state == State::Idle)
                self->MakeIncomplete(conn); // its deadline runs on from its last answer
        }
        return nullptr;
    }

    // The status page is for this machine and the proxies in front of it: exactly the peers
    // whose X-Forwarded-For is believed (--trust-proxy, addresses or networks).
    bool TrustedPeer(const std::string& peer) const {
        if (peer == "127.0.0.1" || peer == "::1")
            return true;
        const auto address = ParseAddress(peer);
        return address && std::any_of(cfg.trustedProxies.begin(), cfg.trustedProxies.end(),
                                      [&](const Cidr& n) { return n.Contains(*address); });
    }

    std::string StatusPage() {
        std::string s;
        s += "# HELP dorvex_connections_open Connections open now.\n"
             "# TYPE dorvex_connections_open gauge\n"
             "dorvex_connections_open " +
             std::to_string(openGauge.load()) + "\n";
        s += "# HELP dorvex_answers_total Answers given, by status.\n"
             "# TYPE dorvex_answers_total counter\n";
        for (size_t i = 0; i < answers.size(); ++i)
            if (const uint64_t n = answers[i].load())
                s += "dorvex_answers_total{status=\"" + std::to_string(i) + "\"} " +
                     std::to_string(n) + "\n";
        s += "# HELP dorvex_cap_refusals_total Connections closed with 503 at a cap.\n"
             "# TYPE dorvex_cap_refusals_total counter\n"
             "dorvex_cap_refusals_total{cap=\"per_client\"} " +
             std::to_string(refusedPerClient.load()) +
             "\n"
             "dorvex_cap_refusals_total{cap=\"total\"} " +
             std::to_string(refusedTotal.load()) + "\n";
        s += "# HELP dorvex_idle_closed_total Idle kept-alive connections closed to make room.\n"
             "# TYPE dorvex_idle_closed_total counter\n"
             "dorvex_idle_closed_total " +
             std::to_string(idleClosed.load()) + "\n";
        s += "# HELP dorvex_deadline_closes_total Requests not in whole by their deadline.\n"
             "# TYPE dorvex_deadline_closes_total counter\n"
             "dorvex_deadline_closes_total " +
             std::to_string(deadlineClosed.load()) + "\n";
        s += "# HELP dorvex_log_lines_dropped_total Access-log lines dropped, the log being "
             "full.\n"
             "# TYPE dorvex_log_lines_dropped_total counter\n"
             "dorvex_log_lines_dropped_total " +
             std::to_string(log ? log->Dropped() : 0) + "\n";
        return s;
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char* version, const char*, size_t* uploadSize,
                                void** requestContext) {
        auto* self = static_cast<Impl*>(cls);
        Connection* conn = ConnectionOf(c);
        if (*requestContext != nullptr && *uploadSize != 0) {
            if (conn) {
                conn->bodyBytes += *uploadSize;
                conn->bodyTooLarge = conn->bodyBytes > self->limits.bodyBytes;
            }
            *uploadSize = 0; // a body is never kept
            return MHD_YES;
        }
        const std::string m = method;
        Request req;
        req.path = url;
        req.version = version;
        if (conn && *requestContext != nullptr)
            req.headers = std::move(conn->headers);
        else
            MHD_get_connection_values(c, MHD_HEADER_KIND, &AddHeader, &req.headers);
        std::optional<Response> early;
        if (*requestContext == nullptr) {
            *requestContext = &g_reading;
            if (conn)
                conn->method = m;
            // The headers are in. A request of doubtful framing is refused now, before a byte
            // of its body is read: where it ends is what is in doubt. A body is read and thrown
            // away, but only a small one: a larger one is refused now too.
            early = RefusedFraming(req);
            if (!early) {
                const auto length = Value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
                const bool chunked =
                    Value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING).has_value();
                const bool readOnly = m == MHD_HTTP_METHOD_GET || m == MHD_HTTP_METHOD_HEAD;
                if ((length &&
                     std::strtoull(length->c_str(), nullptr, 10) > self->limits.bodyBytes) ||
                    (chunked && readOnly)) {
                    early = TooLarge();
                } else {
                    // The library asks again once any body has been taken; an answer given
                    // now would cost the connection.
                    if (conn)
                        conn->headers = std::move(req.headers);
                    return MHD_YES;
                }
            }
        }
        // The whole request is in (or refused at its headers): from here the answer is ours.
        if (conn) {
            std::lock_guard lock(self->mu);
            if (conn->state == State::Closing)
                return MHD_NO;
            self->Unlist(conn);
            conn->state = State::Answering;
            conn->deadline = kNoDeadline;
        }
        *requestContext = &g_answering;
        self->inFlight.fetch_add(1);
        req.peer = conn ? conn->peer : PeerOf(c);
        req.client = ClientAddress(req.peer, req.headers, self->cfg.trustedProxies);
        Response r;
        bool quiet = false;
        if (early) {
            r = std::move(*early);
        } else if (conn && conn->bodyTooLarge) {
            r = TooLarge();
        } else if (m != MHD_HTTP_METHOD_GET && m != MHD_HTTP_METHOD_HEAD) {
            r = Response{405, "text/plain", "", false};
        } else if (std::strcmp(url, "/healthz") == 0) {
            // A load balancer asks every few seconds: counted, not logged.
            r = Response{200, "text/plain", "ok\n", true};
            quiet = true;
        } else if (std::strcmp(url, "/metrics") == 0) {
            if (self->TrustedPeer(req.peer))
                r = Response{200, "text/plain; version=0.0.4", self->StatusPage(), true};
            else
                r = Response{403, "text/plain", "forbidden\n", true};
        } else {
            req.query = [c](const std::string& key) {
                return Value(c, MHD_GET_ARGUMENT_KIND, key);
            };
            r = Answer(self->cfg, req);
        }
        if (conn && conn->target.empty())
            conn->target = url;
        return self->Send(c, conn, req, r, quiet);
    }

    static Response TooLarge() {
        Response r{413, "text/plain", "request body too large\n", false};
        r.close = true;
        return r;
    }

    // `r` logged (the peer, and the client the answer was decided for) and queued.
    MHD_Result Send(MHD_Connection* c, Connection* conn, const Request& req, Response& r,
                    bool quiet) {
        Record(conn, req.client, r.status, r.Size(), quiet);
        const bool closing = r.close || draining;
        const bool cacheable = !r.file && r.body.size() <= ResponseCache::kMaxBody;
        thread_local ResponseCache cache;
        if (cacheable)
            if (MHD_Response* kept = cache.Find(r, closing))
                return MHD_queue_response(c, unsigned(r.status), kept);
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
        // Stopping, a kept-alive client is told so rather than finding its connection gone.
        if (closing)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(c, unsigned(r.status), response);
        if (cacheable)
            cache.Keep(r, closing, response);
        else
            MHD_destroy_response(response);
        return queued;
    }

    static void OnCompleted(void* cls, MHD_Connection* c, void** requestContext,
                            MHD_RequestTerminationCode) {
        auto* self = static_cast<Impl*>(cls);
        const bool answered = *requestContext == &g_answering;
        *requestContext = nullptr;
        if (!answered)
            return; // ended before the request was whole: nothing in flight
        if (Connection* conn = ConnectionOf(c)) {
            std::lock_guard lock(self->mu);
            if (conn->state == State::Answering) {
                // Kept alive, the next request must be in whole within the idle time.
                conn->state = State::Idle;
                self->idle.PushBack(conn);
                conn->deadline = NowMs() + self->limits.keepAliveSeconds * 1000;
                conn->logged = false;
                conn->method.clear();
                conn->target.clear();
            }
        }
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
            std::vector<std::pair<Connection*, bool>> late;
            for (Connection* conn : all)
                if (conn->fd >= 0 && conn->state != State::Closing && now > conn->deadline.load())
                    late.emplace_back(conn, conn->state == State::Incomplete);
            for (auto [conn, wasRequest] : late) {
                // A kept-alive connection idle past its time just goes; a request not in
                // whole by its deadline is logged.
                if (wasRequest)
                    deadlineClosed.fetch_add(1, std::memory_order_relaxed);
                Close(conn, wasRequest ? 408 : 0);
            }
        }
    }
};

HttpServer::HttpServer(const Config& config, const Limits& limits,
                       const std::vector<std::pair<std::string, int>>& listens, AccessLog* log)
    : m_impl(std::make_unique<Impl>(config, limits, log)) {
    Impl& d = *m_impl;
    const unsigned threads =
        limits.threads ? limits.threads : std::max(1u, std::thread::hardware_concurrency());
    auto fail = [&d](const std::string& why) {
        for (MHD_Daemon* daemon : d.daemons)
            MHD_stop_daemon(daemon);
        d.daemons.clear();
        throw std::runtime_error(why);
    };
    for (const auto& [host, port] : listens) {
        int fd = -1;
        try {
            fd = Listen(host, port);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        d.ports.push_back(ntohs(bound.ss_family == AF_INET6
                                    ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port));
        // The caps are the process's own (above); the library's limit only leaves room for
        // the connections being turned away with a 503, spread over its threads.
        const unsigned libraryLimit = limits.total + kTurnAwayRoom * threads;
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_TURBO | MHD_USE_ERROR_LOG, 0,
            nullptr, nullptr, &Impl::OnRequest, &d, MHD_OPTION_EXTERNAL_LOGGER, &OnLibraryMessage,
            nullptr, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, libraryLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u,
            MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits.keepAliveSeconds),
            MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, &d, MHD_OPTION_NOTIFY_COMPLETED,
            &Impl::OnCompleted, &d, MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, &d,
            // What real clients send (cookies of a few KB, many headers or query arguments)
            // fits; the emitted nginx configuration has the same bound (request_limits.h).
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits::kRequestHeaderBytes, MHD_OPTION_END);
        if (!daemon) {
            close(fd);
            fail("cannot serve on " + host + ":" + std::to_string(port));
        }
        d.daemons.push_back(daemon);
    }
    d.watchdog = std::thread([&d] { d.Watch(); });
}

HttpServer::~HttpServer() {
    m_impl->limits.stopSeconds = 0;
    Stop();
}

int HttpServer::Port(size_t i) const {
    return m_impl->ports.at(i);
}

void HttpServer::Stop() {
    Impl& d = *m_impl;
    if (d.daemons.empty())
        return;
    // No new connections on any address, all at once; what is being answered is sent whole
    // first, against one deadline for every address.
    for (MHD_Daemon* daemon : d.daemons) {
        const MHD_socket quiesced = MHD_quiesce_daemon(daemon);
        if (quiesced != MHD_INVALID_SOCKET)
            close(quiesced);
    }
    {
        std::unique_lock lock(d.mu);
        d.draining = true;
        d.drained.wait_for(lock, std::chrono::seconds(d.limits.stopSeconds),
                           [&d] { return d.inFlight.load() == 0; });
        d.stopping = true;
        d.stopped.notify_all();
    }
    d.watchdog.join();
    for (MHD_Daemon* daemon : d.daemons)
        MHD_stop_daemon(daemon);
    d.daemons.clear();
}

uint64_t RaiseDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 1024;
    if (r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur == RLIM_INFINITY ? uint64_t(1) << 20 : uint64_t(r.rlim_cur);
}

unsigned ClampTotal(unsigned total, uint64_t openFiles, size_t listeners, unsigned threads) {
    // Per address: its socket, and per thread an epoll and a wake-up descriptor, and room for
    // the connections being turned away; besides, the log, the files being read, the standard
    // three.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t kept = 32 + listeners * (1 + (2 + kTurnAwayRoom) * uint64_t(threads));
    if (openFiles <= kept + 1)
        return 1;
    return unsigned(std::min<uint64_t>(total, openFiles - kept));
}

} // namespace dorvex::service
