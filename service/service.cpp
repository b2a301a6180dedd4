#include "service.h"

#include <fstream>
#include <sstream>

#include "net/servers.h"
#include "platform/pe_version.h"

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
std::string VersionAnswer(const std::string& contentDir, const std::string& name) {
    if (!IsServed(name))
        return {};
    // Read from the served file itself, so the answer never disagrees with it.
    const auto v = pe::ReadFileVersionOfFile(contentDir + "/" + name);
    return v ? pe::FormatVersion(*v) : std::string();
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

namespace {

bool Trusted(const std::string& peer, const std::vector<std::string>& trusted) {
    const auto p = ParseAddress(peer);
    for (const std::string& t : trusted)
        if (p && ParseAddress(t) == p)
            return true;
    return false;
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

std::string ClientAddress(const std::string& peer, const std::optional<std::string>& forwardedFor,
                          const std::vector<std::string>& trusted) {
    std::string client = peer;
    if (!Trusted(client, trusted) || !forwardedFor)
        return client;
    // Walk the chain from the nearest hop; the first address no trusted proxy added is the client.
    std::vector<std::string> hops;
    const std::string& list = *forwardedFor;
    for (size_t start = 0; start < list.size();) { // as getline splits: no piece after a last comma
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string h = list.substr(start, end - start);
        h.erase(0, h.find_first_not_of(" \t"));
        h.erase(h.find_last_not_of(" \t") + 1);
        hops.push_back(h);
        start = end + 1;
    }
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        if (!ParseAddress(*it))
            return client; // a forged or broken header: keep the last address we trust
        client = *it;
        if (!Trusted(*it, trusted))
            break;
    }
    return client;
}

Response Answer(const Config& cfg, const Request& req) {
    const std::string& path = req.path;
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
    if (path == paths::kVersionPath)
        return Text(VersionAnswer(cfg.contentDir, param(paths::kVersionParam)));
    if (StartsWith(path, paths::kFilesFolder)) {
        const std::string name = path.substr(std::string(paths::kFilesFolder).size());
        if (!PlainFileName(name) || !IsServed(name))
            return NotFound();
        std::ifstream in(cfg.contentDir + "/" + name, std::ios::binary);
        if (!in)
            return NotFound();
        std::ostringstream ss;
        ss << in.rdbuf();
        return Response{200, "application/octet-stream", ss.str(), true};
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
