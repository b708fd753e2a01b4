# Linux build with one of Debian's cross compilers, linked statically so
# that it runs without a sysroot of its own (under qemu-user where the host
# cannot run it). Included by the per-architecture toolchain files, which
# set linux_arch.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${linux_arch})
set(CMAKE_C_COMPILER ${linux_arch}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${linux_arch}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${linux_arch}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
