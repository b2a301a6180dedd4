// dorvex-service: one HTTP server answering as both of the service's servers.
#pragma once

#include <httplib.h>

#include <functional>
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

// The client address the answers are decided by.
std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& trusted);

// Installs every endpoint on `server`.
void Install(httplib::Server& server, const Config& config);

} // namespace dorvex::service
