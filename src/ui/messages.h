// The program's own messages, shown by the dialog and by start-up, and what screen readers say.
#pragma once

#include <array>

namespace dorvex {

inline constexpr const char* kServerErrorText =
    "서버에 오류가 발생하였습니다. 잠시 후 이용 바랍니다.";
inline constexpr const char* kNetworkErrorText = "네크워크 에러";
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
