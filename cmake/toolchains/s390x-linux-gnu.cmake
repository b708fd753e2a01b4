# Big-endian Linux, run under qemu-s390x.
set(linux_arch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
