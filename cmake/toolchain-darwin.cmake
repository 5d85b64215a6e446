# The macOS build path configured on a machine without Apple's SDK: clang
# with an Apple target, nothing found outside the source tree (a Mac has no
# X11 or JACK of its own to find). Only configuring and compiling single
# sources is meaningful here; linking needs Apple's linker and SDK. A Mac
# configures the tree natively instead, without this file (README).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.13 CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES x86_64 CACHE STRING "")
set(KD19_DARWIN_TARGET x86_64-apple-macos10.13)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${KD19_DARWIN_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${KD19_DARWIN_TARGET})
set(CMAKE_ASM_COMPILER_TARGET ${KD19_DARWIN_TARGET})
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
# The compiler checks build a static library: no Mach-O link without the SDK.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Libraries, headers and packages only from an empty root: this machine's
# X11, JACK and the like are not the Mac's. Programs (gdk-pixbuf-pixdata)
# come from the machine that builds.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/darwin-empty-root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH})
set(ENV{PKG_CONFIG_PATH} "")
