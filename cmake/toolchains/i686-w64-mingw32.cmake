# 32-bit Windows (the win32 zip), for old PCs; runs under Wine's 32-bit part.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
