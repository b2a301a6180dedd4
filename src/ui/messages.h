// The program's own messages, shown by the dialog and by start-up, and what screen readers say.
#pragma once

#include <array>

namespace dorvex {

inline constexpr const char* kServerErrorText =
    "서버에 오류가 발생하였습니다. 잠시 후 이용 바랍니다.";
inline constexpr const char* kNetworkErrorText = "네크워크 에러";
// An elevated launcher that finds no way to open a page, or start the player, with the user's
// own rights says so rather than open it with its own.
inline constexpr const char* kPageNotOpenedText =
    "웹 페이지를 사용자 권한으로 열 수 없습니다. 바탕 화면(탐색기)이 실행 중인지 확인해 주세요.";
inline constexpr const char* kPlayerNotStartedText =
    "음악 플레이어를 사용자 권한으로 실행할 수 없습니다. 바탕 화면(탐색기)이 실행 중인지 확인해 "
    "주세요.";

// The tool bar as readers name it, its buttons 1 to 4 (comics, novels, video on demand, the
// music player), and the buttons' default action.
inline constexpr const char* kReaderBarName = "DorvexLauncher";
inline constexpr std::array<const char*, 4> kReaderButtonNames = {"만화", "소설", "동영상",
                                                                  "음악 플레이어"};
inline constexpr const char* kReaderPressAction = "누르기";

} // namespace dorvex
