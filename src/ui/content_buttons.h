// What a release on a content button opens, as a function of plain values.
#pragma once

#include <string>

namespace dorvex {

// The page of button 1..3: the business page when either business mode holds, else the home
// page. Empty for any other button.
std::string ContentPage(int button, bool business);

// The product page opened when the music player is not installed or cannot be started.
std::string PlayerProductPage();

// Starts the music player at `path` with the user's own rights, never with the launcher's:
// the path comes from a value any program of the user may write, so a player started with the
// launcher's administrator token would let it run anything elevated without a prompt.
//  - A launcher whose token is not elevated has nothing to drop: it starts the player itself.
//  - Elevated, it hands the player to the desktop's shell, which runs as the user; where there
//    is no such shell, it starts it with a normal-user token of its own.
//  - Where neither works, it does not start it at all (false): the caller opens the product
//    page, as for a player that is not installed.
bool StartPlayer(const std::string& path);

inline constexpr const char* kPlayerKey = "Software\\ESTsoft\\ALSong";
inline constexpr const char* kPlayerValue = "ProgramPath";

} // namespace dorvex
