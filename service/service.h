// dorvex-service: one HTTP server answering as both of the service's servers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "directory.h"

namespace dorvex::service {

struct Config {
    std::string contentDir; // DorvexManager.ini, LauncherLoader.exe
    Directory directory = Directory::Default();
    std::vector<Cidr> trustedProxies;            // peers whose X-Forwarded-For is believed
    std::function<void(const std::string&)> log; // one line per request
    // What keeps an answer from being given (a served file that cannot be read); standard
    // error when unset.
    std::function<void(const std::string&)> problem;
};

// --- the answers, shared by the server and the nginx configuration written from it ----------

inline constexpr const char* kServedFiles[] = {"DorvexManager.ini", "LauncherLoader.exe"};
inline constexpr const char* kUnknownPcRoom = "unknown PC room";
bool IsServed(const std::string& name);
std::string Page(const std::string& title, const std::string& body);
inline std::string NotFoundPage() {
    return Page("Not found", "<p>No such file.</p>");
}
std::string PositionAnswer(const Customer& c); // /version/pos.php
std::string PcRoomAnswer(const Customer& c);   // /desktop/pcroom/KEY, for the client's own key
std::string BusinessAnswer(const Customer& c); // /version/pos2.php

// /version/?app_name=NAME: the served program's own file version; empty for a name that is not
// a served program, or a program that is not in the folder. A program that is there but cannot
// be read, or holds no version, has no answer: `problem` says why. Kept per file by its inode,
// size and modification time, so a file is read again only when it changes.
struct VersionResult {
    std::optional<std::string> version;
    std::string problem;
};
VersionResult VersionAnswer(const std::string& contentDir, const std::string& name);
// Names whose version is asked: the programs.
bool HasVersion(const std::string& name);
std::string FreeZonePage(const std::string& menu); // /free_zone/?menu=...

struct StaticPage {
    const char* path;
    const char* title;
    const char* body;
};
const std::vector<StaticPage>& StaticPages();

using Header = std::pair<std::string, std::string>;

// One request as the HTTP server has parsed it: the target's path and query values already
// decoded.
struct Request {
    std::string path; // as the server decoded it; absolute form and dot segments still there
    std::function<std::optional<std::string>(const std::string&)> query; // a query value
    std::string version;                                                 // "HTTP/1.1"
    std::vector<Header> headers; // every header line, in the order sent
    std::string peer;            // the address of the connection's other end
    std::string client;          // whose answer it is: ClientAddress(peer, headers, ...)
};

// A file's descriptor, owned: the body of a file answer, sent from the file itself.
class FileBody {
public:
    FileBody() = default;
    FileBody(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    FileBody(FileBody&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)), m_size(o.m_size) {}
    FileBody& operator=(FileBody&& o) noexcept;
    ~FileBody();
    explicit operator bool() const { return m_fd >= 0; }
    uint64_t Size() const { return m_size; }
    int Release() { return std::exchange(m_fd, -1); } // the caller closes it from now on

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    bool noStore = false; // Cache-Control: no-store
    FileBody file;        // when open, the body is this file instead of `body`
    int retryAfter = 0;   // seconds, for Retry-After (0: none)
    bool close = false;   // Connection: close, the connection is not reused
    uint64_t Size() const { return file ? file.Size() : body.size(); }
};

// The client address the answers are decided by: the peer, or, when the peer is a trusted
// proxy, the rightmost X-Forwarded-For address that no trusted proxy added, every
// X-Forwarded-For line taken in order as one list (as nginx's real_ip_recursive does).
std::string ClientAddress(const std::string& peer, const std::vector<Header>& headers,
                          const std::vector<Cidr>& trusted);

// A request whose framing is refused before anything is read after its headers: an HTTP/1.1
// request without Host, Content-Length with Transfer-Encoding, Content-Length given twice
// differently. The answer (400, the connection closed), or nothing.
std::optional<Response> RefusedFraming(const Request& req);

// The request target's path as answered: the absolute form's scheme and host removed, empty
// segments merged, "." and ".." resolved. Nothing for a path that climbs above the root.
std::optional<std::string> NormalPath(const std::string& target);

// The answer to `req`: every endpoint, and 404 for anything else.
Response Answer(const Config& config, const Request& req);

std::string BadRequestPage();

} // namespace dorvex::service
