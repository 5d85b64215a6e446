# Windows x64 build of the plug-in with the mingw-w64 cross compiler; its
# programs run under Wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KD19_MINGW_PREFIX x86_64-w64-mingw32)
# The 64-bit loader itself: with 32-bit Wine installed, `wine` starts the
# 32-bit loader, which only hands a 64-bit program on where the machine runs
# 32-bit code.
set(KD19_WINE_NAME wine64)
set(KD19_WINE_ARCH win64 CACHE INTERNAL "The Wine prefix this tree's tests need")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
