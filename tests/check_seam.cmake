# The seam between the rules and the platform: a file of the rules (game/) may include only the
# headers allowed here, so a stray system, X11 or SDL header fails the build's tests. Allowed are
# the C++ standard library's headers, the rules' own headers and the platform headers listed
# below. Run as: cmake -DSOURCE_DIR=<repo> -P check_seam.cmake
cmake_minimum_required(VERSION 3.25)

# The platform headers the rules may include: the operations of the platform that the rules call.
set(rules_platform_headers
    platform/bmp.h
    platform/image.h
    platform/keyboard.h
    platform/mouse.h
    platform/pacing.h
    platform/random.h
    platform/runtime.h
    platform/screen.h
    platform/text.h
    platform/window.h)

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

file(GLOB_RECURSE rules "${SOURCE_DIR}/game/*.h" "${SOURCE_DIR}/game/*.hpp"
     "${SOURCE_DIR}/game/*.cpp" "${SOURCE_DIR}/game/*.inc")
if(NOT rules)
  message(FATAL_ERROR "No files of the rules in ${SOURCE_DIR}/game")
endif()
set(bad "")
foreach(file IN LISTS rules)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    set(allowed FALSE)
    # Only the plain forms count; anything else (a macro, #include_next) is refused.
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>[ \t]*(//.*)?$")
      if(CMAKE_MATCH_1 IN_LIST standard_headers)
        set(allowed TRUE)
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"[ \t]*(//.*)?$")
      if(CMAKE_MATCH_1 IN_LIST rules_platform_headers OR CMAKE_MATCH_1 MATCHES
                                                             "^game/[A-Za-z0-9_/]+\\.h$")
        set(allowed TRUE)
      endif()
    endif()
    if(NOT allowed)
      string(APPEND bad "  ${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "The rules include headers that tests/check_seam.cmake does not allow:\n"
                      "${bad}")
endif()
