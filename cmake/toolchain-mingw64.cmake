# Windows x64 build of the plug-in with the mingw-w64 cross compiler; its
# programs run under Wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix threads model: the C++ runtime's threads and mutexes exist.
set(KD19_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KD19_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KD19_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KD19_MINGW_PREFIX}-windres)
set(CMAKE_ASM_COMPILER ${KD19_MINGW_PREFIX}-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${KD19_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A plug-in DLL is loaded into hosts that ship no mingw runtime: link the C
# and C++ runtimes and winpthreads in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KD19_WINE NAMES wine)
if(KD19_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KD19_WINE})
endif()
