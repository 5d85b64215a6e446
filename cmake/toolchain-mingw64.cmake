# Windows x64 build of the plug-in with the mingw-w64 cross compiler; its
# programs run under Wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KD19_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

find_program(KD19_WINE NAMES wine)
if(KD19_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KD19_WINE})
endif()
