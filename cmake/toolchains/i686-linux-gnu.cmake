# 32-bit x86 Linux (Debian's i386), where file sizes and offsets past 2 GiB
# need 64-bit off_t; runs natively on an x86-64 host with libc6:i386.
set(triplet i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
