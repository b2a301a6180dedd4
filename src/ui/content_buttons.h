// What a release on a content button opens, as a function of plain values.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace dorvex {

// The page of button 1..3: the business page when either business mode holds, else the home
// page. Empty for any other button.
std::string ContentPage(int button, bool business);

// The product page opened when the music player is not installed or cannot be started.
std::string PlayerProductPage();

// The ways a page or the player may be started, in the order they are tried. The player's path
// comes from a value any program of the user may write, and an elevated ShellExecute resolves
// "http" through the user's own HKCU\Software\Classes: whatever the launcher starts with its
// administrator token runs the user's choice of program as administrator, without a prompt.
//  - A launcher whose token is not elevated has nothing to drop: it starts things itself.
//  - Elevated: the desktop's shell, which runs as the signed-in user; where there is none (a
//    PC-room shell instead of Explorer, or Explorer ended), a one-time Task Scheduler task at
//    least privilege for the session's user. Nothing else: never its own token.
std::vector<ProgramStart> StartWays(bool elevated);

// Opens `url` in the user's default browser with the user's rights. An elevated launcher that
// finds no way says so in a box and opens nothing; a failure of its own start is silent.
void OpenPage(const std::string& url);

// Starts the music player at `path` with the user's rights. A path that names no existing file
// (or a folder) opens the product page instead, as a missing key does. An elevated launcher
// that finds no way says so in a box; an unelevated one whose start fails opens the product
// page.
void StartPlayer(const std::string& path);

inline constexpr const char* kPlayerKey = "Software\\ESTsoft\\ALSong";
inline constexpr const char* kPlayerValue = "ProgramPath";

} // namespace dorvex
