// The program's own messages, shown by the dialog and by start-up, and what screen readers say.
#pragma once

#include <array>

namespace dorvex {

inline constexpr const char* kServerErrorText =
    "서버에 오류가 발생하였습니다. 잠시 후 이용 바랍니다.";
inline constexpr const char* kNetworkErrorText = "네크워크 에러";

// The tool bar as readers name it, its buttons 1 to 4 (comics, novels, video on demand, the
// music player), and the buttons' default action.
inline constexpr const char* kReaderBarName = "DorvexLauncher";
inline constexpr std::array<const char*, 4> kReaderButtonNames = {"만화", "소설", "동영상",
                                                                  "음악 플레이어"};
inline constexpr const char* kReaderPressAction = "누르기";

} // namespace dorvex
