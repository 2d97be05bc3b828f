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
    platform/text.h)

# The C++20 standard library's headers, less the deprecated ones. The C library's own forms
# (<time.h>, <stdint.h>) are not among them.
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath compare complex concepts condition_variable coroutine
    csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    deque exception execution filesystem format forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
    memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
    stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version)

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
