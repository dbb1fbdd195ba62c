# Cross build for Windows with Debian's MinGW-w64 (the posix-thread
# compilers, g++-mingw-w64-ARCH-posix) for the processor the including
# toolchain file names; the programs run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(QMRANK_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${QMRANK_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QMRANK_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QMRANK_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QMRANK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# No link time in the programs' headers: two builds of one commit give the
# same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--no-insert-timestamp)
