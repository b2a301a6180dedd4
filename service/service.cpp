#include "service.h"

#include <chrono>
#include <cstdio>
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

void Text(httplib::Response& res, const std::string& body) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "text/plain");
}

} // namespace

std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& trusted) {
    std::string client = req.remote_addr;
    if (!Trusted(client, trusted) || !req.has_header("X-Forwarded-For"))
        return client;
    // Walk the chain from the nearest hop; the first address no trusted proxy added is the client.
    std::vector<std::string> hops;
    std::istringstream in(req.get_header_value("X-Forwarded-For"));
    for (std::string h; std::getline(in, h, ',');) {
        h.erase(0, h.find_first_not_of(" \t"));
        h.erase(h.find_last_not_of(" \t") + 1);
        hops.push_back(h);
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

void Install(httplib::Server& server, const Config& cfg) {
    auto customer = [&cfg](const httplib::Request& req) {
        return cfg.directory.Find(ClientAddress(req, cfg.trustedProxies));
    };

    // NB: the library takes a route as a regular expression.
    server.Get(paths::kPositionQuery,
               [customer](const httplib::Request& req, httplib::Response& res) {
                   Text(res, PositionAnswer(customer(req)));
               });
    server.Get(std::string(paths::kPcRoomQuery) + "(.*)",
               [customer](const httplib::Request& req, httplib::Response& res) {
                   const Customer c = customer(req);
                   if (c.kind != Kind::PcRoom || req.matches[1] != c.key) {
                       res.status = 404;
                       Text(res, kUnknownPcRoom);
                       return;
                   }
                   Text(res, PcRoomAnswer(c));
               });
    server.Get(paths::kBusinessPlacementQuery,
               [customer](const httplib::Request& req, httplib::Response& res) {
                   Text(res, BusinessAnswer(customer(req)));
               });
    server.Get(paths::kVersionPath, [&cfg](const httplib::Request& req, httplib::Response& res) {
        Text(res, VersionAnswer(cfg.contentDir, req.get_param_value(paths::kVersionParam)));
    });
    server.Get(std::string(paths::kFilesFolder) + "([A-Za-z.]+)",
               [&cfg](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   std::ifstream in(cfg.contentDir + "/" + name, std::ios::binary);
                   if (!IsServed(name) || !in) {
                       res.status = 404;
                       res.set_content(NotFoundPage(), "text/html");
                       return;
                   }
                   std::ostringstream ss;
                   ss << in.rdbuf();
                   res.set_header("Cache-Control", "no-store");
                   res.set_content(ss.str(), "application/octet-stream");
               });

    for (const StaticPage& p : StaticPages()) {
        const std::string html = Page(p.title, p.body);
        server.Get(p.path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html; charset=utf-8");
        });
    }
    server.Get(paths::kFreeZone, [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(FreeZonePage(req.get_param_value(paths::kFreeZoneParam)),
                        "text/html; charset=utf-8");
    });

    server.set_logger([&cfg](const httplib::Request& req, const httplib::Response& res) {
        if (!cfg.log)
            return;
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        char when[32];
        std::tm utc{};
        gmtime_r(&now, &utc); // requests are logged from many threads
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::string target = req.target.empty() ? req.path : req.target;
        cfg.log(std::string(when) + " " + ClientAddress(req, cfg.trustedProxies) + " \"" +
                req.method + " " + target + "\" " + std::to_string(res.status) + " " +
                std::to_string(res.body.size()));
    });
}

} // namespace dorvex::service
