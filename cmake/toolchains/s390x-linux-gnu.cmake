# Big-endian 64-bit Linux (s390x), run under qemu-s390x.
set(triplet s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
