# 32-bit ARM Linux with hardware floating point: Raspberry Pi 2 and later
# with a 32-bit system (Debian armhf, ARMv7).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QMRANK_TRIPLET arm-linux-gnueabihf)
set(QMRANK_QEMU_PROCESSOR arm)
set(QMRANK_DEBIAN_ARCH armhf)
set(QMRANK_MULTIARCH arm-linux-gnueabihf) # where dpkg puts its libraries
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
