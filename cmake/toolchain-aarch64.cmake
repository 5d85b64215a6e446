# 64-bit ARM Linux with clang and Debian's cross libraries (libc6-dev-arm64-cross,
# libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu): the build of the
# core without the vector kernel, run under qemu-aarch64. Programs are linked
# statically so that qemu needs no library path.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KD19_AARCH64_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${KD19_AARCH64_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KD19_AARCH64_TRIPLE})
set(CMAKE_ASM_COMPILER_TARGET ${KD19_AARCH64_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${KD19_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
