#include "service.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string_view>

#include "net/servers.h"
#include "platform/pe_version.h"
#include "request_limits.h"

namespace dorvex::service {

bool IsServed(const std::string& name) {
    for (const char* f : kServedFiles)
        if (name == f)
            return true;
    return false;
}

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>" + title +
           " - Dorvex</title><style>body{font-family:sans-serif;margin:0;background:#10182c;"
           "color:#eef}header{background:#e8543e;padding:16px 24px;font-size:22px}main{padding:"
           "24px}a{color:#9cf}</style></head><body><header>Dorvex &middot; " +
           title + "</header><main>" + body + "</main></body></html>\n";
}

std::string PositionAnswer(const Customer& c) {
    return c.kind == Kind::PcRoom ? c.key : c.kind == Kind::Business ? "1" : "0";
}
std::string PcRoomAnswer(const Customer& c) {
    return std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.skin);
}
std::string BusinessAnswer(const Customer& c) {
    return c.kind == Kind::Business ? std::to_string(c.position) + "|" + std::to_string(c.skin)
                                    : std::string();
}
bool HasVersion(const std::string& name) {
    return IsServed(name) && name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
}

namespace {

struct FileKey {
    dev_t dev;
    ino_t ino;
    off_t size;
    int64_t mtimeNs;
    bool operator==(const FileKey&) const = default;
};
FileKey KeyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct KnownVersion {
    FileKey key;
    VersionResult result;
};
std::mutex g_versionsMu;
std::map<std::string, KnownVersion> g_versions; // by path

std::string Why(const std::string& path, const std::string& reason) {
    return path + ": " + reason;
}

// Every byte of an open file, or nothing with errno set.
std::optional<std::string> ReadAll(int fd, size_t size) {
    std::string data(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, data.data() + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // shorter than it was a moment ago: being rewritten
            return std::nullopt;
        }
        got += size_t(n);
    }
    return data;
}

} // namespace

VersionResult VersionAnswer(const std::string& contentDir, const std::string& name) {
    if (!HasVersion(name))
        return {std::string(), {}};
    const std::string path = contentDir + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::string(), {}}; // nothing to offer: no version
        return {std::nullopt, Why(path, std::strerror(errno))};
    }
    if (!S_ISREG(st.st_mode))
        return {std::nullopt, Why(path, "not a regular file")};
    {
        std::lock_guard lock(g_versionsMu);
        const auto it = g_versions.find(path);
        if (it != g_versions.end() && it->second.key == KeyOf(st))
            return it->second.result;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) // no descriptor left, no right to read it: nothing is learnt, so nothing kept
        return {std::nullopt, Why(path, std::strerror(errno))};
    struct stat opened {};
    VersionResult r;
    std::optional<std::string> data;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        r.problem = Why(path, "cannot be examined");
    } else if (size_t(opened.st_size) > pe::kMaxProgramFile) {
        r.problem = Why(path, "too large for a program");
    } else if (!(data = ReadAll(fd, size_t(opened.st_size)))) {
        r.problem = Why(path, std::strerror(errno));
    } else if (const auto v = pe::ReadFileVersion(*data)) {
        r.version = pe::FormatVersion(*v);
    } else {
        // Half copied, or no program: kept under this size and time, read again when it changes.
        r.problem = Why(path, "holds no file version (a program being copied in?)");
    }
    close(fd);
    if (data) { // what the file said, as it was when opened
        std::lock_guard lock(g_versionsMu);
        g_versions[path] = KnownVersion{KeyOf(opened), r};
    }
    return r;
}

std::string FreeZonePage(const std::string& menu) {
    const bool novel = menu == paths::kFreeNovelMenu;
    return Page(novel ? "Free novels" : "Free comics",
                "<p>Today's free " + std::string(novel ? "novels" : "comics") +
                    " for home users.</p>");
}
const std::vector<StaticPage>& StaticPages() {
    static const std::vector<StaticPage> pages = {
        {paths::kHomeVod, "Video on demand", "<p>Films and series to watch at home.</p>"},
        {paths::kBusinessComic, "Comics for business",
         "<p>The full comics library for PC rooms and partners.</p>"},
        {paths::kBusinessNovel, "Novels for business",
         "<p>The full novels library for PC rooms and partners.</p>"},
        {paths::kBusinessVod, "Video for business",
         "<p>Video on demand for PC rooms and partners.</p>"},
        {paths::kPlayerProduct, "ALSong",
         "<p>The music player. Install it to play music from the launcher.</p>"},
    };
    return pages;
}

FileBody& FileBody::operator=(FileBody&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = std::exchange(o.m_fd, -1);
        m_size = o.m_size;
    }
    return *this;
}

FileBody::~FileBody() {
    if (m_fd >= 0)
        close(m_fd);
}

std::string BadRequestPage() {
    return Page("Bad request", "<p>The request cannot be answered.</p>");
}

namespace {

bool Trusted(const std::string& address, const std::vector<Cidr>& trusted) {
    const auto a = ParseAddress(address);
    if (!a)
        return false;
    for (const Cidr& t : trusted)
        if (t.Contains(*a))
            return true;
    return false;
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Each problem once, and again only after a while: a descriptor shortage would otherwise
// write a line for every request.
void Report(const Config& cfg, const std::string& what) {
    static std::mutex mu;
    static std::map<std::string, std::chrono::steady_clock::time_point> last;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mu);
        auto [it, added] = last.emplace(what, now);
        if (!added && now - it->second < std::chrono::seconds(10))
            return;
        it->second = now;
    }
    if (cfg.problem)
        cfg.problem(what);
    else
        std::cerr << "dorvex-service: " << what << std::endl;
}

Response Unavailable(const Config& cfg, const std::string& why) {
    Report(cfg, why + "; answered 503");
    Response r{503, "text/plain", "The file cannot be read now; try again shortly.", true};
    r.retryAfter = limits::kRetryAfterSeconds;
    return r;
}

Response Text(const std::string& body, int status = 200) {
    return Response{status, "text/plain", body, true};
}

Response NotFound() {
    return Response{404, "text/html", NotFoundPage(), false};
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Names the old router took for a file: letters and dots only.
bool PlainFileName(const std::string& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.'))
            return false;
    return true;
}

} // namespace

std::string ClientAddress(const std::string& peer, const std::vector<Header>& headers,
                          const std::vector<Cidr>& trusted) {
    std::string client = peer;
    if (!Trusted(client, trusted))
        return client;
    // Every X-Forwarded-For line in order is one list: a proxy that adds a line of its own
    // after the client's puts the address it saw last.
    std::vector<std::string_view> hops; // into `headers`, which outlive them
    for (const auto& [name, value] : headers) {
        if (!SameName(name, "X-Forwarded-For"))
            continue;
        // As nginx reads it: addresses apart by commas and spaces, empty places skipped; a line
        // with no address at all is a broken entry.
        if (value.find_first_not_of(", \t") == std::string::npos)
            hops.emplace_back();
        for (size_t i = 0; i < value.size();) {
            const size_t start = value.find_first_not_of(", \t", i);
            if (start == std::string::npos)
                break;
            size_t end = value.find_first_of(", \t", start);
            if (end == std::string::npos)
                end = value.size();
            hops.push_back(std::string_view(value).substr(start, end - start));
            i = end;
        }
    }
    // From the nearest hop back: the first address no trusted proxy added is the client.
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        const std::string hop(*it);
        if (!ParseAddress(hop))
            return client; // a forged or broken entry: keep the last address we trust
        client = hop;
        if (!Trusted(hop, trusted))
            break;
    }
    return client;
}

std::optional<Response> RefusedFraming(const Request& req) {
    int hosts = 0, lengths = 0;
    bool encoded = false;
    for (const auto& [name, value] : req.headers) {
        hosts += SameName(name, "Host");
        lengths += SameName(name, "Content-Length");
        encoded = encoded || SameName(name, "Transfer-Encoding");
    }
    // Each of these can be read differently by two servers in a row: a proxy and this one
    // could disagree on where the request ends (and take the rest for another request) or on
    // which site it is for. HTTP/1.1 requires a Host; a second length, even an equal one, or
    // a length beside a transfer coding is refused outright, as nginx does.
    if ((hosts == 0 && req.version == "HTTP/1.1") || hosts > 1 || lengths > 1 ||
        (encoded && lengths > 0)) {
        Response r{400, "text/html", BadRequestPage(), false};
        r.close = true;
        return r;
    }
    return std::nullopt;
}

std::optional<std::string> NormalPath(const std::string& target) {
    std::string path = target;
    // The absolute form (GET http://host/path), which every server must take: the host names
    // no other site here.
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (path.size() >= n && strncasecmp(path.c_str(), scheme, n) == 0) {
            const size_t slash = path.find('/', n);
            path = slash == std::string::npos ? "/" : path.substr(slash);
            break;
        }
    }
    if (path.empty() || path[0] != '/')
        return path; // answered 404 as it is
    // What every client of ours asks: no empty segment, no dot segment, nothing to merge.
    if (path.find("//") == std::string::npos && path.find("/.") == std::string::npos)
        return path;
    std::vector<std::string> segments;
    bool trailing = false;
    for (size_t i = 1; i <= path.size();) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        const std::string seg = path.substr(i, end - i);
        trailing = end < path.size() || seg.empty() || seg == "." || seg == "..";
        if (seg == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string& seg : segments)
        out += "/" + seg;
    if (out.empty() || trailing)
        out += "/";
    return out;
}

Response Answer(const Config& cfg, const Request& req) {
    if (auto refused = RefusedFraming(req))
        return std::move(*refused);
    const auto normal = NormalPath(req.path);
    if (!normal) { // climbs above the root
        Response r{400, "text/html", BadRequestPage(), false};
        r.close = true;
        return r;
    }
    const std::string& path = *normal;
    const auto customer = [&] { return cfg.directory.Find(req.client); };
    const auto param = [&](const char* name) { return req.query(name).value_or(std::string()); };

    if (path == paths::kPositionQuery)
        return Text(PositionAnswer(customer()));
    if (StartsWith(path, paths::kPcRoomQuery)) {
        const Customer c = customer();
        if (c.kind != Kind::PcRoom || path.substr(std::string(paths::kPcRoomQuery).size()) != c.key)
            return Text(kUnknownPcRoom, 404);
        return Text(PcRoomAnswer(c));
    }
    if (path == paths::kBusinessPlacementQuery)
        return Text(BusinessAnswer(customer()));
    if (path == paths::kVersionPath) {
        const VersionResult v = VersionAnswer(cfg.contentDir, param(paths::kVersionParam));
        // An empty answer would send every launcher for a loader that cannot be served.
        return v.version ? Text(*v.version) : Unavailable(cfg, v.problem);
    }
    if (StartsWith(path, paths::kFilesFolder)) {
        const std::string name = path.substr(std::string(paths::kFilesFolder).size());
        if (!PlainFileName(name) || !IsServed(name))
            return NotFound();
        const std::string file = cfg.contentDir + "/" + name;
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return NotFound();
            return Unavailable(cfg, Why(file, std::strerror(errno)));
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return Unavailable(cfg, Why(file, "not a regular file"));
        }
        Response r{200, "application/octet-stream", {}, true};
        r.file = FileBody(fd, uint64_t(st.st_size));
        return r;
    }
    for (const StaticPage& p : StaticPages())
        if (path == p.path)
            return Response{200, "text/html; charset=utf-8", Page(p.title, p.body), false};
    if (path == paths::kFreeZone)
        return Response{200, "text/html; charset=utf-8", FreeZonePage(param(paths::kFreeZoneParam)),
                        false};
    return NotFound();
}

} // namespace dorvex::service
