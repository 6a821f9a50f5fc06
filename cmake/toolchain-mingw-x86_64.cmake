# The same sources as a 64-bit Windows build: the one that runs under Wine on
# hosts whose kernel cannot execute Wine's 32-bit loader (see README).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
