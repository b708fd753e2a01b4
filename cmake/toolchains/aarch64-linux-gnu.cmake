# 64-bit ARM Linux (Debian's arm64): ARM servers and laptops, Raspberry Pi 4
# and 5; run under qemu-aarch64.
set(triplet aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
