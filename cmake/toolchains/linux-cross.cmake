# Cross build for Linux on another processor with Debian's cross compiler
# (g++-TRIPLET) for the triplet the including toolchain file names. The
# programs run here under qemu-user, with the cross compiler's own libraries
# (in /usr/TRIPLET) as the root they load them from.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QMRANK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QMRANK_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QMRANK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${QMRANK_QEMU_PROCESSOR} -L /usr/${QMRANK_TRIPLET})
