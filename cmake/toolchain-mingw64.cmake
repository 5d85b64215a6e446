# Windows x64 build of the plug-in with the mingw-w64 cross compiler; its
# programs run under Wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KD19_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# The 64-bit loader itself: with 32-bit Wine installed as well, the `wine`
# script starts the 32-bit loader, which a kernel without 32-bit support
# cannot run.
find_program(KD19_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KD19_WINE64 NAMES wine64 wine)
if(KD19_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KD19_WINE64})
endif()
