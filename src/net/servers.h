// The service's two servers and every address the launcher uses on them. The base addresses
// are build options (scheme, host and optional port, no trailing slash).
#pragma once

#include <initializer_list>
#include <string>

#ifndef DORVEX_WEB_SERVER
#define DORVEX_WEB_SERVER "http://www.dorvex.co.kr"
#endif
#ifndef DORVEX_B2B_SERVER
#define DORVEX_B2B_SERVER "http://b2b.dorvex.co.kr"
#endif
#ifndef DORVEX_PLAYER_SITE
#define DORVEX_PLAYER_SITE "http://www.altools.co.kr"
#endif

namespace dorvex {

inline const std::string WebServer = DORVEX_WEB_SERVER;
inline const std::string B2bServer = DORVEX_B2B_SERVER;
inline const std::string PlayerSite = DORVEX_PLAYER_SITE;

// Every address on the servers, in one table: the launcher asks for them, and dorvex-service
// and the nginx configuration it writes answer them (service/). A query's path and parameter
// stand apart where a server must match them apart.
namespace paths {
// WebServer: files and text answers.
inline constexpr const char* kFilesFolder = "/cab/"; // followed by a served file's name
inline constexpr const char* kSettingsFile = "/cab/DorvexManager.ini";
inline constexpr const char* kLoaderFile = "/cab/LauncherLoader.exe";
inline constexpr const char* kPositionQuery = "/version/pos.php";
inline constexpr const char* kPcRoomQuery = "/desktop/pcroom/"; // followed by the PC-room key
inline constexpr const char* kBusinessPlacementQuery = "/version/pos2.php";
inline constexpr const char* kVersionPath = "/version/";
inline constexpr const char* kVersionParam = "app_name";
inline constexpr const char* kVersionQuery = "/version/?app_name="; // followed by the file name
// WebServer: home pages; the free zone shows the menu its parameter names.
inline constexpr const char* kFreeZone = "/free_zone/";
inline constexpr const char* kFreeZoneParam = "menu";
inline constexpr const char* kFreeComicMenu = "free_comic";
inline constexpr const char* kFreeNovelMenu = "free_novel";
inline constexpr const char* kHomeComic = "/free_zone/?menu=free_comic";
inline constexpr const char* kHomeNovel = "/free_zone/?menu=free_novel";
inline constexpr const char* kHomeVod = "/vod/";
// B2bServer: business pages.
inline constexpr const char* kBusinessComic = "/comic.php";
inline constexpr const char* kBusinessNovel = "/novel.php";
inline constexpr const char* kBusinessVod = "/vod.php";
// PlayerSite: the music player's product page.
inline constexpr const char* kPlayerProduct = "/Product/AlSong_Intro.aspx";

// The joined addresses are their parts joined, letter for letter.
constexpr bool Joined(const char* whole, const char* a, const char* b = "", const char* c = "",
                      const char* d = "", const char* e = "") {
    for (const char* part : {a, b, c, d, e})
        for (; *part; ++part, ++whole)
            if (*whole != *part)
                return false;
    return *whole == '\0';
}
static_assert(Joined(kSettingsFile, kFilesFolder, "DorvexManager.ini"));
static_assert(Joined(kLoaderFile, kFilesFolder, "LauncherLoader.exe"));
static_assert(Joined(kVersionQuery, kVersionPath, "?", kVersionParam, "="));
static_assert(Joined(kHomeComic, kFreeZone, "?", kFreeZoneParam, "=", kFreeComicMenu));
static_assert(Joined(kHomeNovel, kFreeZone, "?", kFreeZoneParam, "=", kFreeNovelMenu));
} // namespace paths

} // namespace dorvex
