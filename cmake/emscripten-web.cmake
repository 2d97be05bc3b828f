# The browser build's toolchain: Debian's emscripten, with a cache of its own. Debian's cache is
# read-only and frozen, so the build gets a copy (a tree of links to its files) at EM_CACHE,
# which the web preset puts in the build folder, with EM_FROZEN_CACHE set empty.
set(pilework_emscripten_cache "$ENV{EM_CACHE}")
if(pilework_emscripten_cache AND NOT EXISTS "${pilework_emscripten_cache}/sysroot")
  execute_process(COMMAND cp -as /usr/share/emscripten/cache "${pilework_emscripten_cache}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${pilework_emscripten_cache}/cache.lock")
endif()
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
