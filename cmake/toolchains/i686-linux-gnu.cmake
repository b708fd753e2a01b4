# 32-bit x86 Linux, where file sizes and offsets past 2 GiB need 64-bit
# off_t; runs natively on an x86-64 host.
set(linux_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
