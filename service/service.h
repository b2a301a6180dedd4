// dorvex-service: one HTTP server answering as both of the service's servers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "directory.h"

namespace dorvex::service {

struct Config {
    std::string contentDir; // DorvexManager.ini, LauncherLoader.exe
    Directory directory = Directory::Default();
    std::vector<std::string> trustedProxies;     // peers whose X-Forwarded-For is believed
    std::function<void(const std::string&)> log; // one line per request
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
// /version/?app_name=NAME: the served file's own file version, or empty.
std::string VersionAnswer(const std::string& contentDir, const std::string& name);
std::string FreeZonePage(const std::string& menu); // /free_zone/?menu=...

struct StaticPage {
    const char* path;
    const char* title;
    const char* body;
};
const std::vector<StaticPage>& StaticPages();

// One request as the HTTP server has parsed it: the path and query values already decoded.
struct Request {
    std::string path;
    std::function<std::optional<std::string>(const std::string&)> query; // a query value
    std::string client; // whose answer it is: ClientAddress of the peer and X-Forwarded-For
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    bool noStore = false; // Cache-Control: no-store
};

// The client address the answers are decided by.
std::string ClientAddress(const std::string& peer, const std::optional<std::string>& forwardedFor,
                          const std::vector<std::string>& trusted);

// The answer to `req`: every endpoint, and 404 for anything else.
Response Answer(const Config& config, const Request& req);

} // namespace dorvex::service
