# Big-endian 64-bit Linux (IBM Z, Debian s390x). Not shipped: its build is
# held against the others so that no host byte order leaks into the files.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QMRANK_TRIPLET s390x-linux-gnu)
set(QMRANK_QEMU_PROCESSOR s390x)
set(QMRANK_DEBIAN_ARCH s390x)
set(QMRANK_MULTIARCH s390x-linux-gnu) # where dpkg puts its libraries
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
