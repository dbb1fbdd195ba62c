# 64-bit ARM Linux: Raspberry Pi 3, 4 and 5 with a 64-bit system (Debian arm64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QMRANK_TRIPLET aarch64-linux-gnu)
set(QMRANK_QEMU_PROCESSOR aarch64)
set(QMRANK_DEBIAN_ARCH arm64)
set(QMRANK_MULTIARCH aarch64-linux-gnu) # where dpkg puts its libraries
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
