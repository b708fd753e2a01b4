# Little-endian 64-bit POWER Linux (Debian's ppc64el), run under qemu-ppc64le.
set(triplet powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
