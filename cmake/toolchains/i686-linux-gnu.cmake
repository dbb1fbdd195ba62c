# 32-bit x86 Linux: old PCs (Debian i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QMRANK_TRIPLET i686-linux-gnu)
set(QMRANK_QEMU_PROCESSOR i386)
set(QMRANK_DEBIAN_ARCH i386)
set(QMRANK_MULTIARCH i386-linux-gnu) # where dpkg puts its libraries
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
