# 32-bit ARM Linux with hardware floating point (Debian's armhf): older
# Raspberry Pis; run under qemu-arm.
set(triplet arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
