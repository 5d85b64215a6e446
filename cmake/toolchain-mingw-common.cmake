# What the Windows cross builds share; the toolchain file sets
# CMAKE_SYSTEM_PROCESSOR, KD19_MINGW_PREFIX, KD19_WINE_NAME and
# KD19_WINE_ARCH, then includes this.
set(CMAKE_SYSTEM_NAME Windows)

# The posix threads model: the C++ runtime's threads and mutexes exist.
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

# The tree's programs run under the Wine loader KD19_WINE_NAME names, found
# where Debian keeps the loaders (else on the PATH); scripts/win64-tests
# makes the prefix of the kind KD19_WINE_ARCH names.
find_program(KD19_WINE_LOADER NAMES ${KD19_WINE_NAME} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT KD19_WINE_LOADER)
  find_program(KD19_WINE_LOADER NAMES ${KD19_WINE_NAME} wine)
endif()
if(KD19_WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KD19_WINE_LOADER})
endif()
