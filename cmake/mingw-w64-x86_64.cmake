# Cross-building the game for 64-bit Windows with Debian's MinGW-w64 compiler, in its POSIX-threads
# form (the win32-threads form has no std::thread). SDL2 and GoogleTest come from the cache that
# `scripts/setup.sh --windows` fills; programs built here run on this machine under Wine, so the
# tests run through it as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The cache of Windows libraries; setup.sh and this file agree on the place.
if(DEFINED ENV{PILEWORK_WINDOWS_CACHE})
  set(PILEWORK_WINDOWS_CACHE "$ENV{PILEWORK_WINDOWS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(PILEWORK_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/pilework-windows")
else()
  set(PILEWORK_WINDOWS_CACHE "$ENV{HOME}/.cache/pilework-windows")
endif()
set(PILEWORK_WINDOWS_PREFIX "${PILEWORK_WINDOWS_CACHE}/prefix")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${PILEWORK_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times and the threads library are linked in, so that the game needs no DLL of
# the compiler's beside SDL2.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine runs the tests. Its binary has no name on PATH in Debian's package.
find_program(PILEWORK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PILEWORK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PILEWORK_WINE}")
endif()
