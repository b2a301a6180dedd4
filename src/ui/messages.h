// The program's own messages, shown by the dialog and by start-up.
#pragma once

namespace dorvex {

inline constexpr const char* kServerErrorText =
    "서버에 오류가 발생하였습니다. 잠시 후 이용 바랍니다.";
inline constexpr const char* kNetworkErrorText = "네크워크 에러";

} // namespace dorvex
