# Windows 32-bit x86 build (QuillmarKD19, the AAX plug-in) with the mingw-w64
# cross compiler:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
# Its tests run against the x64 build of the same sources (make test-win32):
# this machine's Wine runs 64-bit programs only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KD19_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
