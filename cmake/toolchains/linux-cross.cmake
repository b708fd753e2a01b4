# Linux build with one of Debian's cross compilers, linked dynamically
# against the target's C library as a native build would be. Included by
# the per-triplet toolchain files, which set triplet (the compilers' prefix
# and the sysroot's folder, /usr/TRIPLET); its processor comes from
# cmake/linux_hosts.txt. qemu-user runs the result with that sysroot:
# qemu-ARCH -L /usr/TRIPLET.
include(${CMAKE_CURRENT_LIST_DIR}/../linux_hosts.cmake)
if(NOT DEFINED linux_host_${triplet}_processor)
  message(FATAL_ERROR "${triplet} is not a host of cmake/linux_hosts.txt")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${linux_host_${triplet}_processor})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
