# Windows 32-bit x86 build (QuillmarKD19, the AAX plug-in) with the mingw-w64
# cross compiler; its test runs under 32-bit Wine (make test-win32):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KD19_MINGW_PREFIX i686-w64-mingw32)
# The 32-bit loader itself (wine32), in a 32-bit Wine prefix of its own.
set(KD19_WINE_NAME wine)
set(KD19_WINE_ARCH win32 CACHE INTERNAL "The Wine prefix this tree's tests need")
# SSE2 arithmetic everywhere, as in the other 32-bit build: x87's extended
# precision would make this DLL compute other values than every other
# deliverable, and the core's vector kernel needs SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
