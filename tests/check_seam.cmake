# The two seams of the tree, each an allow-list of what may be included:
#  - the rules (game/) include only the C++ standard library, their own headers and the platform
#    headers listed below, so a stray system, X11 or SDL header fails the build's tests;
#  - below the window layer (app/, platform/runtime/, platform/screen/, platform/input/) nothing
#    includes SDL, X11, Wayland or a platform/window/ header: only the standard library, the
#    operating system's own headers listed below and the headers of those same layers. app/ is
#    the one place that also includes the rules, and the choice of the play folder;
#  - the player's picture tool (picture/) includes the same system headers, the folder listing,
#    the folder lock and the wait for a child (for its cache), memory mappings (for huge pages),
#    the Windows shell's and C run-time's headers, SDL and SDL2_image (its decoders), xxHash, its
#    own headers and the table of the pieces' pictures, and never a platform/ header: it runs
#    before the game and shares no code with it.
# Run as: cmake -DSOURCE_DIR=<repo> -P check_seam.cmake
cmake_minimum_required(VERSION 3.25)

# The platform headers the rules may include: the operations of the platform that the rules call.
set(rules_platform_headers
    platform/input/keyboard.h
    platform/input/key_codes.h
    platform/input/mouse.h
    platform/input/pacing.h
    platform/runtime/random.h
    platform/runtime/runtime.h
    platform/runtime/text.h
    platform/screen/bmp.h
    platform/screen/image.h
    platform/screen/open_screen.h
    platform/screen/screen.h)

# The C++20 standard library's headers, less the deprecated ones and those that reach the system
# (threads, files and streams, signals, clocks, jumps): the rules have plain state and no I/O. The
# C library's own forms (<time.h>, <stdint.h>) are not among them.
set(standard_headers
    algorithm any array atomic bit bitset cassert cctype cerrno cfenv cfloat charconv
    cinttypes climits clocale cmath compare complex concepts coroutine cstdarg cstddef cstdint
    cstdlib cstring cuchar cwchar cwctype deque exception execution format forward_list
    functional initializer_list iomanip ios iosfwd istream iterator limits list locale map
    memory memory_resource new numbers numeric optional ostream queue random ranges ratio regex
    scoped_allocator set source_location span sstream stack stdexcept streambuf string
    string_view system_error tuple type_traits typeindex typeinfo unordered_map unordered_set
    utility valarray variant vector version)

# What the layers below the window may use besides: the rest of the C++ library, and the
# operating system's headers for files, signals, threads, time and errors (POSIX and Windows),
# and the browser build's one header of calls to the page.
set(system_headers
    ${standard_headers} chrono condition_variable csignal cstdio ctime fstream iostream mutex
    shared_mutex stop_token thread
    errno.h fcntl.h poll.h pthread.h signal.h sys/eventfd.h sys/prctl.h sys/stat.h sys/time.h
    sys/types.h time.h unistd.h
    windows.h emscripten.h)

# Appends to `bad` each include line of `files` that the allow-lists refuse. Angle includes must
# be in `angle_allowed`; quoted ones must match `quoted_pattern`.
function(check_includes files angle_allowed quoted_pattern)
  set(found "")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      set(allowed FALSE)
      # Only the plain forms count; anything else (a macro, #include_next) is refused.
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>[ \t]*(//.*)?$")
        if(CMAKE_MATCH_1 IN_LIST angle_allowed)
          set(allowed TRUE)
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"[ \t]*(//.*)?$")
        if(CMAKE_MATCH_1 MATCHES "${quoted_pattern}")
          set(allowed TRUE)
        endif()
      endif()
      if(NOT allowed)
        string(APPEND found "  ${file}: ${line}\n")
      endif()
    endforeach()
  endforeach()
  set(bad "${bad}${found}" PARENT_SCOPE)
endfunction()

# The source files below the given folders of SOURCE_DIR.
function(sources_below out)
  set(all "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
         "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.inc")
    list(APPEND all ${found})
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

set(bad "")

sources_below(rules game)
list(TRANSFORM rules_platform_headers REPLACE "([.+])" "\\\\\\1" OUTPUT_VARIABLE escaped)
list(JOIN escaped "|" rules_platform_pattern)
check_includes("${rules}" "${standard_headers}"
               "^(game/[A-Za-z0-9_/]+\\.h|${rules_platform_pattern})$")

set(lower_layers "platform/(runtime|screen|input)/[A-Za-z0-9_/]+\\.h")
sources_below(below_window platform/runtime platform/screen platform/input)
check_includes("${below_window}" "${system_headers}" "^${lower_layers}$")
sources_below(app app)
check_includes("${app}" "${system_headers}"
               "^(game/[A-Za-z0-9_/]+\\.h|picture/play_folder\\.h|${lower_layers})$")

sources_below(picture picture)
check_includes("${picture}"
               "${system_headers};dirent.h;sys/file.h;sys/mman.h;sys/wait.h;io.h;aclapi.h;shellapi.h;shlobj.h;SDL.h;SDL_image.h;xxhash.h"
               "^(picture/[A-Za-z0-9_/]+\\.h|game/piece_kinds\\.h)$")

list(LENGTH rules rule_count)
list(LENGTH below_window lower_count)
if(rule_count EQUAL 0 AND lower_count EQUAL 0)
  message(FATAL_ERROR "No files of the rules or the platform in ${SOURCE_DIR}")
endif()
if(bad)
  message(FATAL_ERROR "Includes that tests/check_seam.cmake does not allow:\n${bad}")
endif()
