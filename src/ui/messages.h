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
// Shown once per start when the install folder is not protected: the launcher then writes
// nothing there and runs with what it can read.
inline constexpr const char* kFolderNotProtectedText =
    "설치 폴더가 보호되어 있지 않아 설정 파일과 로더를 바꾸지 않습니다. "
    "런처를 다시 설치하면 해결됩니다.";

// The tool bar as readers name it, its buttons 1 to 4 (comics, novels, video on demand, the
// music player), and the buttons' default action.
inline constexpr const char* kReaderBarName = "DorvexLauncher";
inline constexpr std::array<const char*, 4> kReaderButtonNames = {"만화", "소설", "동영상",
                                                                  "음악 플레이어"};
inline constexpr const char* kReaderPressAction = "누르기";

} // namespace dorvex
