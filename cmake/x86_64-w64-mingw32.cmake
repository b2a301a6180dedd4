# 64-bit build of the same Windows sources. Only for running the Wine tests on hosts whose
# kernel cannot execute 32-bit programs (then wine32 cannot start at all); never shipped.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(DORVEX_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
