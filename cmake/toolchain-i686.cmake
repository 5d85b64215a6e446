# 32-bit x86 (i686) build of the same sources with the native multilib
# compiler and the Debian multiarch i386 development packages:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# SSE2 arithmetic everywhere: x87's extended precision would make the 32-bit
# program compute other values than the 64-bit one.
# 64-bit file offsets and inode numbers: without them readdir and stat fail
# with EOVERFLOW on file systems whose values do not fit in 32 bits.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries, package configs and pkg-config files of the i386 packages only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_LIBRARY_PATH /usr/lib/i386-linux-gnu /lib/i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
                      /usr/lib/x86_64-linux-gnu/cmake /usr/lib/x86_64-linux-gnu/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests run the 32-bit binaries directly where the kernel runs i386 code
# (the i386 loader starts), else under the user-mode emulator qemu-i386.
execute_process(COMMAND /lib/ld-linux.so.2 --help
  RESULT_VARIABLE kd19_i386_native OUTPUT_QUIET ERROR_QUIET)
if(NOT kd19_i386_native EQUAL 0)
  find_program(KD19_QEMU_I386 qemu-i386)
  if(KD19_QEMU_I386)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KD19_QEMU_I386})
  elseif("$ENV{CI}" STREQUAL "true")
    # As kd19_prerequisite_missing (cmake/KD19Helpers.cmake), which a
    # toolchain file, read before the project, cannot call.
    message(FATAL_ERROR "qemu-i386 not found (qemu-user, which scripts/install-deps installs); "
      "under CI every prerequisite is required: without it no 32-bit test runs on this kernel")
  endif()
endif()
